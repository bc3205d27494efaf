#pragma once
// WireGuard public keys: configurations carry them as Base64 (44 characters),
// UAPI text as 64 lower-case hexadecimal characters. Every comparison of keys
// compares the hexadecimal form.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumvale {

// Base64 text that is not strict standard Base64.
class KeyFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HexConverter {
public:
    // The 32 bytes of a Base64 key as 64 lower-case hexadecimal digits.
    // Throws KeyFormatError for invalid Base64 and std::invalid_argument
    // ("WireGuard private key must be 32 bytes") for another length.
    static std::string toHex(std::string_view base64Key);
};

// The key as 64 lower-case hex digits, from hexadecimal (any case) or Base64
// of 32 bytes, surrounding white space ignored; none otherwise. Never fails.
std::optional<std::string> normalizeWireGuardPublicKey(std::optional<std::string_view> key);

}  // namespace lumvale
