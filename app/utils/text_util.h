#pragma once
// Small UTF-8 text helpers for readers that follow the control plane's lenient rules.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

namespace text_util {

// The pieces between every `separator` (n separators give n + 1 pieces, empty ones kept).
std::vector<std::string_view> split(std::string_view text, char separator);

// The texts with `separator` between each two.
std::string join(const std::vector<std::string>& texts, std::string_view separator);

// Removes white space from both ends: ASCII tab to carriage return and space, and the
// Unicode spaces (NEL, no-break spaces, U+2000..U+200A, line and paragraph separators,
// ideographic space, byte-order mark). The inside of the text is never touched.
std::string trimmed(std::string_view text);

// True when the text holds nothing but white space (an empty text is blank).
bool isBlank(std::string_view text);

// ASCII letters lower-cased; every other byte unchanged.
std::string asciiLower(std::string_view text);

// ASCII letters upper-cased; every other byte unchanged.
std::string asciiUpper(std::string_view text);

// "true" or "false", as log lines write a flag.
std::string boolText(bool value);

// A decimal integer: an optional "+" or "-" and at least one digit, nothing else.
// None when the text is not of that form or does not fit in 64 bits.
std::optional<std::int64_t> parseDecimalInt64(std::string_view text);

// The bytes in lower-case hexadecimal, two digits each.
std::string lowerHex(std::string_view bytes);

// The lower-case hexadecimal SHA-256 of the text's bytes (64 characters).
std::string sha256Hex(std::string_view text);

// The digest the logs show in place of a value: the first 12 digits of sha256Hex.
std::string logDigest(std::string_view text);

}  // namespace text_util

}  // namespace lumvale
