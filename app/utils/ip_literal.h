#pragma once
// Strict IP address literals (dotted quad for IPv4; no "127.1", no blanks, no zone).
#include <string_view>

namespace lumvale {

namespace ip_literal {

bool isIpv4(std::string_view text);
bool isIpv6(std::string_view text);

}  // namespace ip_literal

}  // namespace lumvale
