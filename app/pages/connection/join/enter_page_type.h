#pragma once
// Where a connection page was entered from: the route argument "type" of the scan and
// connecting pages.
#include <string_view>

namespace lumvale {

enum class EnterPageType {
    // A full page of the main flow: a successful connection returns to the hub with a fresh stack.
    normal,
    // Inside the desktop side sheet: narrower, with a close header; a success simply goes back.
    side,
};

// The value's name ("normal").
std::string_view enterPageTypeName(EnterPageType type);

}  // namespace lumvale
