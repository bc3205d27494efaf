#pragma once
// The hub's enumerations that other areas share. The values keep their declaration
// order: the hub's views branch on a value's position.
#include <string_view>

namespace lumvale {

// Which page the hub shows; also the "/homePage" route argument "pageUI".
enum class PageStatus { inputCode, connecting, connected };

// The value's name ("inputCode").
std::string_view pageStatusName(PageStatus status);

}  // namespace lumvale
