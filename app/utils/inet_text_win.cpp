#include "app/utils/inet_text.h"

#include <ws2tcpip.h>

namespace lumvale::inet_text {

// Winsock's own names for the conversions; they need no WSAStartup.
bool toBytes(bool ipv6, const char* text, std::array<std::uint8_t, 16>& out) {
    return InetPtonA(ipv6 ? AF_INET6 : AF_INET, text, out.data()) == 1;
}

std::string fromBytes(bool ipv6, const std::array<std::uint8_t, 16>& bytes) {
    char text[INET6_ADDRSTRLEN] = {};
    const PCSTR written = InetNtopA(ipv6 ? AF_INET6 : AF_INET, bytes.data(), text, sizeof text);
    return written ? text : "";
}

}  // namespace lumvale::inet_text
