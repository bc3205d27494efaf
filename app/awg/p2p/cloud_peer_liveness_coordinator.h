#pragma once
// Watches the cloud peer while the tunnel runs over the relay: filters the
// engine's handshake failures of the cloud peer (duplicates, low retry
// counts, single legacy reports), confirms a suspected outage with two
// reachability probes of the tunnel target, and only then asks its owner to
// recover the cloud data plane. After a recovery that did not succeed it
// waits in cooldown until the network changes. Every decision is logged.
//
// UI thread only. Each probe sequence carries a generation; a sequence that
// finds the generation moved after a wait (stop, new session, newer sequence,
// return to healthy) ends without touching the state, and drops the owner's
// answer. Not guaranteed: that the owner recovers anything; the watch itself
// never stops the tunnel.
#include "app/awg/p2p/cloud_liveness_controller.h"
#include "app/awg/p2p/p2p_recovery.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"
#include "base/insertion_ordered_map.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

enum class CloudPeerHealthState { healthy, suspect, probing, recovering, cooldown, stopped };
std::string_view cloudPeerHealthStateName(CloudPeerHealthState state);

class CloudPeerLivenessCoordinator final : public CloudLivenessController {
public:
    using Callbacks = CloudLivenessController::Callbacks;

    static constexpr base::Duration kLegacyFailureWindow{10000};
    static constexpr base::Duration kProbeSpacing{500};
    static constexpr std::size_t kMaxEventKeys = 256;

    CloudPeerLivenessCoordinator(Callbacks callbacks, base::Clock& clock);

    void startSession() override;
    void stop() override;
    base::Future<void> handleFailure(CloudPeerFailureEvent event) override;
    base::Future<void> handleNetworkHint() override;
    void recordCloudHandshake(base::Clock::WallTime time) override;
    void markHealthy(const std::string& reason);

    CloudPeerHealthState state() const { return _state; }
    const std::optional<std::string>& outageId() const { return _outageId; }

private:
    enum class ProbeOutcome { overtaken, reachable, unreachable };
    using ProbeLine = std::function<std::string(int attempt, bool result)>;

    base::Future<void> _probeAndRecover(CloudPeerFailureEvent event, std::string reason);
    base::Future<void> _probeCooldown(CloudPeerFailureEvent event);
    // Up to two probes 500 ms apart, each result logged with `line`.
    base::Future<ProbeOutcome> _probeTwice(std::int64_t generation, ProbeLine line);
    base::Future<bool> _probeOnce();
    base::Future<bool> _recover(AwgRecoveryRequest request);
    // The sequence of `generation` may still act on the state.
    bool _isCurrent(std::int64_t generation) const;
    void _logDecision(const CloudPeerFailureEvent& event, std::string_view decision);
    void _reset(CloudPeerHealthState state);

    Callbacks _callbacks;
    base::Clock& _clock;
    CloudPeerHealthState _state = CloudPeerHealthState::stopped;
    std::optional<std::string> _outageId;
    std::optional<CloudPeerFailureEvent> _pendingEvent;
    std::deque<base::Clock::WallTime> _legacyFailureTimes;
    base::InsertionOrderedMap<std::string, bool> _seenEventKeys;
    std::int64_t _generation = 0;
    std::int64_t _outageCounter = 0;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
