#pragma once
// A destination that bypasses the tunnel, and the ordered set targets are collected in.
#include "engine/encodable_value.h"

#include <string>
#include <vector>

namespace lumvale {

struct BypassTarget {
    std::string host;  // the host name the address belongs to
    std::string ip;    // canonical text form
    int port = 0;
    std::string protocol;  // "tcp" or "udp"
    std::string reason;

    // {"host", "ip", "port", "protocol", "reason"}, as the tunnel plug-in takes it.
    engine::EncodableMap toMap() const;
    // "FirewallBypass = udp/203.0.113.4:51820"; an IPv6 address goes in brackets.
    std::string toFirewallBypassLine() const;
    // "BypassTarget(host=..., ip=..., port=..., protocol=..., reason=...)", for logs.
    std::string toString() const;

    friend bool operator==(const BypassTarget&, const BypassTarget&) = default;
};

// Targets keyed by ip:port:protocol in insertion order; a later target with a key
// already present replaces the earlier one's values but keeps its place.
class BypassTargetSet {
public:
    // An empty ip text, one that does not parse, or an address that may not
    // bypass the tunnel adds nothing; the protocol is lower-cased.
    void _addTarget(const std::string& host, const std::string& ip, const std::string& reason, int port = 443,
                    const std::string& protocol = "tcp");
    const std::vector<BypassTarget>& values() const { return _targets; }

private:
    std::vector<BypassTarget> _targets;
};

}  // namespace lumvale
