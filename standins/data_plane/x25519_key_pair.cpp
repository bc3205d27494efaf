/*
 * Has OpenSSL make a key, exports its private and public halves as raw bytes, and writes each half
 * out in both text forms.
 */
#include "standins/data_plane/x25519_key_pair.h"

#include <QByteArray>

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace lumvale::standin {

X25519KeyPair X25519KeyPair::generate() {
    // The unique_ptr frees the key on each way out, the throw below included.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"),
                                                           &EVP_PKEY_free);
    if (!key) throw std::runtime_error("X25519 key generation failed");
    QByteArray privateKey(32, '\0');
    QByteArray publicKey(32, '\0');
    // Each size goes in as the room in the buffer and comes back as the length written. The 32
    // bytes become 64 hex digits or 44 base64 characters.
    std::size_t privateSize = 32;
    std::size_t publicSize = 32;
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(privateKey.data()), &privateSize) != 1 ||
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()), &publicSize) != 1) {
        throw std::runtime_error("X25519 key export failed");
    }
    return {privateKey.toHex().toStdString(), publicKey.toHex().toStdString(), privateKey.toBase64().toStdString(),
            publicKey.toBase64().toStdString()};
}

}  // namespace lumvale::standin
