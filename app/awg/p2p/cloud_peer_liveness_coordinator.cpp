/*
 * Decides from handshake failures and network hints whether the cloud peer is really unreachable,
 * and asks the owner for a recovery when it is. A failure passes the filters in handleFailure,
 * then two probes; a success returns the state to healthy, two misses lead to a recovery request,
 * and a failed recovery leads to cooldown. There a network hint probes again with the stored
 * event. The state, the pending event and the outage id are shared by these coroutines, and a
 * generation number tells a resumed one whether it may still change them.
 */
#include "app/awg/p2p/cloud_peer_liveness_coordinator.h"

#include "app/utils/text_util.h"

#include "base/async/combinators.h"

#include <chrono>
#include <exception>
#include <utility>

namespace lumvale {

namespace {

std::string orNone(const std::optional<std::string>& text) { return text ? *text : "none"; }

std::string orNone(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "none"; }

std::int64_t micros(base::Clock::WallTime time) {
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

}  // namespace

std::string_view cloudPeerHealthStateName(CloudPeerHealthState state) {
    switch (state) {
        case CloudPeerHealthState::healthy: return "healthy";
        case CloudPeerHealthState::suspect: return "suspect";
        case CloudPeerHealthState::probing: return "probing";
        case CloudPeerHealthState::recovering: return "recovering";
        case CloudPeerHealthState::cooldown: return "cooldown";
        case CloudPeerHealthState::stopped: return "stopped";
    }
    // The switch has no default, so a compiler can warn when a new state lacks a name; this line
    // serves a value outside the enumerators.
    return "stopped";
}

CloudPeerLivenessCoordinator::CloudPeerLivenessCoordinator(Callbacks callbacks, base::Clock& clock)
    : _callbacks(std::move(callbacks)), _clock(clock) {}

// Moving the generation is what makes a probe sequence that is still waiting end without effect.
// The outage counter is left alone, so ids stay distinct across sessions of one object.
void CloudPeerLivenessCoordinator::_reset(CloudPeerHealthState state) {
    _generation += 1;
    _state = state;
    _outageId.reset();
    _pendingEvent.reset();
    _legacyFailureTimes.clear();
    _seenEventKeys.clear();
}

void CloudPeerLivenessCoordinator::startSession() { _reset(CloudPeerHealthState::healthy); }

void CloudPeerLivenessCoordinator::stop() { _reset(CloudPeerHealthState::stopped); }

// Unlike _reset this keeps the seen event keys, because the session goes on and a repeated event
// must still be recognised as a duplicate.
void CloudPeerLivenessCoordinator::markHealthy(const std::string& reason) {
    _generation += 1;
    _state = CloudPeerHealthState::healthy;
    _outageId.reset();
    _pendingEvent.reset();
    _legacyFailureTimes.clear();
    _callbacks.log("Cloud liveness state=healthy reason=" + reason);
}

// Only logs: a handshake changes neither the state nor the generation, so a running probe sequence
// carries on.
void CloudPeerLivenessCoordinator::recordCloudHandshake(base::Clock::WallTime time) {
    if (!_callbacks.isEnabled()) return;
    _callbacks.log("Cloud liveness event=handshakeObserved state=" + std::string(cloudPeerHealthStateName(_state)) +
                   " observedAtMicros=" + std::to_string(micros(time)) + " outageId=" + orNone(_outageId));
}

// The line shows the state at the time of the call, so a caller that wants the new state in it
// must assign that first, as _probeAndRecover does.
void CloudPeerLivenessCoordinator::_logDecision(const CloudPeerFailureEvent& event, std::string_view decision) {
    _callbacks.log("Cloud liveness event=failure state=" + std::string(cloudPeerHealthStateName(_state)) +
                   " endpointHash=" + event.endpointHash() + " peerKeyHash=" + event.peerKeyHash() +
                   " reportedTry=" + orNone(event.reportedTry) + " sessionHash=" + event.sessionHash() +
                   " sequence=" + orNone(event.sequence) + " decision=" + std::string(decision) +
                   " outageId=" + orNone(_outageId));
}

// The owner's switch is asked again on each call, so turning the watch off during a wait also ends
// the sequence.
bool CloudPeerLivenessCoordinator::_isCurrent(std::int64_t generation) const {
    return _generation == generation && _state != CloudPeerHealthState::stopped && _callbacks.isEnabled();
}

base::Future<void> CloudPeerLivenessCoordinator::handleFailure(CloudPeerFailureEvent event) {
    // The key is stored before the other filters run, so an event dropped by one of them still
    // counts as seen. Session "a" with sequence 7 gives "a:7"; an event lacking either part is not
    // checked for duplicates.
    if (event.sessionId && event.sequence) {
        const std::string key = *event.sessionId + ":" + std::to_string(*event.sequence);
        if (_seenEventKeys.find(key)) {
            _logDecision(event, "duplicateSequence");
            co_return;
        }
        _seenEventKeys.put(key, true);
    }
    // Events without a key count here too, so the table never outgrows its bound.
    if (_seenEventKeys.size() > kMaxEventKeys) _seenEventKeys.takeOldest();

    if (!_callbacks.isEnabled()) {
        _logDecision(event, "monitoringDisabled");
        co_return;
    }
    // A reported count of 1 is dropped and 2 goes on; an event without a count takes the legacy
    // path below.
    if (event.reportedTry && *event.reportedTry <= 1) {
        _logDecision(event, "belowThreshold");
        co_return;
    }
    if (_state == CloudPeerHealthState::recovering || _state == CloudPeerHealthState::probing) {
        _logDecision(event, "alreadyRecovering");
        co_return;
    }
    // No probe starts here. The newer event replaces the stored one, so the next network hint
    // probes on behalf of the latest failure.
    if (_state == CloudPeerHealthState::cooldown) {
        _pendingEvent = event;
        _logDecision(event, "cooldown");
        co_return;
    }
    std::string reason = "reportedCloudFailures";
    if (!event.reportedTry) {
        // A single legacy report is not enough: a second one must follow within the window.
        const auto windowStart = event.observedAt - kLegacyFailureWindow;
        // Old reports go before the count is taken, and the limit itself still counts: reports at
        // 0 s and 10 s make a pair, while at 0 s and 10.001 s the first is erased and the second
        // starts afresh.
        std::erase_if(_legacyFailureTimes, [&](base::Clock::WallTime t) { return t < windowStart; });
        const std::size_t earlier = _legacyFailureTimes.size();
        _legacyFailureTimes.push_back(event.observedAt);
        if (earlier == 0) {
            _pendingEvent = event;
            _logDecision(event, "awaitingSecondLegacyFailure");
            co_return;
        }
        reason = "legacyCloudFailures";
    }
    _pendingEvent = event;
    _state = CloudPeerHealthState::suspect;
    co_await _probeAndRecover(std::move(event), std::move(reason));
}

// Does nothing while healthy, probing, recovering or stopped. The event is passed by value, which
// matters because markHealthy clears the stored one while the coroutine may still be using its
// own.
base::Future<void> CloudPeerLivenessCoordinator::handleNetworkHint() {
    if (!_pendingEvent || !_callbacks.isEnabled()) co_return;
    if (_state == CloudPeerHealthState::cooldown) {
        co_await _probeCooldown(*_pendingEvent);
    } else if (_state == CloudPeerHealthState::suspect) {
        co_await _probeAndRecover(*_pendingEvent, "networkChangeReprobe");
    }
}

base::Future<bool> CloudPeerLivenessCoordinator::_probeOnce() {
    try {
        // The call sits inside the try as well, so an exception thrown before a future is returned
        // also counts as an unreachable target.
        co_return co_await _callbacks.probe();
    } catch (...) {
        co_return false;
    }
}

base::Future<bool> CloudPeerLivenessCoordinator::_recover(AwgRecoveryRequest request) {
    try {
        co_return co_await _callbacks.recover(std::move(request));
    } catch (...) {
        // A recovery the owner could not complete did not restore anything.
        co_return false;
    }
}

base::Future<CloudPeerLivenessCoordinator::ProbeOutcome> CloudPeerLivenessCoordinator::_probeTwice(
    std::int64_t generation, ProbeLine line) {
    const base::LifetimeWatch alive = _lifetime.watch();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        if (!_isCurrent(generation)) co_return ProbeOutcome::overtaken;
        const bool result = co_await _probeOnce();
        // The coordinator may have been destroyed during the wait, so this test must come before
        // any use of a member, the log callback included.
        if (!alive) co_return ProbeOutcome::overtaken;
        // Logged before the generation is tested, so the answer of an overtaken probe still
        // appears in the log.
        _callbacks.log(line(attempt, result));
        if (!_isCurrent(generation)) co_return ProbeOutcome::overtaken;
        if (result) co_return ProbeOutcome::reachable;
        // The spacing runs from the first answer, not from the start of the first probe, and the
        // second probe is followed by no wait.
        if (attempt == 1) {
            co_await base::delay(kProbeSpacing, _clock);
            if (!alive) co_return ProbeOutcome::overtaken;
        }
    }
    co_return _isCurrent(generation) ? ProbeOutcome::unreachable : ProbeOutcome::overtaken;
}

base::Future<void> CloudPeerLivenessCoordinator::_probeAndRecover(CloudPeerFailureEvent event, std::string reason) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Taking a new number overtakes any older sequence; the local copy is what this one compares
    // against after its waits.
    const std::int64_t generation = ++_generation;
    _state = CloudPeerHealthState::probing;
    _logDecision(event, "probing");
    const std::string endpointHash = event.endpointHash();
    // Named, not a temporary of the co_await expression: GCC 12 destroys such
    // temporaries wrongly inside coroutines.
    ProbeLine line = [endpointHash](int attempt, bool result) {
        return "Cloud liveness event=probe attempt=" + std::to_string(attempt) +
               " result=" + text_util::boolText(result) + " endpointHash=" + endpointHash;
    };
    const ProbeOutcome outcome = co_await _probeTwice(generation, std::move(line));
    // An overtaken sequence leaves the state as it is, since whatever moved the generation now
    // owns it.
    if (!alive || outcome == ProbeOutcome::overtaken) co_return;
    if (outcome == ProbeOutcome::reachable) {
        markHealthy("probeSucceeded");
        co_return;
    }
    _outageCounter += 1;
    // The counter keeps two ids apart even when the wall clock gives the same microsecond twice or
    // is set back. The third outage at 1700000000 s gets "cloud-outage-1700000000000000-3".
    const std::string outageId =
        "cloud-outage-" + std::to_string(micros(_clock.now())) + "-" + std::to_string(_outageCounter);
    _outageId = outageId;
    _state = CloudPeerHealthState::recovering;
    AwgRecoveryRequest request{.recoveryId = outageId,
                               .source = AwgRecoverySource::cloudLiveness,
                               .trigger = reason,
                               .peerKey = event.publicKey,
                               .sessionId = event.sessionId,
                               .sessionGeneration = _callbacks.sessionGeneration()};
    _callbacks.log("Cloud liveness event=recoveryRequested outageId=" + outageId + " trigger=" + reason +
                   " sessionHash=" + event.sessionHash() + " peerKeyHash=" + event.peerKeyHash());
    const bool recovered = co_await _recover(std::move(request));
    // A stop or a new session during the recovery makes its answer stale; acting on it would
    // overwrite the state of the new session.
    if (!alive || !_isCurrent(generation)) co_return;
    if (recovered) {
        markHealthy("recoverySucceeded");
        co_return;
    }
    // The pending event and the outage id stay set, because the reprobe after a network hint needs
    // both.
    _state = CloudPeerHealthState::cooldown;
    _callbacks.log("Cloud liveness state=cooldown outageId=" + outageId);
}

// Probes after a network hint but requests no recovery: success ends the outage, failure goes back
// to cooldown under the same outage id.
base::Future<void> CloudPeerLivenessCoordinator::_probeCooldown(CloudPeerFailureEvent event) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::int64_t generation = ++_generation;
    const std::string outageId = orNone(_outageId);
    // Kept apart from the text above, which reads "none" when there is no id and so could not be
    // used to restore it.
    const std::optional<std::string> keptOutageId = _outageId;
    _state = CloudPeerHealthState::probing;
    const std::string endpointHash = event.endpointHash();
    _callbacks.log("Cloud liveness event=cooldownReprobe outageId=" + outageId + " endpointHash=" + endpointHash);
    ProbeLine line = [outageId, endpointHash](int attempt, bool result) {
        return "Cloud liveness event=cooldownProbe attempt=" + std::to_string(attempt) +
               " result=" + text_util::boolText(result) + " outageId=" + outageId + " endpointHash=" + endpointHash;
    };
    const ProbeOutcome outcome = co_await _probeTwice(generation, std::move(line));
    if (!alive || outcome == ProbeOutcome::overtaken) co_return;
    if (outcome == ProbeOutcome::reachable) {
        markHealthy("cooldownProbeSucceeded");
        co_return;
    }
    _state = CloudPeerHealthState::cooldown;
    _outageId = keptOutageId;
    _callbacks.log("Cloud liveness state=cooldown outageId=" + outageId + " reason=networkHintProbeFailed");
}

}  // namespace lumvale
