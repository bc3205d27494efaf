#pragma once
// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
#include <cstddef>
#include <optional>
#include <string_view>

namespace lumvale {

bool isStrictUtf8(std::string_view bytes);

// The character that starts at byte `at` (below bytes.size()), with `length`
// set to the bytes it takes; none (and `length` 1) when the sequence there is
// not strict UTF-8.
std::optional<char32_t> decodeStrictUtf8At(std::string_view bytes, std::size_t at, std::size_t& length);

}  // namespace lumvale
