#pragma once
// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
#include <string_view>

namespace lumvale {

bool isStrictUtf8(std::string_view bytes);

}  // namespace lumvale
