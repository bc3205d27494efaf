#pragma once
// The tag the account screens and the third-party sign-in write their log lines under.

namespace lumvale {

inline constexpr const char* kAuthLogTag = "Auth";

}  // namespace lumvale
