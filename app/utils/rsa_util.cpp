#include "app/utils/rsa_util.h"

#include "app/configs/deployment_settings.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace lumvale {

namespace {

// PKCS#1 v1.5 padding takes 11 bytes of every block.
constexpr int kPkcs1Overhead = 11;

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

RsaEncryption failure(std::string message) { return RsaEncryption{std::nullopt, std::move(message)}; }

std::string lastOpenSslError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "unknown error";
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    return buffer;
}

Pkey readPublicKey(const std::string& pem) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    Pkey key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    if (key && EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA) key.reset();
    return key;
}

std::string toBase64(const std::vector<unsigned char>& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

// The key of `pem` and an encryption context prepared over it (PKCS#1 v1.5), made once
// per thread for as long as the settings name the same text: decoding a PEM key costs
// more than the encryption itself, and preparing a context half as much, while every
// control-plane call signs its request. Neither is shared between threads.
class PreparedEncryption {
public:
    // The context for `pem`, or none when the key is unusable or the context cannot be
    // prepared; `error` then tells which.
    EVP_PKEY_CTX* contextFor(const std::string& pem, std::string& error) {
        if (!_context || _pem != pem) prepare(pem);
        error = _error;
        return _context.get();
    }
    int blockSize() const { return EVP_PKEY_get_size(_key.get()); }

private:
    void prepare(const std::string& pem) {
        _context.reset();
        _pem = pem;
        _key = readPublicKey(pem);
        if (!_key) {
            _error = "The control plane's public key is not a usable RSA public key";
            return;
        }
        _context.reset(EVP_PKEY_CTX_new(_key.get(), nullptr));
        if (!_context || EVP_PKEY_encrypt_init(_context.get()) <= 0 ||
            EVP_PKEY_CTX_set_rsa_padding(_context.get(), RSA_PKCS1_PADDING) <= 0) {
            _context.reset();
            _error = "RSA encryption failed: " + lastOpenSslError();
            return;
        }
        _error.clear();
    }

    std::string _pem;
    Pkey _key;
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> _context;
    std::string _error;
};

}  // namespace

RsaEncryption RSAUtil::encrypt(std::string_view text) {
    thread_local PreparedEncryption prepared;
    std::string error;
    EVP_PKEY_CTX* const context = prepared.contextFor(DeploymentSettings::current().controlPlanePublicKeyPem, error);
    if (!context) return failure(error);

    const int blockSize = prepared.blockSize();
    const int maxBytes = blockSize - kPkcs1Overhead;
    if (text.size() > static_cast<std::size_t>(std::max(maxBytes, 0))) {
        return failure("Text too long to encrypt: " + std::to_string(text.size()) + " bytes in UTF-8, at most " +
                       std::to_string(maxBytes) + " allowed");
    }

    std::vector<unsigned char> cipher(static_cast<std::size_t>(blockSize));
    std::size_t cipherLength = cipher.size();
    if (EVP_PKEY_encrypt(context, cipher.data(), &cipherLength, reinterpret_cast<const unsigned char*>(text.data()),
                         text.size()) <= 0) {
        return failure("RSA encryption failed: " + lastOpenSslError());
    }
    cipher.resize(cipherLength);
    return RsaEncryption{toBase64(cipher), {}};
}

}  // namespace lumvale
