#pragma once
// A destination that bypasses the tunnel, and the ordered set targets are collected in.
#include <string>
#include <vector>

namespace lumvale {

struct BypassTarget {
    std::string host;  // the host name the address belongs to
    std::string ip;    // canonical text form
    int port = 0;
    std::string protocol;  // "tcp" or "udp"
    std::string reason;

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
