#include "app/utils/ip_literal.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

#include <string>

namespace ip_literal {
namespace {

bool parses(int family, std::string_view text) {
    // inet_pton reads up to the first NUL: a text with one inside is no literal.
    if (text.find('\0') != std::string_view::npos) return false;
    const std::string terminated(text);
    unsigned char buffer[16];
    return inet_pton(family, terminated.c_str(), buffer) == 1;
}

}  // namespace

bool isIpv4(std::string_view text) { return parses(AF_INET, text); }
bool isIpv6(std::string_view text) { return parses(AF_INET6, text); }

}  // namespace ip_literal
