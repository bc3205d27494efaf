#pragma once
// This host's global IPv6 address for the P2P candidates: the first one on the
// interface that carries the LAN IPv4 address, else on a preferred physical
// interface, else on any physical one. Pure functions over an enumeration;
// any thread.
#include "app/awg/p2p/p2p_network_interfaces.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumvale {

struct P2PIpv6Address {
    std::string interfaceName;
    std::string address;  // as enumerated
    bool lanMatch = false;
};

// Whether each interface carries the LAN address, in enumeration order.
using P2PLanMatchByInterface = std::vector<std::pair<std::string, bool>>;

std::optional<std::string> selectP2PIpv6(const std::vector<P2PIpv6Address>& records);
std::string describeP2PIpv6Discovery(const std::vector<P2PIpv6Address>& records, const P2PLanMatchByInterface& lanMatch,
                                     const std::optional<std::string>& selection);
// Enumerates, selects and logs the discovery line; throws what the enumeration throws.
std::optional<std::string> collectP2PIpv6(const P2PInterfaceEnumerator& interfaces,
                                          const std::optional<std::string>& lanIpv4,
                                          const std::function<void(const std::string&)>& log);

}  // namespace lumvale
