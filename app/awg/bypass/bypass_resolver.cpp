#include "app/awg/bypass/bypass_resolver.h"

bool BypassResolver::_isPrivateIpv4(const IpAddress& address) {
    if (!address.isIpv4()) return false;
    const std::uint8_t first = address.bytes()[0];
    const std::uint8_t second = address.bytes()[1];
    return first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168) ||
           first == 0 || first >= 224;
}

bool BypassResolver::_isAllowedBypassIp(const IpAddress& address) {
    return !address.isLoopback() && !address.isLinkLocal() && !address.isMulticast() && !_isPrivateIpv4(address);
}
