/*
 * Reads the runtime, classifies what it holds against configurations derived from the plan, and
 * writes the candidate's removal only when the candidate is present without routes. A second read
 * then has to show the cloud-only routing, with the cloud peer's keepalive and handshake compared
 * to those of the first read. Both reads pass their text through the same matching, so the write's
 * own reply never counts as proof. Every doubt along the way ends in unverified.
 */
#include "app/awg/p2p/p2p_candidate_cleanup.h"

#include "app/awg/p2p/awg_runtime_configuration.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "base/async/combinators.h"

#include <vector>

namespace lumvale {
namespace {

constexpr base::Duration kRuntimeReadLimit{2000};

// The cloud peer's entry in the runtime: the one peer with its key.
std::optional<AwgRuntimePeerSnapshot> cloudEntry(const std::string& text, const std::optional<std::string>& cloudKey) {
    // Without this exit an absent key would compare equal to a runtime key that fails to
    // normalize, and a peer with a broken key would pass for the cloud peer.
    if (!cloudKey) return std::nullopt;
    std::optional<AwgRuntimePeerSnapshot> found;
    const AwgRuntimeConfiguration runtime = AwgRuntimeConfiguration::parse(text);
    for (const AwgRuntimePeerSnapshot& peer : runtime.peers()) {
        if (normalizeWireGuardPublicKey(peer.publicKey) != cloudKey) continue;
        // A second peer with the same key makes the entry ambiguous, so neither is returned.
        if (found) return std::nullopt;
        found = peer;
    }
    return found;
}

}  // namespace

std::string_view p2pCandidateCleanupResultName(P2PCandidateCleanupResult result) {
    switch (result) {
        case P2PCandidateCleanupResult::preservedCloud: return "preservedCloud";
        case P2PCandidateCleanupResult::routesPromoted: return "routesPromoted";
        case P2PCandidateCleanupResult::unverified: return "unverified";
    }
    return "unverified";
}

base::Future<P2PCandidateCleanupResult> cleanupUnroutedP2PCandidate(
    std::function<bool()> cancelled, P2PRouteValidationPlan plan,
    std::function<base::Future<std::optional<std::string>>()> readRuntime,
    std::function<base::Future<GrpcConfigUpdateResult>(std::string)> writeRemoval, base::Clock& clock) {
    using Result = P2PCandidateCleanupResult;
    if (cancelled()) co_return Result::unverified;
    const std::optional<std::string> before = co_await base::timeout(readRuntime(), kRuntimeReadLimit, clock);
    if (cancelled() || !before) co_return Result::unverified;
    if (P2PRouteValidationPlan::runtimeRoutingConfigMatches(*before, plan.cloudOnlyConfig)) {
        co_return Result::preservedCloud;  // the candidate is already gone
    }

    Peers cloud;
    if (plan.cloudOnlyConfig.peers && !plan.cloudOnlyConfig.peers->empty()) cloud = plan.cloudOnlyConfig.peers->front();
    // The state expected after an install without promotion: the cloud peer as planned, plus the
    // candidate stripped of its routes.
    Peers unroutedCandidate = plan.candidatePeer;
    unroutedCandidate.allowedIps.reset();
    NetConfig unrouted = plan.cloudOnlyConfig.deepCopy();
    unrouted.peers = std::vector<Peers>{cloud, unroutedCandidate};
    // Nothing is written unless the runtime is in exactly that state; a candidate that already
    // carries the routes is reported, not removed.
    if (!P2PRouteValidationPlan::runtimeRoutingConfigMatches(*before, unrouted)) {
        co_return P2PRouteValidationPlan::runtimeRoutingConfigMatches(*before, plan.switchedConfig)
            ? Result::routesPromoted
            : Result::unverified;
    }

    const std::optional<std::string> cloudKey = normalizeWireGuardPublicKey(cloud.publicKey);
    // Must be taken from the first read, since the removal may change what the comparison below
    // relies on.
    const std::optional<AwgRuntimePeerSnapshot> cloudBefore = cloudEntry(*before, cloudKey);
    const GrpcConfigUpdateResult removed =
        co_await writeRemoval(P2PRouteValidationPlan::buildCandidateRemovalUapi(plan));
    // Only a rejection known to have written nothing ends here; any other outcome is settled by
    // the second read.
    if (cancelled() || removed.rejectedWithoutWrite()) co_return Result::unverified;

    const std::optional<std::string> after = co_await base::timeout(readRuntime(), kRuntimeReadLimit, clock);
    if (cancelled() || !after) co_return Result::unverified;
    if (!P2PRouteValidationPlan::runtimeRoutingConfigMatches(*after, plan.cloudOnlyConfig)) co_return Result::unverified;
    const std::optional<AwgRuntimePeerSnapshot> cloudAfter = cloudEntry(*after, cloudKey);
    if (!cloudBefore || !cloudAfter) co_return Result::unverified;
    if (cloudAfter->persistentKeepalive != cloudBefore->persistentKeepalive) co_return Result::unverified;
    // A handshake older than the one seen before means the cloud peer was replaced.
    const bool handshakeKept = !cloudBefore->lastHandshake ||
                               (cloudAfter->lastHandshake && *cloudAfter->lastHandshake >= *cloudBefore->lastHandshake);
    // With 1000 before, 1000 or 1200 afterwards passes, while 900 or no handshake gives
    // unverified; with none before, anything passes.
    co_return handshakeKept ? Result::preservedCloud : Result::unverified;
}

}  // namespace lumvale
