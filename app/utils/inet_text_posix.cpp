/*
 * Binds the two conversions to the POSIX calls inet_pton and inet_ntop.
 */
#include "app/utils/inet_text.h"

#include <arpa/inet.h>

namespace lumvale::inet_text {

bool toBytes(bool ipv6, const char* text, std::array<std::uint8_t, 16>& out) {
    return inet_pton(ipv6 ? AF_INET6 : AF_INET, text, out.data()) == 1;
}

std::string fromBytes(bool ipv6, const std::array<std::uint8_t, 16>& bytes) {
    // Zeroed, so a failed conversion gives an empty string.
    char buffer[INET6_ADDRSTRLEN] = {};
    inet_ntop(ipv6 ? AF_INET6 : AF_INET, bytes.data(), buffer, sizeof buffer);
    return buffer;
}

}  // namespace lumvale::inet_text
