/*
 * Turns a text into a JSON envelope with AES-256-GCM through OpenSSL, and back. Encryption draws a
 * new nonce, then stores nonce, cipher text and tag side by side; decryption checks the envelope's
 * form and sizes first, then the tag, then that the result is text. The helpers report a failed
 * decryption as none, and decryptString turns that into its one exception.
 */
#include "app/storage/backends/storage_crypto.h"

#include "app/storage/backends/storage_errors.h"
#include "app/storage/backends/strict_utf8.h"
#include "base/json.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <optional>

namespace lumvale {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    // A null context means OpenSSL could not allocate it. From here on the smart pointer frees it
    // on every path, throws included.
    if (!context) throw std::bad_alloc();
    return context;
}

const unsigned char* bytes(const QByteArray& data) { return reinterpret_cast<const unsigned char*>(data.constData()); }
// The non-const data() detaches a shared QByteArray, so what OpenSSL writes does not show up in
// other copies of the same bytes.
unsigned char* bytes(QByteArray& data) { return reinterpret_cast<unsigned char*>(data.data()); }

// Standard Base64 of a member, or none when it is missing, not a text or not Base64.
std::optional<QByteArray> base64Member(const base::Json& envelope, const char* name) {
    const auto text = base::json::string(envelope, name);
    if (!text) return std::nullopt;
    // By default Qt skips characters outside the alphabet; this option makes them an error, so an
    // altered member is refused instead of decoded to something else.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*text),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

QByteArray encryptGcm(const QByteArray& plain, const QByteArray& key, const QByteArray& nonce, QByteArray& mac) {
    auto context = newContext();
    // GCM does not pad: a 5-byte text gives 5 bytes of cipher text, so the plain size is enough
    // room.
    QByteArray cipher(plain.size(), Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    mac = QByteArray(StorageCrypto::kMacLength, Qt::Uninitialized);
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce given, since the length must be known when the nonce is taken. The tag exists only
    // after the final step. The chain stops at the first call that fails.
    const bool ok =
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonce.size(), nullptr) == 1 &&
        EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
        EVP_EncryptUpdate(context.get(), bytes(cipher), &length, bytes(plain), plain.size()) == 1 &&
        EVP_EncryptFinal_ex(context.get(), bytes(cipher) + length, &finalLength) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, mac.size(), bytes(mac)) == 1;
    if (!ok) throw std::runtime_error("AES-256-GCM encryption failed");
    cipher.truncate(length + finalLength);
    return cipher;
}

// None when the tag does not authenticate the cipher text.
std::optional<QByteArray> decryptGcm(const QByteArray& cipher, const QByteArray& key, const QByteArray& nonce,
                                     QByteArray mac) {
    auto context = newContext();
    QByteArray plain(cipher.size(), Qt::Uninitialized);
    int length = 0;
    int finalLength = 0;
    // Update already writes plain bytes, but they are unverified until the final step compares the
    // tag, so the tag has to be set before it. The tag is a by-value parameter because OpenSSL's
    // control call takes a non-const pointer.
    const bool ok =
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, nonce.size(), nullptr) == 1 &&
        EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) == 1 &&
        EVP_DecryptUpdate(context.get(), bytes(plain), &length, bytes(cipher), cipher.size()) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, mac.size(), bytes(mac)) == 1 &&
        EVP_DecryptFinal_ex(context.get(), bytes(plain) + length, &finalLength) == 1;
    // The partly filled buffer is dropped here, so unauthenticated bytes never reach the caller.
    if (!ok) return std::nullopt;
    plain.truncate(length + finalLength);
    return plain;
}

}  // namespace

QByteArray secureRandomBytes(int count) {
    QByteArray random(count, Qt::Uninitialized);
    // Only 1 means success. The buffer starts uninitialised, so it must not be returned after a
    // failure.
    if (RAND_bytes(bytes(random), count) != 1) throw std::runtime_error("The secure random source failed");
    return random;
}

void StorageCrypto::_validateKey(const QByteArray& keyBytes) {
    if (keyBytes.size() != kKeyLength) throw StorageArgumentError("keyBytes", "must be 32 bytes");
}

std::string StorageCrypto::encryptString(std::string_view plainText, const QByteArray& keyBytes) const {
    _validateKey(keyBytes);
    // decryptString refuses bytes that are not strict UTF-8, so accepting them here would store a
    // value that could not be read again.
    if (!isStrictUtf8(plainText)) throw StorageArgumentError("plainText", "must be UTF-8 text");
    // Drawn anew on each call, because repeating a nonce under the same key breaks GCM's
    // protection.
    const QByteArray nonce = secureRandomBytes(kNonceLength);
    QByteArray mac;
    const QByteArray cipher =
        encryptGcm(QByteArray(plainText.data(), static_cast<qsizetype>(plainText.size())), keyBytes, nonce, mac);
    base::Json envelope = base::Json::object();
    envelope["version"] = 1;
    envelope["nonce"] = nonce.toBase64().toStdString();
    envelope["cipherText"] = cipher.toBase64().toStdString();
    envelope["mac"] = mac.toBase64().toStdString();
    return envelope.dump();
}

std::string StorageCrypto::decryptString(std::string_view envelopeText, const QByteArray& keyBytes) const {
    _validateKey(keyBytes);
    const auto envelope = base::json::parse(envelopeText);
    if (!envelope || !envelope->is_object()) throw StorageDecryptionException();
    const auto version = base::json::integer(*envelope, "version");
    // A missing or non-integer version is refused just like a different one.
    if (!version || *version != 1) throw StorageDecryptionException();
    const auto cipher = base64Member(*envelope, "cipherText");
    const auto nonce = base64Member(*envelope, "nonce");
    const auto mac = base64Member(*envelope, "mac");
    if (!cipher || !nonce || !mac) throw StorageDecryptionException();
    // decryptGcm passes these sizes on to OpenSSL, which also accepts shorter tags, and those are
    // easier to forge. The expected 12 and 16 bytes are 16 and 24 characters of Base64.
    if (nonce->size() != kNonceLength || mac->size() != kMacLength) throw StorageDecryptionException();
    const auto plain = decryptGcm(*cipher, keyBytes, *nonce, *mac);
    if (!plain || !isStrictUtf8(std::string_view(plain->constData(), static_cast<std::size_t>(plain->size())))) {
        throw StorageDecryptionException();
    }
    return plain->toStdString();
}

}  // namespace lumvale
