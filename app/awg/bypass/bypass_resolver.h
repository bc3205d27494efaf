#pragma once
// Destinations that stay outside the tunnel, and which addresses may be one.
#include "app/utils/ip_address.h"

class BypassResolver {
public:
    // First octet 10, 0 or 224 and above; 172.16.0.0/12; 192.168.0.0/16. False for IPv6.
    static bool _isPrivateIpv4(const IpAddress& address);
    // Not loopback, link-local, multicast or private IPv4; public IPv6 is allowed.
    static bool _isAllowedBypassIp(const IpAddress& address);
};
