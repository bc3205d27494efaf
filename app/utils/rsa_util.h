#pragma once
// Encryption of passwords and of the request signature for the control plane.
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// The outcome of an encryption: the Base64 text, or a message the caller can show.
struct RsaEncryption {
    std::optional<std::string> base64;
    std::string error;

    explicit operator bool() const { return base64.has_value(); }
};

class RSAUtil {
public:
    // RSAES-PKCS1-v1_5 of the UTF-8 bytes `text` under the control plane's public key
    // (a PEM SubjectPublicKeyInfo of the deployment settings), in standard Base64 with
    // padding. The padding is random: two calls never give the same text. A text longer
    // than the key allows (53 bytes for 512 bits) or an unusable key gives an error.
    static RsaEncryption encrypt(std::string_view text);
};

}  // namespace lumvale
