// The recovery group of the tunnel runtime core: it puts a running tunnel back
// on the cloud relay (a verified rewrite of the configuration, else one
// controlled rebuild), and stops a tunnel whose configuration stays unverifiable.
#include "app/awg/core/awg_log_utils.h"
#include "app/awg/core/cloud_data_plane_wait.h"
#include "app/awg/p2p/grpc/grpc_config_update_client.h"
#include "app/awg/p2p/p2p_cloud_fallback.h"
#include "app/awg/wireguard_util.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"
#include "base/async/uncaught.h"
#include "tunnel_plugin/tunnel_runtime_error.h"
#include "base/async/elapsed.h"

#include <chrono>

namespace lumvale {

namespace {

constexpr base::Duration kRecoveryLockLimit{60000};
constexpr base::Duration kQuickCheckLimit{2000};
constexpr base::Duration kFallbackVerificationLimit{10000};
constexpr base::Duration kRebuildVerificationLimit{45000};
// The next four values bound the final stop. stopAndVerifyRecoveryTunnel waits up to 2000 for the
// cancel step, 5000 for the stop step and 5000 for a terminal stage, so its waits add up to about
// 12000. The last poll delay can overshoot that by up to 50.
constexpr base::Duration kCancelActiveOperationLimit{2000};
constexpr base::Duration kRecoveryStopLimit{5000};
constexpr base::Duration kTerminalStageLimit{5000};
constexpr base::Duration kTerminalStagePoll{50};

constexpr char kRecoveryCancelled[] = "RECOVERY_CANCELLED";
constexpr char kNetworkWaiting[] = "NETWORK_WAITING";
constexpr char kConfigRecoveryDeferred[] = "CONFIG_RECOVERY_DEFERRED";
// Used as the reason of an exception inside the cloud write, not as a result code.
// _recoverCloudDataPlane catches that exception and turns it into CONFIG_WRITE_UNCONFIRMED.
constexpr char kCloudWriteCancelled[] = "cloud-write-cancelled";

// The version stays unset unless the caller passes one. Here that happens for
// CLOUD_CONFIGURATION_UNVERIFIED, where the engine was written to and its last known version is
// still of use.
P2PRecoveryResult failure(const std::string& code, std::optional<std::int64_t> version = std::nullopt) {
    return P2PRecoveryResult{.success = false, .configVersion = version, .errorCode = code};
}

std::string sourceName(AwgRecoverySource source) { return std::string(awgRecoverySourceName(source)); }

// P2PFallbackTransaction takes a callback for a NetConfig. The recovery gives it this no-op
// because the runtime state must not change on a write acknowledgement;
// _commitRecoveredCloudConfig changes it after verification.
base::Future<void> nothingToApply(NetConfig) { co_return; }

// A stage outside these three keeps waitForVpnTerminalStage polling until its time is used up.
bool isTerminalStage(VpnStage stage) {
    return stage == VpnStage::disconnected || stage == VpnStage::userDisconnected || stage == VpnStage::noConnection;
}

}  // namespace

// The base class is initialised before _cause, so the message is built from cause before the
// pointer is moved away.
TunnelConfigurationIntegrityFailure::TunnelConfigurationIntegrityFailure(std::exception_ptr cause)
    : std::runtime_error(std::string("TunnelConfigurationIntegrityFailure: ") + base::describeException(cause)),
      _cause(std::move(cause)) {}

// Reads currentConfigVersion at the moment of the call, so call it after the commit. After a
// controlled rebuild the commit resets the version, and the result reports 0.
P2PRecoveryResult WireGuardUtil::recoverySuccess() const {
    return P2PRecoveryResult{.success = true, .configVersion = currentConfigVersion, .errorCode = ""};
}

std::string WireGuardUtil::recoveryCounters() const { return _recoveryDiagnostics.snapshot().toLogFields(); }

// Starts the flush without waiting for it, so logging does not hold up a recovery step. Use
// flushLogs where the lines must be handed over before the coroutine goes on.
void WireGuardUtil::startLogFlush() { base::spawn(flushAwgLogs(_deps.flushLog, _deps.vpn.clock)); }

base::Future<void> WireGuardUtil::flushLogs() { return flushAwgLogs(_deps.flushLog, _deps.vpn.clock); }

// Wall-clock time cut to milliseconds, used as the reference time of the data plane checks.
// Durations in the log come from monotonicNow instead, so a clock adjustment does not distort
// them.
UtcMillis WireGuardUtil::utcNow() const {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(_deps.vpn.clock.now());
}

void WireGuardUtil::logStaleRecovery(const AwgRecoveryRequest& request) {
    printAction("AWG recovery event=staleRecovery source=" + sourceName(request.source) +
                " recoveryId=" + request.recoveryId + " trigger=" + request.trigger);
}

// Passes the session counter as it stands now, then follows the same path as the other recovery
// requests, including the stale check and the single flight.
base::Future<P2PRecoveryResult> WireGuardUtil::_handleP2PRecoveryRequest(P2PRecoveryRequest request) {
    return _handleAwgRecoveryRequest(AwgRecoveryRequest::fromP2P(request, _vpnSessionCounter));
}

base::Future<P2PRecoveryResult> WireGuardUtil::_handleAwgRecoveryRequest(AwgRecoveryRequest request) {
    // Tested before the single flight, so a request from an earlier session cannot join the
    // recovery of the present one and receive its result.
    if (request.sessionGeneration != _vpnSessionCounter) {
        logStaleRecovery(request);
        return base::Future<P2PRecoveryResult>::value(failure(kRecoveryCancelled));
    }
    // The first callback runs the recovery. The second is told about a request that joined a
    // running one: it logs both ids and the current phase, and starts no further work.
    return _recoverySingleFlight.execute(
        [this, request] { return _executeAwgRecoveryRequest(request); },
        [this](const AwgRecoveryRequest& joined, const std::string& activeRecoveryId, AwgRecoverySource activeSource) {
            printAction("AWG recovery event=recoveryCoalesced source=" + sourceName(joined.source) +
                        " recoveryId=" + joined.recoveryId + " activeSource=" + sourceName(activeSource) +
                        " activeRecoveryId=" + activeRecoveryId +
                        " activePhase=" + std::string(awgRecoveryPhaseName(_recoveryPhase)) +
                        " trigger=" + joined.trigger);
            startLogFlush();
        },
        request);
}

// Runs one accepted recovery from start to end. It marks the cloud path as not ready, pauses P2P,
// runs network-aware passes under the configuration lock, then clears the recovery state, records
// the outcome and resumes P2P on success. Exceptions thrown by the pause or the passes become a
// CONFIG_RECOVERY_DEFERRED failure.
base::Future<P2PRecoveryResult> WireGuardUtil::_executeAwgRecoveryRequest(AwgRecoveryRequest request) {
    // The object can be destroyed while this coroutine is suspended. Test the watch after a
    // co_await before touching a member, and return without further member access when it is
    // false.
    const base::LifetimeWatch alive = _lifetime.watch();
    const auto startedAt = _deps.vpn.clock.monotonicNow();
    const int epoch = static_cast<int>(request.sessionGeneration);
    // The reference stays valid across suspensions because request is a by-value parameter and
    // lives in the coroutine frame.
    const std::string& id = request.recoveryId;
    const std::string source = sourceName(request.source);
    // Shared by the passes of this recovery. If the network changes in the middle of a rebuild,
    // the next pass sees how far the rebuild got and carries on from there instead of stopping the
    // tunnel again.
    auto continuation = std::make_shared<CloudRebuildContinuation>();
    auto passRevision = std::make_shared<int>(_recoveryNetworkGate.networkRevision());

    if (request.sessionGeneration != _vpnSessionCounter) {
        logStaleRecovery(request);
        co_return failure(kRecoveryCancelled);
    }
    // An id is accepted once. This return and the stale one above come before _setRecoveryState,
    // so they have no recovery state to clear and leave that of a running recovery alone.
    if (!_recoveryDiagnostics.acceptRecovery(id, request.source)) {
        printAction("AWG recovery event=duplicateRecovery source=" + source + " recoveryId=" + id +
                    " trigger=" + request.trigger + " " + recoveryCounters());
        co_return failure("DUPLICATE_RECOVERY");
    }
    printAction("AWG recovery event=recoveryAccepted source=" + source + " recoveryId=" + id +
                " trigger=" + request.trigger + " " + recoveryCounters());
    startLogFlush();
    _setRecoveryState(id, AwgRecoveryPhase::fallingBack);

    P2PRecoveryResult result;
    try {
        // Lowered before the first suspension, so that other code does not see the cloud path as
        // ready while its configuration is being checked or rewritten. The success branch below
        // raises it again.
        _setCloudDataPlaneReady(false, "recoveryStarted");
        co_await _p2pRuntime->pauseForConfigUpdate();
        if (!alive) co_return failure(kRecoveryCancelled);
        // alive is tested first: the short circuit keeps the members from being read once the
        // object is gone.
        std::function<bool()> isActive = [this, alive, epoch] {
            return alive && _userIntentUp && _vpnSessionCounter == epoch;
        };
        std::function<void()> onWaiting = [this, alive, id, continuation] {
            if (!alive) return;
            printAction("AWG recovery event=waitingForNetwork recoveryId=" + id +
                        " action=suspended controlledRebuild=" + text_util::boolText(continuation->rebuildStarted) +
                        " userIntentUp=true");
            startLogFlush();
        };
        // One attempt on one network revision. The revision is kept twice: the member serves the
        // checks during the pass and is reset afterwards, while the shared copy survives for the
        // comparison made after the passes have ended.
        std::function<base::Future<P2PRecoveryResult>(int)> pass = [this, request, continuation, epoch,
                                                                     passRevision, isActive](int revision) {
            *passRevision = revision;
            _recoveryNetworkRevision = revision;
            printAction("AWG recovery event=networkPass recoveryId=" + request.recoveryId +
                        " networkRevision=" + std::to_string(revision) + " controlledRebuild=" +
                        text_util::boolText(continuation->rebuildStarted) + " action=resumeOrBegin");
            return runRecoveryWithConfigurationLock(
                [this, isActive] { return !isActive() || !_recoveryNetworkCurrent(); }, failure(kConfigRecoveryDeferred),
                [this, request, continuation, epoch] {
                    return _recoverCloudDataPlane(request, continuation, epoch, std::nullopt);
                });
        };
        const std::optional<P2PRecoveryResult> passed =
            co_await runNetworkAwareRecovery<P2PRecoveryResult>(pass, _recoveryNetworkGate, isActive, onWaiting);
        // No value means that the network-aware loop ended without a pass result, which is
        // reported as a cancelled recovery.
        result = passed.value_or(failure(kRecoveryCancelled));
    } catch (...) {
        if (alive) {
            printAction("AWG recovery source=" + source + " recoveryId=" + id +
                        " action=failed errorType=" + errorTypeName(std::current_exception()));
        }
        result = failure(kConfigRecoveryDeferred);
    }
    if (!alive) co_return failure(kRecoveryCancelled);
    _recoveryNetworkRevision.reset();
    // Cleared only while it still carries this id, so the state set by another recovery in the
    // meantime is kept.
    if (_recoveryId == id) _setRecoveryState(std::nullopt, AwgRecoveryPhase::none);
    _recoveryDiagnostics.recordOutcome(id, result.success);
    const std::int64_t durationMs = base::millisecondsSince(_deps.vpn.clock, startedAt);

    // Compares the gate with the revision of the last pass. If that pass ran on revision 4 and the
    // gate now shows 5, the verification belongs to the old network and does not count for the new
    // one.
    auto networkUnchanged = [this, passRevision] {
        return _recoveryNetworkGate.available() && _recoveryNetworkGate.networkRevision() == *passRevision;
    };
    // A verified configuration is not enough to report readiness: the user must still want the
    // tunnel, the session must be the same and the network must not have moved on since the last
    // pass.
    if (result.success && _userIntentUp && _vpnSessionCounter == epoch && networkUnchanged()) {
        _setCloudDataPlaneReady(true, "cloudConfigurationVerified");
        printAction("AWG recovery evidence=configVerified recoveryId=" + id +
                    " trafficReadiness=notVerified systemRoutes=notVerified");
        _captureWindowsPath("cloudConfigurationVerified");
        co_await _resumeP2PAfterCloudRecovery(epoch, id, request.source);
        if (!alive) co_return result;
    }
    printAction("AWG recovery event=recoveryCompleted source=" + source + " recoveryId=" + id +
                " trigger=" + request.trigger + " outcome=" + (result.success ? "success" : "failure") +
                " errorCode=" + (result.errorCode.empty() ? std::string("none") : result.errorCode) +
                " controlledRebuild=" + text_util::boolText(_controlledRebuildRecoveryIds.contains(id)) +
                " durationMs=" + std::to_string(durationMs) + " " + recoveryCounters());
    co_await flushLogs();
    if (!alive) co_return result;
    // Evaluated again because the network can change during the P2P resume and the log flush. A
    // success on an outdated revision becomes NETWORK_WAITING; a failure, or a result for an ended
    // session, is passed on unchanged.
    if (!result.success || !_userIntentUp || _vpnSessionCounter != epoch || networkUnchanged()) co_return result;
    co_return failure(kNetworkWaiting);
}

// Runs the action under the configuration lock and turns a failure into the fallback result. After
// the wait it uses locals and no members, so it needs no lifetime watch.
base::Future<P2PRecoveryResult> WireGuardUtil::runRecoveryWithConfigurationLock(
    std::function<bool()> cancelled, P2PRecoveryResult fallback, std::function<base::Future<P2PRecoveryResult>()> action) {
    const VpnSessionFence fence([cancelled] { return !cancelled(); });
    std::function<base::Future<P2PRecoveryResult>()> locked = [fence, action] {
        // Waiting for the lock can take long. The check inside it stops an action whose session or
        // network has become outdated before it touches the engine.
        fence.check();
        return action();
    };
    std::optional<P2PRecoveryResult> result;
    try {
        base::Future<P2PRecoveryResult> pass = _configurationLock.synchronized(locked, kRecoveryLockLimit);
        result = co_await pass;
    } catch (...) {
    }
    // The catch above drops the reason, be it the lock limit or an error in the action. The fence
    // then separates the cases: a cancelled recovery leaves through the fence, and one that is
    // still wanted returns the fallback.
    if (result) co_return *result;
    fence.check();
    co_return fallback;
}

// Climbs from the mildest step to the hardest: prove that the engine already holds the cloud
// configuration, write and verify it, rebuild the tunnel once, and at last stop the tunnel. A step
// that succeeds ends the climb, and a lost session or network leaves it early. Call it with the
// configuration lock held.
base::Future<P2PRecoveryResult> WireGuardUtil::_recoverCloudDataPlane(
    AwgRecoveryRequest request, std::shared_ptr<CloudRebuildContinuation> continuation, int epoch,
    std::optional<NetConfig> cloudBaseline) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const auto startedAt = _deps.vpn.clock.monotonicNow();
    const std::string& id = request.recoveryId;
    auto sessionUnchanged = [this, epoch] { return _vpnSessionCounter == epoch; };
    if (!_vpnStarted || !sessionUnchanged() || !_recoveryNetworkCurrent()) co_return failure(kRecoveryCancelled);

    // A live route transaction holds the verified cloud-only routing of the direct path.
    const std::optional<NetConfig> baseline = cloudBaseline            ? cloudBaseline
                                              : _activeRouteTransaction ? _activeRouteTransaction->cloudOnlyConfig()
                                                                        : effectiveConfig();
    // A copy, since the member can change during the waits below. Commits and the rebuild use this
    // unmodified connection; the one with adjusted routes serves to build the fallback command.
    const std::optional<Connection> current = _currentConnection;
    if (!baseline || !current) co_return failure("RECOVERY_SNAPSHOT_UNAVAILABLE");

    // The cloud peer's own routes win over the connection's.
    Connection connection = *current;
    if (baseline->peers) {
        for (const Peers& peer : *baseline->peers) {
            if (peer.isP2p) continue;
            if (peer.allowedIps && !text_util::isBlank(*peer.allowedIps)) connection.allowedIps = peer.allowedIps;
            break;
        }
    }
    const P2PFallbackCommand fallback = P2PFallbackCommand::fromSnapshot(*baseline, connection);

    // The engine should still hold the cloud configuration: prove it before
    // writing. Not with a live route transaction: the engine holds the direct
    // path's routes then, and differing from the cloud routing proves nothing.
    if (!continuation->rebuildStarted && !_configurationWritten && !_activeRouteTransaction) {
        const P2PCloudDataPlaneResult quick =
            co_await _waitForCloudDataPlane(fallback, *current, epoch, utcNow(), kQuickCheckLimit);
        if (!alive) co_return failure(kRecoveryCancelled);
        if (quick.cancelled || !sessionUnchanged()) co_return failure(kRecoveryCancelled);
        if (quick.ready) {
            _commitRecoveredCloudConfig(fallback, *current);
            co_return recoverySuccess();
        }
        // Without valid keys the engine's configuration could not be judged, so nothing is written
        // on that basis.
        if (!quick.keysValid) co_return failure("CONFIG_READ_UNAVAILABLE");
        // The engine was readable but did not pass the check, so it counts as changed. This also
        // decides what follows a refused write: _guardedCloudWrite restores the earlier value, now
        // true, and the recovery still goes on to verification and, if needed, to the rebuild.
        _configurationWritten = true;
    }

    // Taken before the write, so that the reference time given to the later verification does not
    // fall after the moment the engine took the configuration.
    const UtcMillis fallbackTime = utcNow();
    printAction("P2P recovery recoveryId=" + id + " sessionHash=" + request.sessionHash() +
                " peerKeyHash=" + request.peerKeyHash() + " source=" + sourceName(request.source) +
                " state=fallingBack trigger=" + request.trigger + " action=applyFull replacesPeerSet=" +
                text_util::boolText(fallback.replacesPeerSet()) + " peerCount=" + std::to_string(fallback.peerCount) +
                " allowedIpCount=" + std::to_string(fallback.routeCount));

    // Once a rebuild has started, a later pass skips the write and continues the rebuild, because
    // the tunnel may be down at this point.
    if (!continuation->rebuildStarted) {
        P2PFallbackTransactionResult written;
        try {
            written = co_await _writeCloudFallback(fallback, epoch);
        } catch (...) {
            // An exception does not tell whether the engine took the write. The version stays as
            // it was, and _configurationWritten decides below whether to verify.
            written = P2PFallbackTransactionResult{false, currentConfigVersion, "CONFIG_WRITE_UNCONFIRMED"};
        }
        if (!alive) co_return failure(kRecoveryCancelled);
        // Comes before the version is stored, so the result of an outdated write does not
        // overwrite the version of a newer session.
        if (!_recoveryNetworkCurrent() || !sessionUnchanged()) co_return failure(kNetworkWaiting);
        currentConfigVersion = written.configVersion;
        // A missing acknowledgement is not proof of failure. If the engine may have been written
        // to, the data plane check decides rather than the reply.
        if (written.success || _configurationWritten) {
            printAction("P2P recovery recoveryId=" + id +
                        " state=waitingCloudDataPlane ackResult=" + text_util::boolText(written.success) +
                        " configVersion=" + std::to_string(written.configVersion));
            _setRecoveryState(id, AwgRecoveryPhase::verifyingCloud);
            const P2PCloudDataPlaneResult verified =
                co_await _waitForCloudDataPlane(fallback, *current, epoch, fallbackTime, kFallbackVerificationLimit);
            if (!alive) co_return failure(kRecoveryCancelled);
            _logCloudDataPlaneResult(id, verified);
            // A pending native route rollback blocks success here even when the data plane is
            // ready. The recovery then goes on to the rebuild, whose commit clears the flag.
            if (verified.ready && !_nativeRouteRollbackPending && _recoveryNetworkCurrent() && sessionUnchanged()) {
                _commitRecoveredCloudConfig(fallback, *current);
                _syncVpnStage(VpnStage::connected);
                printAction("P2P recovery recoveryId=" + id + " state=cloudActive action=complete durationMs=" +
                            std::to_string(base::millisecondsSince(_deps.vpn.clock, startedAt)));
                co_return recoverySuccess();
            }
        } else {
            printAction("P2P recovery recoveryId=" + id + " ackResult=failed errorCode=" + written.errorCode +
                        " configVersion=" + std::to_string(written.configVersion));
        }
    }
    // The engine was never touched: nothing to rebuild.
    if (!_configurationWritten) co_return failure("CONFIG_NOT_WRITTEN");

    const ControlledCloudRebuildResult rebuild =
        co_await _controlledCloudRebuild(fallback, *current, continuation, epoch, request);
    if (!alive) co_return failure(kRecoveryCancelled);
    if (rebuild.success) {
        _syncVpnStage(VpnStage::connected);
        printAction("P2P recovery recoveryId=" + id + " state=cloudActive action=controlledRebuildComplete durationMs=" +
                    std::to_string(base::millisecondsSince(_deps.vpn.clock, startedAt)));
        co_return recoverySuccess();
    }

    bool stopRan = false;
    bool tunnelStopped = false;
    // The stop is the last resort for a session that is still wanted on the network this pass ran
    // on. If either has changed, the tunnel is left to the pass or session that follows.
    if (_recoveryNetworkCurrent() && _userIntentUp && _vpnStarted && sessionUnchanged()) {
        stopRan = true;
        tunnelStopped = co_await _stopUnsafeTunnelAfterConfigFailure(request, epoch);
        if (!alive) co_return failure(kRecoveryCancelled);
    }
    // Only the stop's own raise of the counter: no newer session took over meanwhile.
    if (stopRan && _vpnSessionCounter == epoch + 1 && _userIntentUp && _vpnStarted) {
        // A rebuild that was merely not verified carries no exception, so one is made for the
        // callback to have a cause to report.
        const std::exception_ptr cause =
            rebuild.error ? rebuild.error
                          : std::make_exception_ptr(TunnelStateError("Cloud configuration remained unverified after rebuild."));
        if (_facade.onRecoveryFailed) {
            _facade.onRecoveryFailed(id, tunnelStopped,
                                     std::make_exception_ptr(TunnelConfigurationIntegrityFailure(cause)));
        }
        _vpnStarted = false;
    }
    printAction("P2P recovery recoveryId=" + id + " state=waitingCloudDataPlane action=failed durationMs=" +
                std::to_string(base::millisecondsSince(_deps.vpn.clock, startedAt)));
    co_return failure("CLOUD_CONFIGURATION_UNVERIFIED", currentConfigVersion);
}

base::Future<P2PFallbackTransactionResult> WireGuardUtil::_writeCloudFallback(P2PFallbackCommand fallback, int epoch) {
    const base::LifetimeWatch alive = _lifetime.watch();
    auto client = _engineConfigClient();
    P2PFallbackTransaction transaction(
        [this, alive, client, epoch](std::int64_t version, GrpcConfigUpdateScope scope, std::string text) {
            // The transaction can call this after the object is gone. The check must come before
            // the member call on the next line.
            throwIfGone(alive, kCloudWriteCancelled);
            return _guardedCloudWrite(client, epoch, version, scope, std::move(text));
        },
        nothingToApply);
    co_return co_await transaction.execute(fallback, currentConfigVersion);
}

// Sends one write and keeps _configurationWritten honest about it. Starting from false, a write
// refused without effect returns the flag to false, while an unclear reply leaves it true and
// thereby permits a rebuild.
base::Future<GrpcConfigUpdateResult> WireGuardUtil::_guardedCloudWrite(std::shared_ptr<GrpcConfigUpdateClient> client,
                                                                       int epoch, std::int64_t version,
                                                                       GrpcConfigUpdateScope scope, std::string text) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const bool previous = _configurationWritten;
    // Set before the request goes out: if the wait ends in an exception, the flag stays true and
    // the engine is treated as possibly changed.
    _configurationWritten = true;
    const GrpcConfigUpdateResult result = co_await client->apply(version, scope, std::move(text));
    throwIfGone(alive, kCloudWriteCancelled);
    // Thrown before the flag is restored, so that a late reply cannot reset the flag of a newer
    // session.
    if (_vpnSessionCounter != epoch || !_userIntentUp) throw StaleVpnOperationException(kCloudWriteCancelled);
    // Only a write the engine provably refused leaves its configuration as it was.
    if (result.rejectedWithoutWrite()) _configurationWritten = previous;
    co_return result;
}

// The one place in this recovery where a verified cloud configuration becomes the runtime state.
// Call it after verification: it drops the live route transaction and the pending rollback, which
// are the signs that the engine might hold something else.
void WireGuardUtil::_commitRecoveredCloudConfig(const P2PFallbackCommand& fallback, const Connection& connection,
                                                bool resetConfigVersion) {
    _configurationWritten = false;
    _nativeRouteRollbackPending = false;
    _activeRouteTransaction.reset();
    _fastResumeCandidate.reset();
    // The current configuration and the ledger get separate deep copies, so a later change to one
    // does not show up in the other. Both are set before the P2P runtime and the published path
    // are updated from them.
    _currentConfig = fallback.cloudOnlyConfig.deepCopy();
    _currentConnection = connection;
    if (resetConfigVersion) currentConfigVersion = 0;
    _runtimeConfigLedger.emplace(fallback.cloudOnlyConfig.deepCopy());
    _p2pRuntime->updateSession(AccessModeUtil::storedName(_accessMode), _currentConfig, _currentConnection);
    _publishVerifiedConfiguredPath(*_currentConfig);
}

// Stops the tunnel, waits until it is down, starts it with the cloud configuration and verifies
// it. The continuation records the finished steps, so a pass cut off after the confirmed stop goes
// straight to the start, and one cut off after the start only verifies. A result without success
// or error means interrupted or unverified.
base::Future<ControlledCloudRebuildResult> WireGuardUtil::_controlledCloudRebuild(
    P2PFallbackCommand fallback, Connection connection, std::shared_ptr<CloudRebuildContinuation> continuation,
    int epoch, AwgRecoveryRequest request) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::string& id = request.recoveryId;
    auto guard = [this, alive, epoch] {
        return alive && _vpnStarted && _vpnSessionCounter == epoch && _recoveryNetworkCurrent();
    };
    try {
        if (!guard()) co_return ControlledCloudRebuildResult{};
        _setRecoveryState(id, AwgRecoveryPhase::stoppingForRebuild);
        co_await _p2pRuntime->pauseForConfigUpdate();
        if (!alive || !_recoveryNetworkCurrent() || !_userIntentUp || _vpnSessionCounter != epoch) {
            co_return ControlledCloudRebuildResult{};
        }
        if (!continuation->rebuildStarted) {
            // One controlled rebuild per recovery id.
            if (!_controlledRebuildRecoveryIds.insert(id).second) co_return ControlledCloudRebuildResult{};
            continuation->rebuildStarted = true;
            _recoveryDiagnostics.recordControlledRebuild(id);
            printAction("P2P recovery recoveryId=" + id + " action=controlledRebuild " + recoveryCounters());
            startLogFlush();
            // The guard that follows requires _vpnStarted and an unchanged session counter. A stop
            // that changed either of them would end the rebuild here with the tunnel down.
            co_await stopVpn(true);
        }
        if (!guard()) co_return ControlledCloudRebuildResult{};
        if (!continuation->startupReceipt) {
            if (!continuation->stopConfirmed) {
                auto cancelled = [this, alive, epoch] {
                    return !alive || !_vpnStarted || _vpnSessionCounter != epoch || !_recoveryNetworkCurrent();
                };
                const std::function<base::Future<std::optional<VpnStage>>()> readStage = [this] {
                    return _vpnRuntime.getStatus();
                };
                // A new start must not meet a tunnel that is still shutting down. On a timeout the
                // stop stays unconfirmed, and a later pass waits again without issuing a second
                // stop.
                const bool stopped = co_await waitForVpnTerminalStage(cancelled, readStage);
                if (!stopped || !alive) co_return ControlledCloudRebuildResult{};
                continuation->stopConfirmed = true;
            }
            _setRecoveryState(id, AwgRecoveryPhase::startingCloud);
            // The start leaves the runtime state uncommitted and P2P off. The commit follows
            // verification, and P2P comes back through _resumeP2PAfterCloudRecovery once the
            // recovery has succeeded.
            const VpnAppliedConfiguration receipt =
                co_await _startVpnUnlocked(fallback.cloudOnlyConfig.deepCopy(), connection, _accessMode, epoch,
                                           StartOptions{.commitRuntimeState = false, .startP2PAfterVpn = false});
            if (!alive) co_return ControlledCloudRebuildResult{};
            // Stored before the network is checked again, so a change at this point does not lead
            // to a second start.
            continuation->startupReceipt = receipt;
        }
        const UtcMillis verificationTime = utcNow();
        if (!guard()) co_return ControlledCloudRebuildResult{};
        _setRecoveryState(id, AwgRecoveryPhase::verifyingCloud);
        if (!continuation->startupReceipt) throw TunnelStateError("Recovery startup configuration receipt unavailable");
        // Verification compares against the configuration the start reports as applied, not the
        // requested one, and the same configuration is committed on success.
        const P2PFallbackCommand expected = P2PFallbackCommand::fromEffectiveCloudConfig(continuation->startupReceipt->config);
        const P2PCloudDataPlaneResult verified =
            co_await _waitForCloudDataPlane(expected, connection, epoch, verificationTime, kRebuildVerificationLimit,
                                            false, continuation->startupReceipt->operationId);
        if (!alive) co_return ControlledCloudRebuildResult{};
        _logCloudDataPlaneResult(id, verified);
        if (verified.ready && _vpnSessionCounter == epoch && _recoveryNetworkCurrent()) {
            // The tunnel was started afresh, so the version count begins again at 0.
            _commitRecoveredCloudConfig(expected, connection, true);
            co_return ControlledCloudRebuildResult{.success = true};
        }
        co_return ControlledCloudRebuildResult{};
    } catch (...) {
        // The exception is carried as a value, so that the caller can still stop the tunnel and
        // pass it on as the cause of the integrity failure.
        co_return ControlledCloudRebuildResult{.success = false, .error = std::current_exception()};
    }
}

// Takes down a tunnel whose configuration could not be verified. True means that a terminal stage
// was seen and nobody took over; false covers both a stop that was not confirmed and one that was
// cancelled.
base::Future<bool> WireGuardUtil::_stopUnsafeTunnelAfterConfigFailure(AwgRecoveryRequest request, int epoch) {
    if (!_configurationWritten || !_userIntentUp || _vpnSessionCounter != epoch || !_recoveryNetworkCurrent()) {
        co_return false;
    }
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::string& id = request.recoveryId;
    printAction("AWG recovery event=unsafeConfigurationStop recoveryId=" + id +
                " source=" + sourceName(request.source) + " action=begin");
    _cloudLiveness->stop();
    _setCloudDataPlaneReady(false, "recoveryExhausted");
    // The raise makes work tied to the old epoch see itself as outdated while the tunnel goes
    // down. From here on the stop compares against its own number, and the caller expects exactly
    // this one raise.
    const int stopEpoch = ++_vpnSessionCounter;
    _setRecoveryState(id, AwgRecoveryPhase::stoppingAfterFailure);
    const std::function<bool()> cancelled = [this, alive, stopEpoch] {
        return !alive || _vpnSessionCounter != stopEpoch || !_userIntentUp || !_vpnStarted;
    };
    const std::function<base::Future<void>()> cancelStep = [this, cancelled] { return _cancelBeforeUnsafeStop(cancelled); };
    const std::function<void(std::exception_ptr)> onError = [this, alive](std::exception_ptr error) {
        if (alive) printAction("Recovery shutdown continued after " + errorTypeName(error));
    };
    const std::function<base::Future<std::optional<VpnStage>>()> readStage = [this] { return _vpnRuntime.getStatus(); };
    const std::function<base::Future<void>()> stopStep = [this] { return stopVpn(true); };
    bool stopped = false;
    try {
        stopped = co_await stopAndVerifyRecoveryTunnel(cancelStep, cancelled, onError, readStage, stopStep);
    } catch (...) {
        if (!alive) co_return false;
        printAction("AWG recovery event=unsafeConfigurationStop recoveryId=" + id +
                    " action=failed errorType=" + errorTypeName(std::current_exception()));
        stopped = false;
    }
    if (!alive) co_return false;
    printAction("AWG recovery event=unsafeConfigurationStop recoveryId=" + id +
                " action=complete tunnelStopped=" + text_util::boolText(stopped));
    co_await flushLogs();
    // Checked again after the flush, since the user or a newer session can take over during that
    // wait.
    co_return !cancelled() && stopped;
}

// The caller puts a time limit on both steps together. The cancellation test between them keeps
// the P2P isolate running if a newer session has taken over.
base::Future<void> WireGuardUtil::_cancelBeforeUnsafeStop(std::function<bool()> cancelled) {
    const base::LifetimeWatch alive = _lifetime.watch();
    co_await cancelActiveOperation();
    if (!alive || cancelled()) co_return;
    co_await _p2pRuntime->killIsolate();
}

// An error or timeout in the cancel or stop step is handed to onError and does not end the
// sequence: the stage read at the end decides whether the tunnel is down. The cancellation tests
// between the steps keep it from stopping a tunnel that belongs to a newer session.
base::Future<bool> WireGuardUtil::stopAndVerifyRecoveryTunnel(
    std::function<base::Future<void>()> cancelStep, std::function<bool()> cancelled,
    std::function<void(std::exception_ptr)> onError, std::function<base::Future<std::optional<VpnStage>>()> readStage,
    std::function<base::Future<void>()> stopStep) {
    base::Clock& clock = _deps.vpn.clock;
    if (cancelled()) co_return false;
    try {
        co_await base::timeout(cancelStep(), kCancelActiveOperationLimit, clock);
    } catch (...) {
        onError(std::current_exception());
    }
    if (cancelled()) co_return false;
    try {
        co_await base::timeout(stopStep(), kRecoveryStopLimit, clock);
    } catch (...) {
        onError(std::current_exception());
    }
    if (cancelled()) co_return false;
    const bool terminal = co_await waitForVpnTerminalStage(cancelled, readStage);
    co_return !cancelled() && terminal;
}

// Polls the stage until it is terminal, the wait is cancelled or the limit is used up. A read
// without a stage counts as not yet known and is repeated. Errors other than a timeout go to the
// caller.
base::Future<bool> WireGuardUtil::waitForVpnTerminalStage(
    std::function<bool()> cancelled, std::function<base::Future<std::optional<VpnStage>>()> readStage) {
    base::Clock& clock = _deps.vpn.clock;
    const auto startedAt = clock.monotonicNow();
    auto remaining = [&clock, startedAt] {
        return kTerminalStageLimit - std::chrono::duration_cast<base::Duration>(clock.monotonicNow() - startedAt);
    };
    while (true) {
        if (cancelled() || remaining() <= base::Duration::zero()) co_return false;
        std::optional<VpnStage> stage;
        try {
            // The read gets the time that is left, not a fresh limit: after 4900 of 5000 it has
            // 100. A read that hangs therefore cannot stretch the total.
            stage = co_await base::timeout(readStage(), remaining(), clock);
        } catch (const base::TimeoutException&) {
            co_return false;
        }
        if (cancelled()) co_return false;
        if (stage && isTerminalStage(*stage)) co_return true;
        if (cancelled() || remaining() <= base::Duration::zero()) co_return false;
        co_await base::delay(kTerminalStagePoll, clock);
    }
}

base::Future<void> WireGuardUtil::_resumeP2PAfterCloudRecovery(int epoch, std::string recoveryId,
                                                               AwgRecoverySource source) {
    // Resuming needs the ready flag, so raise it before calling this, as both callers do. A
    // session that has ended meanwhile is skipped silently.
    if (!_cloudDataPlaneReady || !_vpnStarted || !_userIntentUp || _vpnSessionCounter != epoch) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    const bool resumed =
        co_await _p2pRuntime->scheduleRetryAfterCloudRecovery(source == AwgRecoverySource::clientNetworkMigration);
    if (!alive) co_return;
    printAction("AWG recovery event=p2pResume source=" + sourceName(source) + " recoveryId=" + recoveryId +
                " p2pResumed=" + text_util::boolText(resumed));
    if (resumed) co_await flushLogs();
}

// Repairs a configuration changed by an operation that already holds the lock. It makes a single
// pass with a new continuation and does not wait for a network, so the network must be current on
// entry.
base::Future<P2PRecoveryResult> WireGuardUtil::_restoreConfigurationAfterFailure(AwgRecoveryRequest request,
                                                                                 std::optional<NetConfig> cloudBaseline) {
    // The caller holds the configuration lock: no single flight and no lock here.
    if (!_recoveryNetworkCurrent()) co_return failure(kNetworkWaiting);
    if (!_userIntentUp || request.sessionGeneration != _vpnSessionCounter) co_return failure(kRecoveryCancelled);
    if (!_configurationWritten) co_return failure("CONFIG_NOT_WRITTEN");
    const base::LifetimeWatch alive = _lifetime.watch();
    const int generation = static_cast<int>(request.sessionGeneration);
    P2PRecoveryResult result;
    // Kept and thrown again at the end, so that the recovery phase is cleared on failure as well
    // as on success.
    std::exception_ptr error;
    try {
        result = co_await _recoverCloudDataPlane(request, std::make_shared<CloudRebuildContinuation>(), generation,
                                                 std::move(cloudBaseline));
        if (alive && result.success && _vpnSessionCounter == generation) {
            _setCloudDataPlaneReady(true, "policyConfigurationRestored");
            co_await _resumeP2PAfterCloudRecovery(_vpnSessionCounter, request.recoveryId, request.source);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (alive) _setRecoveryState(std::nullopt, AwgRecoveryPhase::none);
    if (error) std::rethrow_exception(error);
    co_return result;
}

}  // namespace lumvale
