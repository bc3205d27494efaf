#pragma once
// AES-256-GCM of stored texts under the installation key. A value is kept as a
// compact JSON envelope: {"version":1,"nonce":…,"cipherText":…,"mac":…}, the
// last three in standard Base64; the nonce is fresh for every encryption.
#include <QByteArray>

#include <string>
#include <string_view>

namespace lumvale {

class StorageCrypto {
public:
    static constexpr int kKeyLength = 32;
    static constexpr int kNonceLength = 12;
    static constexpr int kMacLength = 16;

    // Throws StorageArgumentError for a key that is not 32 bytes, and for a
    // plain text that is not UTF-8.
    std::string encryptString(std::string_view plainText, const QByteArray& keyBytes) const;

    // Throws StorageArgumentError for a key that is not 32 bytes; every other
    // failure (not an envelope, another version, bad Base64, a failed tag
    // check, plain bytes that are not strict UTF-8) is StorageDecryptionException.
    std::string decryptString(std::string_view envelope, const QByteArray& keyBytes) const;

private:
    static void _validateKey(const QByteArray& keyBytes);
};

// `count` bytes from the operating system's cryptographically secure source.
QByteArray secureRandomBytes(int count);

}  // namespace lumvale
