#pragma once
// The host's network interfaces as the P2P collector sees them, behind an
// interface so that tests inject tables of interfaces (friendly names,
// virtual switches) instead of this machine's.
#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {

struct P2PNetworkInterface {
    std::string name;                    // the friendly name where the system has one
    std::vector<std::string> addresses;  // as enumerated, IPv6 possibly with "%zone"
};

// The platform cannot enumerate interfaces at all.
class P2PInterfaceDiscoveryUnsupported : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class P2PInterfaceEnumerator {
public:
    virtual ~P2PInterfaceEnumerator() = default;
    // Every interface that is up, in the system's order, with all its
    // addresses of both families. Any thread; may throw.
    virtual std::vector<P2PNetworkInterface> list() const = 0;
};

// The system's interfaces through QNetworkInterface.
class QtP2PInterfaceEnumerator final : public P2PInterfaceEnumerator {
public:
    std::vector<P2PNetworkInterface> list() const override;
};

}  // namespace lumvale
