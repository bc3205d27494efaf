#pragma once
// The control plane's test key pair (fixtures/control_plane_test_key*.pem): tests install
// the public half and decrypt what the client encrypted with the private half.
#include "tests/support/source_paths.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace test {

inline std::string readControlPlaneTestKey(const char* fileName) {
    // Found from the source tree: __FILE__ may be relative to the build folder.
    const std::filesystem::path path =
        test::sourceFile("tests") / "app" / "utils" / "fixtures" / fileName;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline std::string controlPlaneTestPublicKeyPem() { return readControlPlaneTestKey("control_plane_test_key.pub.pem"); }

// The plain text of a Base64 RSA PKCS#1 v1.5 cipher text, or none when it does not decrypt.
inline std::optional<std::string> decryptWithControlPlaneTestKey(const std::string& base64) {
    const std::string pem = readControlPlaneTestKey("control_plane_test_key.pem");
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    if (!key) return std::nullopt;

    std::vector<unsigned char> cipher(base64.size());
    const int decoded = EVP_DecodeBlock(cipher.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                                        static_cast<int>(base64.size()));
    if (decoded < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding characters as zero bytes.
    const std::size_t padding = base64.size() - base64.find_last_not_of('=') - 1;
    cipher.resize(static_cast<std::size_t>(decoded) - padding);

    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new(key.get(), nullptr),
                                                                    EVP_PKEY_CTX_free);
    std::vector<unsigned char> plain(cipher.size());
    std::size_t plainLength = plain.size();
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0 ||
        EVP_PKEY_decrypt(ctx.get(), plain.data(), &plainLength, cipher.data(), cipher.size()) <= 0) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(plain.data()), plainLength);
}

}  // namespace test
