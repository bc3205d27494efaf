#pragma once
// WireGuard keys: configurations carry them as Base64 (44 characters), UAPI
// text as 64 lower-case hexadecimal characters. Every comparison of keys
// compares the hexadecimal form. Pure functions: any thread.
#include "base/async/future.h"

#include <array>
#include <cstdint>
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

using WireGuardKeyBytes = std::array<std::uint8_t, 32>;

class HexConverter {
public:
    // The 32 bytes of a Base64 key as 64 lower-case hexadecimal digits.
    // Throws KeyFormatError for invalid Base64 and std::invalid_argument
    // ("WireGuard private key must be 32 bytes") for another length.
    static std::string toHex(std::string_view base64Key);
    // Each byte as two lower-case hexadecimal digits, high nibble first.
    static std::string toHex(const WireGuardKeyBytes& key);
};

// The 32 bytes of a strict, padded standard Base64 key; throws as toHex does.
WireGuardKeyBytes decodeWireGuardKey(std::string_view base64Key);

// The key as 64 lower-case hex digits, from hexadecimal (any case) or Base64
// of 32 bytes, surrounding white space ignored; none otherwise. Never fails.
std::optional<std::string> normalizeWireGuardPublicKey(std::optional<std::string_view> key);

// The X25519 public key of a Base64 private key, as padded standard Base64.
// Fails as decodeWireGuardKey does; the result is complete when returned.
base::Future<std::string> generatePublicKey(std::string_view base64PrivateKey);

}  // namespace lumvale
