#pragma once
// The real WireGuard engine behind the tunnel-engine stand-in in data-plane
// mode. The stand-in's model stays the truth; this receives the WireGuard
// subset of what the model applied.
//
// Thread rule: called under the engine stand-in's device lock, one call at a time.
#include <string>
#include <string_view>
#include <vector>

namespace lumvale::standin {

struct TunnelInterfaceSettings {
    std::vector<std::string> addresses;  // with their prefix length
    int mtu = 0;                         // 0: the engine's own
    std::vector<std::string> dnsServers;
};

class RealTunnel {
public:
    virtual ~RealTunnel() = default;
    // Brings the interface up with `setText` (the whole device, private key
    // first). Throws std::runtime_error.
    virtual void start(std::string_view setText, const TunnelInterfaceSettings& settings) = 0;
    // The engine's errno for `setText` (0 when applied).
    virtual int apply(std::string_view setText) = 0;
    virtual std::string getText() const = 0;
    // Makes the interface's routes exactly `allowedIps`.
    virtual void route(const std::vector<std::string>& allowedIps) = 0;
    // Removes the interface, ends the engine and restores what start changed.
    virtual void stop() = 0;
};

}  // namespace lumvale::standin
