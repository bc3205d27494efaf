#pragma once
// A fresh X25519 key pair, as hex (the UAPI form) and base64 (the tunnel
// configuration text's form).
#include <string>

namespace lumvale::standin {

struct X25519KeyPair {
    std::string privateHex;
    std::string publicHex;
    std::string privateBase64;
    std::string publicBase64;

    // Throws std::runtime_error when OpenSSL cannot make a key.
    static X25519KeyPair generate();
};

}  // namespace lumvale::standin
