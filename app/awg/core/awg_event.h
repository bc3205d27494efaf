#pragma once
// The events the tunnel runtime's facade publishes on its event stream.
#include "tunnel_plugin/vpn_stage.h"

#include <exception>
#include <optional>
#include <string>
#include <variant>

namespace lumvale {

// The plug-in reported a stage.
struct AwgVpnStageChanged {
    VpnStage stage;
    friend bool operator==(const AwgVpnStageChanged&, const AwgVpnStageChanged&) = default;
};

// The direct path became active or inactive.
struct AwgP2pStatusChanged {
    bool connected;
    friend bool operator==(const AwgP2pStatusChanged&, const AwgP2pStatusChanged&) = default;
};

// A P2P round learnt the peer's public IP; kept trimmed, none when blank.
struct AwgP2pRemotePublicIpChanged {
    explicit AwgP2pRemotePublicIpChanged(const std::optional<std::string>& publicIp);
    std::optional<std::string> publicIp;
    friend bool operator==(const AwgP2pRemotePublicIpChanged&, const AwgP2pRemotePublicIpChanged&) = default;
};

// The P2P control channel to the peer opened or closed during a round.
struct AwgP2pControlChannelChanged {
    bool open;
    std::string accessModeName;
    friend bool operator==(const AwgP2pControlChannelChanged&, const AwgP2pControlChannelChanged&) = default;
};

// A verified configured path was published; ipv6 is false unless p2p.
struct AwgConfiguredPathChanged {
    AwgConfiguredPathChanged(bool p2p, bool ipv6, int revision) : p2p(p2p), ipv6(p2p && ipv6), revision(revision) {}
    bool p2p;
    bool ipv6;
    int revision;  // the new configuredPathRevision
    friend bool operator==(const AwgConfiguredPathChanged&, const AwgConfiguredPathChanged&) = default;
};

// A recovery gave up; an AwgRuntimeErrorOccurred with the error follows.
struct AwgRecoveryFailed {
    std::string recoveryId;
    bool tunnelStopped;
    friend bool operator==(const AwgRecoveryFailed&, const AwgRecoveryFailed&) = default;
};

// A runtime error: an error object, or a bare code text such as "VPN_NOT_AUTHORIZED".
struct AwgRuntimeErrorOccurred {
    std::variant<std::string, std::exception_ptr> error;
    friend bool operator==(const AwgRuntimeErrorOccurred&, const AwgRuntimeErrorOccurred&) = default;
};

// The physical network changed.
struct AwgPhysicalNetworkChanged {
    friend bool operator==(const AwgPhysicalNetworkChanged&, const AwgPhysicalNetworkChanged&) = default;
};

using AwgEvent = std::variant<AwgVpnStageChanged, AwgP2pStatusChanged, AwgP2pRemotePublicIpChanged,
                              AwgP2pControlChannelChanged, AwgConfiguredPathChanged, AwgRecoveryFailed,
                              AwgRuntimeErrorOccurred, AwgPhysicalNetworkChanged>;

}  // namespace lumvale
