#pragma once
// One change of the physical network as the tunnel runtime sees it.
#include <set>
#include <string>

namespace lumvale {

struct NativeNetworkChangeEvent {
    int sequence = 0;
    bool available = false;
    bool validated = false;
    // Connectivity kind names: "wifi", "ethernet", "mobile", "none", ...
    std::set<std::string> transports;

    friend bool operator==(const NativeNetworkChangeEvent&, const NativeNetworkChangeEvent&) = default;
};

}  // namespace lumvale
