// The network-change group of the tunnel runtime core: the physical network
// going away or coming back while a session runs. The tunnel itself stays up.
// A loss pauses P2P, marks the relay's data plane as not ready and remembers
// the direct route that was active; a return first tries to resume that route
// without a new negotiation, by proving that the engine still holds it and
// that the peer answers through it, and otherwise hands the session to the
// cloud recovery. Every step re-checks the session, the network revision and
// the candidate, so a later change or the session's end cancels older work.
#include "app/awg/core/awg_log_utils.h"
#include "app/awg/core/configured_path.h"
#include "app/awg/wireguard_util.h"
#include "app/network/plugin_network_connectivity.h"
#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"
#include "base/async/uncaught.h"

#include <algorithm>
#include <chrono>

namespace lumvale {

namespace {

constexpr base::Duration kFastResumeLockLimit{5000};
// The budget covers the whole check of a retained route; the readback and probe limits are
// ceilings within it, not additions to it.
constexpr base::Duration kRetainedVerificationBudget{5000};
constexpr base::Duration kRetainedReadbackLimit{2000};
constexpr base::Duration kRetainedProbeLimit{1500};
constexpr base::Duration kRetainedProbePause{250};
constexpr int kConsecutiveAnswersNeeded = 2;
constexpr char kFastResumeCancelled[] = "fast-resume-cancelled";

bool holds(const std::vector<ConnectivityResult>& results, ConnectivityResult wanted) {
    return std::find(results.begin(), results.end(), wanted) != results.end();
}

// Only these carry the host's own traffic; a tunnel's adapter does not.
bool hasPhysicalTransport(const std::vector<ConnectivityResult>& results) {
    return holds(results, ConnectivityResult::wifi) || holds(results, ConnectivityResult::mobile) ||
           holds(results, ConnectivityResult::ethernet);
}

// "[ethernet, wifi]": sorted, as the set holds them.
std::string transportList(const std::set<std::string>& transports) {
    std::string text = "[";
    for (const std::string& name : transports) {
        // The text starts as a single bracket, so a size above 1 means a name is already there and
        // a separator is due. An empty set gives "[]".
        if (text.size() > 1) text += ", ";
        text += name;
    }
    return text + "]";
}

}  // namespace

// Turns a connectivity list into one of three outcomes. A list with only a tunnel is dropped. A
// list with none and no physical transport is a loss, and a physical transport while the gate is
// closed is a return; both become a change event. A physical transport while the gate is open,
// such as wifi replacing ethernet, only gives hints to P2P and the liveness watch.
void WireGuardUtil::_onNativeConnectivityChanged(const std::vector<ConnectivityResult>& results) {
    const bool transport = hasPhysicalTransport(results);
    // A list of only a tunnel (or other non-physical kinds) says nothing about the host's network.
    if (!transport && !holds(results, ConnectivityResult::none)) return;
    if (!transport || !_recoveryNetworkGate.available()) {
        // The sequence is one past the gate's current revision, so revision 4 gives 5. It has to
        // be positive, since the candidate capture and the recovery are skipped for zero or less.
        // The list carries no separate validation result, so both flags follow the transport.
        NativeNetworkChangeEvent event{.sequence = _recoveryNetworkGate.networkRevision() + 1,
                                       .available = transport,
                                       .validated = transport};
        for (ConnectivityResult result : results) event.transports.emplace(connectivityResultName(result));
        _processNativeNetworkChange(event);
        return;
    }
    // One physical network replaced another without a gap: the relay keeps
    // running, only the direct path and the liveness watch look again.
    if (!_userIntentUp || !_vpnStarted) return;
    _p2pRuntime->hintRetry("networkAvailable", false);
    if (_cloudLiveness) base::spawn(_cloudLiveness->handleNetworkHint());
}

void WireGuardUtil::_processNativeNetworkChange(const NativeNetworkChangeEvent& event) {
    // A network that is available but not validated is handled as a loss and takes the pause
    // branch below.
    const bool usable = event.available && event.validated;
    // A return onto an available gate is still another network: older recovery passes must notice.
    if (event.sequence > 0 && usable && _recoveryNetworkGate.available()) _recoveryNetworkGate.invalidateNetwork();
    // The gate, the shared network state and the facade are updated before the check for a running
    // session, so they follow the network even while the tunnel is down.
    _recoveryNetworkGate.setAvailable(usable);
    if (_deps.physicalNetwork) _deps.physicalNetwork->update(usable);
    const std::string sequence = std::to_string(event.sequence);
    const std::string epoch = std::to_string(_vpnSessionCounter);
    printAction("Native network recovery event=networkChange platform=windows sequence=" + sequence + " available=" +
                text_util::boolText(event.available) + " validated=" + text_util::boolText(event.validated) +
                " previousNetworkHash=none currentNetworkHash=none transports=" + transportList(event.transports) +
                " recoveryEpoch=" + epoch + " userIntentUp=" + text_util::boolText(_userIntentUp));
    if (_facade.onPhysicalNetworkChanged) _facade.onPhysicalNetworkChanged(event);
    if (!_userIntentUp || !_vpnStarted) {
        printAction(std::string("Native network recovery event=ignored reason=") +
                    (_userIntentUp ? "recoveryDisabled" : "userIntentDown") + " sequence=" + sequence +
                    " recoveryEpoch=" + epoch);
        return;
    }
    // Must come before the pause: the capture accepts only an active direct route, and pausing may
    // end that state. It also runs on a return, for a route that is still active then.
    if (event.sequence > 0) _captureP2PFastResumeCandidate();

    if (!usable) {
        // Probes would only fail without a network. A successful fast resume starts the liveness
        // session again.
        _cloudLiveness->stop();
        printAction("AWG recovery event=waitingForNetwork recoveryId=" + _recoveryId.value_or("none") +
                    " action=pause userIntentUp=true nativeStop=false");
        _setCloudDataPlaneReady(false, "nativeNetworkUnavailable");
        // The pause is shared because a return may arrive before it has finished. The recovery
        // takes its own reference and waits on it, so emptying the slot does not destroy a future
        // that is being awaited.
        auto pause = std::make_shared<base::Future<void>>(_pauseP2PForNativeNetworkLoss(event, _vpnSessionCounter));
        _networkLossPause = pause;
        const base::LifetimeWatch alive = _lifetime.watch();
        // The callback holds the future weakly, since a strong reference stored in the future's
        // own completion would keep it alive through itself.
        pause->onComplete([this, alive, self = std::weak_ptr<const base::Future<void>>(pause)](const auto&) {
            // A later loss may have put its own pause in the slot: that one stays.
            if (alive && !self.expired() && _networkLossPause == self.lock()) _networkLossPause.reset();
        });
        return;
    }
    if (event.sequence <= 0) return;
    // Lowered before the recovery is spawned. The recovery reads this flag after waiting for
    // another recovery, and a leftover true would look as if that one had already restored the
    // relay.
    _setCloudDataPlaneReady(false, "physicalNetworkChanged");
    base::spawn(_recoverFromNativeNetworkChange(event));
}

// The event is taken by value because the coroutine outlives the caller's reference to it.
base::Future<void> WireGuardUtil::_pauseP2PForNativeNetworkLoss(NativeNetworkChangeEvent event, int epoch) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::string sequence = std::to_string(event.sequence);
    // Errors are logged and go no further. The recovery awaits this same future, and an exception
    // passed on would end the recovery of the returning network before it began.
    try {
        co_await _p2pRuntime->pauseForConfigUpdate();
        if (!alive) co_return;
        if (_vpnSessionCounter == epoch && _userIntentUp) {
            printAction("Native network recovery event=p2pPaused reason=networkUnavailable sequence=" + sequence +
                        " recoveryEpoch=" + std::to_string(epoch) + " p2pPaused=true");
            co_await flushLogs();
        }
    } catch (...) {
        if (!alive) co_return;
        printAction("Native network recovery event=p2pPauseFailed sequence=" + sequence +
                    " errorType=" + errorTypeName(std::current_exception()));
    }
}

void WireGuardUtil::_captureP2PFastResumeCandidate() {
    if (_p2pRuntime->state() != P2PControllerState::p2pActive || !_activeRouteTransaction) return;
    const std::optional<NetConfig> config = effectiveConfig();
    if (!config || !_currentConnection || !configuredP2pPeerPresent(*config)) return;
    const std::string sessionId = _p2PVpnSessionId(_currentConnection);
    // An equal candidate is kept rather than rebuilt. The guard of a running resume compares
    // pointers, so a new object with the same contents would cancel it.
    if (_fastResumeCandidate && _fastResumeCandidate->recoveryEpoch == _vpnSessionCounter &&
        _fastResumeCandidate->sessionId == sessionId && _fastResumeCandidate->configVersion == currentConfigVersion) {
        return;
    }
    // The snapshot is immutable and holds a deep copy, so configurations committed later do not
    // change what the resume will verify.
    _fastResumeCandidate = std::make_shared<const P2PFastResumeCandidate>(P2PFastResumeCandidate{
        .recoveryEpoch = _vpnSessionCounter,
        .sessionId = sessionId,
        .configVersion = currentConfigVersion,
        .config = config->deepCopy(),
        .connection = *_currentConnection,
    });
    printAction("P2P fast resume event=captured recoveryEpoch=" + std::to_string(_vpnSessionCounter) +
                " configVersion=" + std::to_string(currentConfigVersion) +
                " sessionHash=" + p2pDiagnosticHash(sessionId));
}

base::Future<void> WireGuardUtil::_recoverFromNativeNetworkChange(NativeNetworkChangeEvent event) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Both values are read before the first wait, so a session or network change during the waits
    // shows up as a difference later.
    const int epoch = _vpnSessionCounter;
    const int revision = _recoveryNetworkGate.networkRevision();
    const std::string sequence = std::to_string(event.sequence);
    // A return right after a loss must let the pause finish first; otherwise the pause could stop
    // a route that had just been resumed.
    if (const std::shared_ptr<const base::Future<void>> pause = _networkLossPause) {
        co_await *pause;
        if (!alive) co_return;
    }
    // Another recovery is already at work. If it leaves the cloud data plane ready, nothing
    // remains to be done here; if not, this pass goes on.
    if (_recoverySingleFlight.isActive()) {
        co_await _recoverySingleFlight.waitUntilIdle();
        if (!alive || _cloudDataPlaneReady) co_return;
    }
    if (!_userIntentUp || !_vpnStarted || !_recoveryNetworkGate.available() || _vpnSessionCounter != epoch) {
        printAction("Native network recovery event=ignored reason=staleAfterPause sequence=" + sequence +
                    " recoveryEpoch=" + std::to_string(epoch));
        co_return;
    }
    base::Future<P2PFastResumeResult> resuming = _tryFastResumeP2P(revision, epoch, event.sequence);
    const P2PFastResumeResult resumed = co_await resuming;
    if (!alive) co_return;
    // Success needs no more work, and a cancelled attempt leaves the field to whatever superseded
    // it. Only a missing candidate or a failed attempt goes on to the cloud recovery.
    if (resumed == P2PFastResumeResult::succeeded || resumed == P2PFastResumeResult::cancelled) co_return;

    _fastResumeCandidate.reset();
    std::vector<Peers> cloudPeers;
    if (const std::optional<NetConfig> config = effectiveConfig(); config && config->peers) {
        std::copy_if(config->peers->begin(), config->peers->end(), std::back_inserter(cloudPeers),
                     [](const Peers& peer) { return !peer.isP2p; });
    }
    // The request names a single peer key. Without a cloud peer there is no key to take, and with
    // two it would be unclear which one is the relay.
    if (cloudPeers.size() != 1) {
        printAction("Native network recovery event=ignored reason=cloudPeerUnavailable sequence=" + sequence +
                    " cloudPeerCount=" + std::to_string(cloudPeers.size()));
        co_return;
    }
    const std::string counter = std::to_string(_vpnSessionCounter);
    // For counter 3, a time of 1000 and sequence 5 the id reads "network-migration-3-1000-5". The
    // time keeps ids apart when the other two numbers repeat.
    AwgRecoveryRequest request{
        .recoveryId = "network-migration-" + counter + "-" + std::to_string(utcNow().time_since_epoch().count()) +
                      "-" + sequence,
        .source = AwgRecoverySource::clientNetworkMigration,
        .trigger = "validatedNetworkChanged",
        .peerKey = cloudPeers.front().publicKey,
        .sessionId = "native-network-" + counter,
        .sessionGeneration = epoch,
    };
    base::Future<P2PRecoveryResult> recovering = _handleAwgRecoveryRequest(std::move(request));
    co_await recovering;
}

base::Future<WireGuardUtil::P2PFastResumeResult> WireGuardUtil::_tryFastResumeP2P(int networkRevision, int epoch,
                                                                                  int sequence) {
    const std::shared_ptr<const P2PFastResumeCandidate> candidate = _fastResumeCandidate;
    if (!candidate) co_return P2PFastResumeResult::notEligible;
    const base::LifetimeWatch alive = _lifetime.watch();
    // The one guard for the whole resume, asked before the lock, on entering it and after the
    // verification. The lifetime test stands first so that short-circuiting keeps the members from
    // being read once the object is gone. A new candidate, session, network revision or
    // configuration version makes it false.
    const std::function<bool()> current = [this, alive, candidate, networkRevision, epoch] {
        return alive && _fastResumeCandidate == candidate && _userIntentUp && _vpnStarted &&
               _recoveryNetworkGate.available() && _recoveryNetworkGate.networkRevision() == networkRevision &&
               _vpnSessionCounter == epoch && candidate->recoveryEpoch == epoch &&
               candidate->configVersion == currentConfigVersion &&
               candidate->sessionId == _p2PVpnSessionId(_currentConnection);
    };
    if (!current()) co_return P2PFastResumeResult::cancelled;
    const std::string fields =
        " sequence=" + std::to_string(sequence) + " networkRevision=" + std::to_string(networkRevision);
    printAction("P2P fast resume event=begin" + fields + " recoveryEpoch=" + std::to_string(epoch));

    // Tells two time-outs of the same type apart. If the work never entered the lock, the wait
    // itself ran out and is reported below; if it did, the exception came from the work and is
    // rethrown.
    auto entered = std::make_shared<bool>(false);
    std::function<base::Future<P2PFastResumeResult>()> locked = [this, alive, entered, candidate, current, fields] {
        *entered = true;
        if (!alive) return base::Future<P2PFastResumeResult>::value(P2PFastResumeResult::cancelled);
        return _fastResumeUnderLock(candidate, current, fields);
    };
    try {
        base::Future<P2PFastResumeResult> running = _configurationLock.synchronized(locked, kFastResumeLockLimit);
        co_return co_await running;
    } catch (const base::TimeoutException&) {
        if (*entered) throw;  // only the wait to enter counts as the lock's time-out
    }
    // A change during the wait gives cancelled, so the caller stays out of the way. A plain
    // time-out gives failed, and the caller turns to the cloud recovery.
    if (!current()) co_return P2PFastResumeResult::cancelled;
    printAction("P2P fast resume event=failed reason=configLockTimeout" + fields);
    co_return P2PFastResumeResult::failed;
}

base::Future<WireGuardUtil::P2PFastResumeResult> WireGuardUtil::_fastResumeUnderLock(
    std::shared_ptr<const P2PFastResumeCandidate> candidate, std::function<bool()> current, std::string fields) {
    if (!current()) co_return P2PFastResumeResult::cancelled;
    const base::LifetimeWatch alive = _lifetime.watch();
    // The engine's own endpoint of the peer is what gets committed.
    auto resumed = std::make_shared<NetConfig>(candidate->config.deepCopy());
    // Named, not temporaries of the await: the compiler mishandles those.
    const std::function<bool()> cancelled = [current] { return !current(); };
    // The endpoint goes into the separate copy, while the candidate's own configuration stays as
    // captured and is what the verification compares against.
    const std::function<void(const std::string&)> endpointSink = [resumed](const std::string& endpoint) {
        setP2PEndpoint(*resumed, endpoint);
    };
    const std::function<base::Future<bool>(base::Duration)> probe = [this, alive, connection = candidate->connection](
                                                                        base::Duration limit) {
        throwIfGone(alive, kFastResumeCancelled);
        return _probeP2PTarget(connection, limit, true);
    };
    const std::function<base::Future<std::optional<std::string>>()> read = [this, alive] {
        throwIfGone(alive, kFastResumeCancelled);
        return _vpnRuntime.getRuntimeConfiguration();
    };
    base::Future<bool> verifying = verifyRetainedP2PDataPlane(candidate->config, cancelled, endpointSink, probe, read);
    const bool verified = co_await verifying;
    // The verification also returns false when it was cancelled, so the guard is asked first.
    // Otherwise a superseded attempt would be logged as an unverified route and would start a
    // cloud recovery.
    if (!alive || !current()) co_return P2PFastResumeResult::cancelled;
    if (!verified) {
        printAction("P2P fast resume event=failed reason=dataPlaneUnverified" + fields);
        co_return P2PFastResumeResult::failed;
    }
    _commitP2PRuntimeConfig(*resumed, candidate->connection);
    _setCloudDataPlaneReady(true, "p2pFastResumeVerified");
    // The P2P runtime has the last word. If it refuses, the attempt counts as failed and the
    // caller drops the candidate and recovers over the cloud.
    if (!_p2pRuntime->resumeActiveAfterNetworkValidation()) {
        printAction("P2P fast resume event=failed reason=runtimeRejected" + fields);
        co_return P2PFastResumeResult::failed;
    }
    _fastResumeCandidate.reset();
    _cloudLiveness->startSession();
    printAction("P2P fast resume event=completed outcome=success" + fields);
    co_return P2PFastResumeResult::succeeded;
}

// Returns true only after two proofs in this order: the engine's runtime configuration still holds
// the direct peer, then the peer answers enough probes in a row. The probe, the readback and the
// cancellation come in as functions.
base::Future<bool> WireGuardUtil::verifyRetainedP2PDataPlane(
    NetConfig config, std::function<bool()> isCancelled, std::function<void(const std::string&)> onRuntimeEndpoint,
    std::function<base::Future<bool>(base::Duration limit)> probe,
    std::function<base::Future<std::optional<std::string>>()> readRuntimeConfiguration) {
    const std::size_t directPeers =
        config.peers ? std::count_if(config.peers->begin(), config.peers->end(), [](const Peers& p) { return p.isP2p; })
                     : 0;
    if (directPeers != 1 || isCancelled()) co_return false;
    // One stopwatch for the readback, every probe and every pause between them.
    base::Clock& clock = _deps.vpn.clock;
    const auto startedAt = clock.monotonicNow();
    // May fall below zero when a step overruns, so callers test for zero or less, never for zero
    // alone.
    const auto remaining = [&clock, startedAt] {
        return kRetainedVerificationBudget - std::chrono::duration_cast<base::Duration>(clock.monotonicNow() - startedAt);
    };
    const std::function<bool()> stopReadback = [isCancelled, remaining] {
        return isCancelled() || remaining() <= base::Duration::zero();
    };
    base::Future<bool> readback = waitForP2PPromotionReadback(config, stopReadback, readRuntimeConfiguration,
                                                              onRuntimeEndpoint, clock,
                                                              std::min(kRetainedReadbackLimit, remaining()));
    if (!co_await readback) co_return false;

    int consecutive = 0;
    while (!isCancelled() && remaining() > base::Duration::zero()) {
        // If the readback used 2000 of the 5000, 3000 remain. A first probe that takes its full
        // 1500 and the pause of 250 leave 1250, which then limits the second probe instead of
        // 1500.
        const base::Duration limit = std::min(kRetainedProbeLimit, remaining());
        bool answered = false;
        try {
            // The probe is told its limit, and the outer time-out enforces it on one that does not
            // return in time.
            base::Future<bool> probing = base::timeout(probe(limit), limit, clock);
            answered = co_await probing;
        } catch (...) {
            answered = false;  // refused, unreachable or cut off: this probe failed
        }
        if (isCancelled()) co_return false;
        // A miss starts the count again: yes, no, yes, yes counts 1, 0, 1, 2 and succeeds at the
        // fourth probe.
        consecutive = answered ? consecutive + 1 : 0;
        if (consecutive >= kConsecutiveAnswersNeeded) co_return true;
        const base::Duration rest = remaining();
        if (rest <= base::Duration::zero()) break;
        co_await base::delay(std::min(kRetainedProbePause, rest), clock);
    }
    co_return false;
}

base::Future<void> WireGuardUtil::handleAppForegroundNetworkHint() {
    // Hints that arrive while a check is running get the same future, so only one check runs at a
    // time.
    if (_foregroundValidation) return *_foregroundValidation;
    auto check = std::make_shared<base::Future<void>>(_runForegroundValidation(_vpnSessionCounter));
    _foregroundValidation = check;
    const base::LifetimeWatch alive = _lifetime.watch();
    // As with the loss pause, the slot is emptied only if it still holds this very check.
    check->onComplete([this, alive, self = std::weak_ptr<const base::Future<void>>(check)](const auto&) {
        if (alive && !self.expired() && _foregroundValidation == self.lock()) _foregroundValidation.reset();
    });
    return *check;
}

base::Future<void> WireGuardUtil::_runForegroundValidation(int epoch) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // On the next turn, so that the hints of one return to the foreground share this check.
    co_await base::completed();
    if (!alive) co_return;
    // Nothing is hinted while the direct route is active, a recovery is running, the network or
    // tunnel is down, or no single cloud peer with routes is configured.
    if (!_isCloudLivenessEnabled()) {
        printAction("Cloud foreground validation event=ignored recoveryEpoch=" + std::to_string(epoch) +
                    " p2pActive=" + text_util::boolText(_p2pRuntime->state() == P2PControllerState::p2pActive));
        co_return;
    }
    // The check began a turn after the hint, so a session that changed in between is left alone.
    if (_vpnSessionCounter != epoch || !_userIntentUp) co_return;
    printAction("Cloud foreground validation event=retryHint recoveryEpoch=" + std::to_string(epoch) +
                " platform=windows");
    _p2pRuntime->hintRetry("foreground", true);
}

}  // namespace lumvale
