/*
 * Converts WireGuard keys between Base64, raw bytes and lower-case hex, and derives a public key
 * from a private one with OpenSSL's X25519. The strict decoder is the common entry for Base64 text
 * and throws on bad input; normalizing turns such errors into an empty result, and key generation
 * turns them into a failed future.
 */
#include "app/awg/p2p/wireguard_public_key.h"

#include "app/utils/text_util.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

namespace lumvale {
namespace {

bool isLowerHexKey(std::string_view text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

std::string derivePublicKey(std::string_view base64PrivateKey) {
    const WireGuardKeyBytes privateKey = decodeWireGuardKey(base64PrivateKey);
    // OpenSSL clamps the scalar itself, as WireGuard does.
    const std::unique_ptr<EVP_PKEY, PkeyFree> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey.data(), privateKey.size()));
    WireGuardKeyBytes publicKey{};
    // Holds the buffer's capacity on the way in and the number of bytes written on the way out,
    // hence the check afterwards.
    std::size_t length = publicKey.size();
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), publicKey.data(), &length) != 1 || length != publicKey.size()) {
        throw std::runtime_error("X25519 public key derivation failed");
    }
    return QByteArray(reinterpret_cast<const char*>(publicKey.data()), static_cast<qsizetype>(publicKey.size()))
        .toBase64()
        .toStdString();
}

}  // namespace

// A 32-byte key is 44 characters with its padding; the same key without the "=" has 43 and is
// refused. Empty text passes the Base64 checks and fails on the length instead.
WireGuardKeyBytes decodeWireGuardKey(std::string_view base64Key) {
    // Strict: padded to a multiple of four, standard alphabet only.
    if (base64Key.size() % 4 != 0) throw KeyFormatError("Invalid Base64 key text.");
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(base64Key.data(), static_cast<qsizetype>(base64Key.size())),
        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw KeyFormatError("Invalid Base64 key text.");
    WireGuardKeyBytes bytes{};
    if (decoded.decoded.size() != static_cast<qsizetype>(bytes.size())) {
        throw std::invalid_argument("WireGuard private key must be 32 bytes");
    }
    std::copy(decoded.decoded.begin(), decoded.decoded.end(), bytes.begin());
    return bytes;
}

std::string HexConverter::toHex(std::string_view base64Key) { return toHex(decodeWireGuardKey(base64Key)); }

std::string HexConverter::toHex(const WireGuardKeyBytes& key) {
    return text_util::lowerHex(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

// Gives both spellings of a key one form, so that they can be compared; absent, blank or
// undecodable input gives no value.
std::optional<std::string> normalizeWireGuardPublicKey(std::optional<std::string_view> key) {
    if (!key) return std::nullopt;
    const std::string trimmed = text_util::trimmed(*key);
    if (trimmed.empty()) return std::nullopt;
    std::string lower = text_util::asciiLower(trimmed);
    // Hex has to be tested first: 64 hex digits are also valid Base64, but would decode to 48
    // bytes and be refused.
    if (isLowerHexKey(lower)) return lower;
    try {
        // Decodes the trimmed text, not the lowered one, because case carries meaning in Base64.
        return HexConverter::toHex(trimmed);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The key is derived during the call, so the view need not outlive it, and the future is already
// complete on return.
base::Future<std::string> generatePublicKey(std::string_view base64PrivateKey) {
    try {
        return base::Future<std::string>::value(derivePublicKey(base64PrivateKey));
    } catch (...) {
        return base::Future<std::string>::error(std::current_exception());
    }
}

}  // namespace lumvale
