#pragma once
// How the stores read and write their simple values as stored texts.
#include <cstdint>
#include <optional>
#include <string>

namespace lumvale {

namespace stored_text {

// An empty text counts as none.
std::optional<std::string> nonEmpty(std::optional<std::string> text);

// A decimal integer, or none when absent or not one.
std::optional<std::int64_t> integer(const std::optional<std::string>& text);
std::optional<std::string> fromInteger(const std::optional<std::int64_t>& value);

std::string fromBool(bool value);

}  // namespace stored_text

}  // namespace lumvale
