#pragma once
// What a tunnel start gathers before it renders its configuration: the
// addresses that stay outside the tunnel, the host's LAN ranges and the port
// of the local gRPC server, gathered at the same time.
#include "app/awg/bypass/bypass_target.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

inline constexpr int kVpnPreparationTries = 3;
inline constexpr char kNetworkChangedDuringPreparation[] = "Physical network changed repeatedly during VPN preparation";
inline constexpr char kInvalidPreparedGrpcPort[] = "Invalid prepared gRPC port";

struct VpnStartupPreparation {
    std::vector<BypassTarget> targets;
    std::vector<std::string> lans;
    // Milliseconds since the first try began.
    std::int64_t maintenanceMs = 0;
    std::int64_t lanLookupMs = 0;
    std::int64_t preparationMs = 0;
    std::optional<int> grpcPort;  // absent when no port was prepared

    struct Sources {
        std::function<void()> ensureCurrent;  // throws when the start went stale
        std::function<base::Future<std::vector<std::string>>()> lanCidrs;
        std::function<base::Future<std::vector<BypassTarget>>()> maintenanceTargets;
        std::function<std::int64_t()> networkChangeCounter;
        std::function<base::Future<int>()> prepareGrpcPort;  // may be empty: no port
    };

    // Up to three tries while the network-change counter moves during a try;
    // the port is prepared once for all of them. A failing producer ends the
    // preparation after the try has waited for all three. UI thread only.
    static base::Future<VpnStartupPreparation> collect(Sources sources, base::Clock& clock);
};

}  // namespace lumvale
