#pragma once
// Removes a candidate peer that was installed but never given routes, without
// disturbing the cloud peer, and tells what the engine holds afterwards.
//
// UI thread only. The caller's cancellation test is asked before and after
// every wait, so a cancelled session never yields an answer from stale data.
// Not guaranteed: that the engine holds the answer's routing a moment later.
#include "app/awg/p2p/grpc/grpc_config_update_client.h"
#include "app/awg/p2p/p2p_route_validation_plan.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

enum class P2PCandidateCleanupResult {
    preservedCloud,  // the runtime holds the cloud-only routing with the cloud peer intact
    routesPromoted,  // the runtime already holds the switched routing
    unverified,      // anything else
};
std::string_view p2pCandidateCleanupResultName(P2PCandidateCleanupResult result);

// Each read of the runtime is limited to 2 s; a failing or timed-out read and
// a failing write propagate.
base::Future<P2PCandidateCleanupResult> cleanupUnroutedP2PCandidate(
    std::function<bool()> cancelled, P2PRouteValidationPlan plan,
    std::function<base::Future<std::optional<std::string>>()> readRuntime,
    std::function<base::Future<GrpcConfigUpdateResult>(std::string)> writeRemoval, base::Clock& clock);

}  // namespace lumvale
