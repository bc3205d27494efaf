// The access-mode group of the tunnel runtime core: it changes the routes of
// the running tunnel's active peer in place, as a transaction with rollback
// over the engine's peer policy and the platform's routes, and commits the
// change to the runtime's ledger only after the engine was read back. A live
// direct path is kept when the change can prove its end state, and is paused
// behind a verified cloud rollback otherwise.
//
// Three layers, all under the configuration lock: the direct-path safety
// (which picks a path and restores the cloud configuration after an error),
// the update with the direct path paused, and the update itself.
#include "app/awg/core/peer_policy_update.h"
#include "app/awg/p2p/p2p_route_validation_plan.h"
#include "app/awg/wireguard_util.h"
#include "app/network/session/access_mode/access_mode_errors.h"
#include "app/utils/logan/crash_reporter.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"
#include "base/async/elapsed.h"
#include "base/async/error_of.h"
#include "base/async/uncaught.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <chrono>

namespace lumvale {

namespace {

// Passed with the locked step of updateAccessMode to _configurationLock, so it applies to the
// whole chain of safety layer, pause and update, not to one engine call.
constexpr base::Duration kAccessModeLockLimit{5000};
// One deadline for a whole readback by _verifyPolicyRuntimeConfig. Each read gets what is left of
// it, so a slow first read leaves less for the later ones.
constexpr base::Duration kPolicyReadbackLimit{2000};
// Pause between two reads. With reads that return at once, 2000 / 100 gives about 20 reads before
// the limit ends the loop.
constexpr base::Duration kPolicyReadbackPoll{100};

using Status = AwgAccessModeUpdateStatus;

AwgAccessModeUpdateResult answer(Status status, std::exception_ptr error = nullptr) {
    return AwgAccessModeUpdateResult{.status = status, .error = std::move(error)};
}

// Wraps a concrete exception. An argument that is already an exception_ptr goes to the
// non-template overload, which C++ prefers on an equal match; the call below relies on that, since
// otherwise it would call itself.
template <class E>
AwgAccessModeUpdateResult answer(Status status, E error) {
    return answer(status, std::make_exception_ptr(std::move(error)));
}

// The engine is known to be in a defined state after these.
bool settled(Status status) {
    // failed, unsupported and reconnectRequired are left out, as they alone do not tell whether
    // the engine was written. The callers therefore combine this test with the `uncertain` flag.
    return status == Status::updated || status == Status::noChange || status == Status::rolledBack;
}

// True only for a PeerPolicyUpdateException that reports itself as refused before it was applied.
// A null or foreign error gives false, which sends a rolled-back transaction through the full
// engine readback instead of skipping it.
bool rejectedBeforeApply(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const PeerPolicyUpdateException& refused) {
        return refused.rejectedBeforeApply();
    } catch (...) {
        return false;
    }
}

// "{peerPreApplyMs: 3, peerCleanupMs: 1}"
std::string timingsText(const std::vector<std::pair<std::string, std::int64_t>>& timings) {
    std::string text = "{";
    for (const auto& [name, ms] : timings) {
        // The opening brace is already in the text, so a size above 1 means an entry was written.
        // An empty list comes out as "{}".
        if (text.size() > 1) text += ", ";
        text += name + ": " + std::to_string(ms);
    }
    return text + "}";
}

// Compares in upper case, so "stale_version" and "STALE_VERSION" both count. A true answer is what
// allows _updateNativeRoutesWithRetry its second pass.
bool isVersionConflictCode(const std::string& code) {
    const std::string normalized = text_util::asciiUpper(code);
    return normalized == "STALE_CONFIG_VERSION" || normalized == "STALE_VERSION" || normalized == "VERSION_CONFLICT";
}

// Gives the in-flight mark back on every way out, when this update was the one that set it.
class InFlightClaim {
public:
    // _owner reads the flag in the initializer list, before the body sets it. Claims nest: the
    // outer one finds false and owns the mark, while an inner one finds true and leaves it set
    // when it ends.
    InFlightClaim(bool& flag, base::LifetimeWatch alive) : _flag(flag), _alive(std::move(alive)), _owner(!flag) {
        flag = true;
    }
    InFlightClaim(const InFlightClaim&) = delete;
    InFlightClaim& operator=(const InFlightClaim&) = delete;
    ~InFlightClaim() {
        // The flag is a reference into the WireGuardUtil object, which can be gone by the time a
        // suspended coroutine is unwound, so the watch is asked before writing.
        if (_owner && _alive) _flag = false;
    }

private:
    bool& _flag;
    base::LifetimeWatch _alive;
    bool _owner;
};

}  // namespace

// The values one update keeps across its layers.
struct WireGuardUtil::AccessModeUpdateContext {
    // The session counter read when the update began; every layer compares against this value and
    // not against a fresh read.
    int sessionCounter = 0;
    std::function<bool()> isCurrent;
    // The direct path's cloud-only routing when the update began, if any.
    std::optional<NetConfig> p2pRollbackBaseline;
    // Kept apart from the baseline because an active direct path without a baseline is an error in
    // rollBackPolicyToCloud, while having neither means there is nothing to roll back.
    bool p2pWasActive = false;
    // The connection in use before the update, not the requested one: the cloud rollback is
    // verified against it.
    std::optional<Connection> connection;
    // A transaction began writing and its end state is not known yet.
    bool uncertain = false;
    // Sets `uncertain` and, with it, the core's written flag.
    std::function<void(bool)> setUncertain;
    // Built once at the start, so each restore step of this update carries the same recovery id
    // and session.
    AwgRecoveryRequest recoveryRequest;
};

// Builds a test that can be called after any suspension. The watch comes first, so no member is
// read once the object is gone. A test made for counter 4 turns false when the counter moves to 5,
// even if the new session is up.
std::function<bool()> WireGuardUtil::accessModeSessionCurrent(int sessionCounter) const {
    const base::LifetimeWatch alive = _lifetime.watch();
    return [this, alive, sessionCounter] {
        return alive && _userIntentUp && _vpnStarted && _vpnSessionCounter == sessionCounter;
    };
}

base::Future<AwgAccessModeUpdateResult> WireGuardUtil::updateAccessMode(NetConfig config,
                                                                        std::optional<Connection> connection,
                                                                        AccessModeConfigDiff diff, AccessMode mode) {
    const base::LifetimeWatch alive = _lifetime.watch();
    std::function<base::Future<AwgAccessModeUpdateResult>()> locked = [this, alive, config, connection, diff, mode] {
        // The lock may be granted long after the call, so the object's life is checked again
        // before a member is touched.
        throwIfGone(alive, kVpnSessionCancelledOperationId);
        return _updateAccessModeWithP2PSafety(config, connection, diff, mode);
    };
    return _configurationLock.synchronized(locked, kAccessModeLockLimit);
}

// Runs with the lock held. It first tries the update with the direct path live, accepts that
// result if the engine's state is known, and otherwise goes through updatePolicyWithP2PPaused. An
// exception from either leads to the restore step and a failed answer that carries the original
// error.
base::Future<AwgAccessModeUpdateResult> WireGuardUtil::_updateAccessModeWithP2PSafety(
    NetConfig config, std::optional<Connection> connection, AccessModeConfigDiff diff, AccessMode mode) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Read inside the lock, so the update belongs to the session that runs now, not to the one
    // that ran when the caller asked.
    const int counter = _vpnSessionCounter;
    auto update = std::make_shared<AccessModeUpdateContext>();
    update->sessionCounter = counter;
    update->isCurrent = accessModeSessionCurrent(counter);
    // Refused before anything is written or claimed: a recovery in progress would compete with
    // this update for the same configuration.
    if (!update->isCurrent() || _recoverySingleFlight.isActive() ||
        _p2pRuntime->state() == P2PControllerState::recovering) {
        co_return answer(Status::failed, TunnelStateError("VPN session is stopped or recovering."));
    }
    // Taken now because both a committed update and a cloud rollback replace or clear
    // _activeRouteTransaction, and the way back would be lost with it.
    if (_activeRouteTransaction) update->p2pRollbackBaseline = _activeRouteTransaction->cloudOnlyConfig();
    update->p2pWasActive = _p2pRuntime->state() == P2PControllerState::p2pActive;
    update->connection = _currentConnection;
    // Captures the raw pointer on purpose: the context owns this function, so a shared_ptr here
    // would form a cycle and the context would never be freed. Callers keep the context alive
    // while they use it.
    update->setUncertain = [this, alive, context = update.get()](bool value) {
        context->uncertain = value;
        if (alive) _configurationWritten = value;
    };
    const auto sinceEpoch = _deps.vpn.clock.now().time_since_epoch();
    // With counter 4 the id reads "policy-4-" followed by the clock's microseconds, so two updates
    // in one session get different ids as long as the clock moves on.
    update->recoveryRequest = AwgRecoveryRequest{
        .recoveryId = "policy-" + std::to_string(counter) + "-" +
                      std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count()),
        .source = AwgRecoverySource::p2pFallback,
        .trigger = "policyCloudRollbackFailed",
        .sessionId = _p2PVpnSessionId(_currentConnection),
        .sessionGeneration = counter,
    };
    // Held until this coroutine ends, so the mark also covers pausing, the cloud rollback and the
    // restore step. The claim made inside _updateAccessModeUnlocked then finds the mark set and
    // does not clear it early.
    const InFlightClaim claim(_accessModeUpdateInFlight, alive);

    // The error is carried out of the handler because C++ does not allow co_await inside a catch
    // block, and the restore step has to be awaited.
    std::exception_ptr failure;
    try {
        if (_canPreserveP2PForAccessMode()) {
            base::Future<AwgAccessModeUpdateResult> updating =
                _updateAccessModeUnlocked(config, connection, diff, mode, update->setUncertain, counter);
            const AwgAccessModeUpdateResult preserved = co_await updating;
            throwIfGone(alive, kVpnSessionCancelledOperationId);
            // An unsettled status is still safe if no write began. For example, reconnectRequired
            // for a missing capability leaves `uncertain` false and is returned as it is, with the
            // direct path untouched.
            const bool safe = settled(preserved.status) || !update->uncertain;
            printAction(
                "Access mode P2P preservation outcome=" + std::string(awgAccessModeUpdateStatusName(preserved.status)) +
                " safeWithoutCloudFallback=" + text_util::boolText(safe) +
                " p2pActive=" + text_util::boolText(_p2pRuntime->state() == P2PControllerState::p2pActive));
            if (safe) co_return preserved;
            printAction("Access mode P2P preservation state=uncertain; falling back to verified cloud policy");
            // Only this update's view: the engine stays unverified until the cloud rollback proves it.
            update->uncertain = false;
        }
        base::Future<AwgAccessModeUpdateResult> paused = updatePolicyWithP2PPaused(update, config, connection, diff, mode);
        co_return co_await paused;
    } catch (...) {
        failure = std::current_exception();
    }
    // Without the object there is nothing to restore and no member may be read, so the error is
    // passed on directly.
    if (!alive) std::rethrow_exception(failure);
    // The restore step's own error is the one error that reaches the caller.
    if (update->isCurrent()) {
        base::Future<P2PRecoveryResult> restoring = _restoreConfigurationAfterFailure(update->recoveryRequest);
        co_await restoring;
    }
    co_return answer(Status::failed, failure);
}

// The active state alone is not enough. The route transaction must belong to the current
// negotiation and session, and the effective configuration must hold a P2P peer with non-blank
// allowed IPs. A transaction left from an earlier negotiation sends the update down the paused
// path.
bool WireGuardUtil::_canPreserveP2PForAccessMode() const {
    if (_p2pRuntime->state() != P2PControllerState::p2pActive || !_activeRouteTransaction) return false;
    if (!_activeRouteTransaction->matchesSession(_p2pRuntime->negotiationGeneration(),
                                                 _p2PVpnSessionId(_currentConnection))) {
        return false;
    }
    const std::optional<NetConfig> committed = effectiveConfig();
    const std::optional<Peers> p2p = committed ? committed->getP2pPeer() : std::nullopt;
    return p2p && p2p->allowedIps && !text_util::isBlank(*p2p->allowedIps);
}

// Works in a fixed order: pause the direct path, bring the engine to the verified cloud policy,
// run the update from there, then schedule the direct path's retry. Each step goes through the
// fence, so a session change in between ends the sequence.
base::Future<AwgAccessModeUpdateResult> WireGuardUtil::updatePolicyWithP2PPaused(
    std::shared_ptr<AccessModeUpdateContext> update, NetConfig config, std::optional<Connection> connection,
    AccessModeConfigDiff diff, AccessMode mode) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const VpnSessionFence fence(update->isCurrent);
    // Pausing comes before the rollback, which replaces the full configuration the direct path's
    // runtime works on.
    base::Future<void> pausing = fence.run([this] { return _p2pRuntime->pauseForConfigUpdate(); });
    co_await pausing;
    base::Future<bool> rollingBack = fence.run([this, update] { return rollBackPolicyToCloud(update); });
    const bool onCloud = co_await rollingBack;
    throwIfGone(alive, kVpnSessionCancelledOperationId);
    // Without a proven cloud state the update has no known starting point, so the new policy is
    // not attempted and the configuration is restored instead.
    if (!onCloud) {
        base::Future<P2PRecoveryResult> restoring = _restoreConfigurationAfterFailure(update->recoveryRequest);
        co_await restoring;
        co_return answer(Status::failed, TunnelStateError("Policy update requires verified cloud rollback."));
    }

    AwgAccessModeUpdateResult result;
    std::exception_ptr failure;
    try {
        base::Future<AwgAccessModeUpdateResult> updating = fence.run([this, update, config, connection, diff, mode] {
            return _updateAccessModeUnlocked(config, connection, diff, mode, update->setUncertain,
                                             update->sessionCounter);
        });
        result = co_await updating;
    } catch (...) {
        failure = std::current_exception();
    }
    throwIfGone(alive, kVpnSessionCancelledOperationId);
    // An exception is turned into a failed result so that the decision below can still weigh it
    // against `uncertain`: a failure before any write does not need the restore step.
    if (failure) {
        fence.check();  // a stale session passes its own error on
        result = answer(Status::failed, failure);
    }

    const bool good = settled(result.status) || !update->uncertain;
    // A known policy state is not sufficient to resume; the cloud data plane must be ready too,
    // because the direct path's retry starts from it.
    if (good && _cloudDataPlaneReady) {
        fence.check();
        if (update->isCurrent() && _cloudDataPlaneReady) {
            base::Future<bool> resuming = _p2pRuntime->scheduleRetryAfterCloudRecovery(false);
            co_await resuming;
        }
        throwIfGone(alive, kVpnSessionCancelledOperationId);
        fence.check();
        co_return result;
    }
    fence.check();
    // Reached with an uncertain engine, or with a known policy on a cloud data plane that is not
    // ready.
    base::Future<P2PRecoveryResult> restoring = _restoreConfigurationAfterFailure(update->recoveryRequest);
    co_await restoring;
    throwIfGone(alive, kVpnSessionCancelledOperationId);
    // Here the policy itself was in a known state and just the data plane needed restoring, so the
    // update's own answer still holds, even if that is updated.
    if (!update->uncertain) co_return result;
    // The restore step may have replaced the new policy, so whatever status the update gave is
    // answered as failed, with its own error if it had one.
    co_return answer(Status::failed, result.error ? result.error
                                                  : std::make_exception_ptr(
                                                        TunnelStateError("Policy update was not committed.")));
}

// Writes the cloud-only baseline in full and has it verified. Returns true when there was no
// direct path to undo, false when the check failed, and throws when a direct path was active but
// no baseline or connection is at hand.
base::Future<bool> WireGuardUtil::rollBackPolicyToCloud(std::shared_ptr<AccessModeUpdateContext> update) {
    if (!update->p2pRollbackBaseline && !update->p2pWasActive) co_return true;
    if (!update->p2pRollbackBaseline || !update->connection) {
        throw TunnelStateError("P2P policy rollback baseline unavailable.");
    }
    const base::LifetimeWatch alive = _lifetime.watch();
    // Works on its own copy, so the written text and the later check refer to the same values
    // across the suspensions.
    const NetConfig baseline = update->p2pRollbackBaseline->deepCopy();
    // Read before the write, so the time given to the check is not later than anything the write
    // causes.
    const UtcMillis fallbackTime = utcNow();
    base::Future<GrpcConfigUpdateResult> writing =
        _applyP2PConfigUapi(GrpcConfigUpdateScope::full, P2PRouteValidationPlan::buildFullUapi(baseline));
    const GrpcConfigUpdateResult written = co_await writing;
    throwIfGone(alive, kVpnSessionCancelledOperationId);
    // A write that reports failure is not returned at once: its success flag and error code go to
    // the check, which decides from them and the engine.
    base::Future<bool> verifying = _verifyCloudRollbackAfterApply(baseline, *update->connection, written.success,
                                                                  written.errorCode, update->sessionCounter,
                                                                  fallbackTime);
    const bool verified = co_await verifying;
    throwIfGone(alive, kVpnSessionCancelledOperationId);
    if (!verified) co_return false;
    // Dropped only after the check passed. On a false answer both stay as they were for the
    // restore step.
    _activeRouteTransaction.reset();
    _fastResumeCandidate.reset();
    co_return true;
}

// Plans the change against the ledger, then either commits it without an engine write when routes
// are equal, or runs it as a transaction with rollback. Once past the entry checks, errors become
// a failed answer while the object lives; `uncertain` tells the caller whether the engine may have
// been left half written.
base::Future<AwgAccessModeUpdateResult> WireGuardUtil::_updateAccessModeUnlocked(
    NetConfig config, std::optional<Connection> connection, AccessModeConfigDiff diff, AccessMode mode,
    std::function<void(bool)> setUncertain, int sessionCounter) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::function<bool()> isCurrent = accessModeSessionCurrent(sessionCounter);
    const VpnSessionFence fence(isCurrent);
    // Outside the try block, so a session that is already stale throws to the caller instead of
    // becoming a failed answer.
    fence.check();
    const InFlightClaim claim(_accessModeUpdateInFlight, alive);
    // Put back by the error path at the end, in case an exception arrives after
    // commitAccessModeUpdate has stored the new values.
    const std::optional<NetConfig> previousConfig = _currentConfig;
    const std::optional<Connection> previousConnection = _currentConnection;

    // This and the next refusal leave before any write, so the caller finds `uncertain` unset and
    // returns them without a cloud rollback.
    if (!_currentConfig || !connection) co_return answer(Status::unsupported);
    if (diff.kind == AccessModeConfigDiffKind::deviceOnly || diff.kind == AccessModeConfigDiffKind::restartRequired) {
        co_return answer(Status::reconnectRequired,
                         TunnelStateError("Access-mode update changes immutable tunnel identity."));
    }

    std::exception_ptr failure;
    try {
        // The first update of a session may find no ledger; it then starts from a deep copy of the
        // current configuration as the committed state.
        if (!_runtimeConfigLedger) _runtimeConfigLedger.emplace(_currentConfig->deepCopy());
        const auto sinceEpoch = _deps.vpn.clock.now().time_since_epoch();
        const std::string updateId =
            "access-mode-" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count());
        // The plan remembers the ledger version it was made for in expectedVersion, which is how a
        // later pass notices that the ledger moved.
        AccessModeUpdatePlan plan = _runtimeConfigLedger->createPlan(config, connection, updateId);
        const Connection target = *connection;

        // Asked once and reused by the retry pass.
        base::Future<VpnUpdateCapabilities> querying = fence.run([this] { return _vpnRuntime.getCapabilities(); });
        const VpnUpdateCapabilities capabilities = co_await querying;
        throwIfGone(alive, kVpnSessionCancelledOperationId);
        printAction("Access mode capabilities updateId=" + updateId +
                    " deviceIncrementalUpdate=" + text_util::boolText(capabilities.deviceIncrementalUpdate) +
                    " transactionalRouteUpdate=" + text_util::boolText(capabilities.transactionalRouteUpdate) +
                    " androidTunHotSwap=" + text_util::boolText(capabilities.androidTunHotSwap) +
                    " appleAtomicRouteUpdate=" + text_util::boolText(capabilities.appleAtomicRouteUpdate) +
                    " peerPolicyIncrementalUpdate=" + text_util::boolText(capabilities.peerPolicyIncrementalUpdate));
        // Looks the ledger up anew on each use, because it may be reset while the coroutine is
        // suspended. The returned reference must not be kept across a co_await.
        auto ledger = [this]() -> RuntimeConfigLedger& {
            if (!_runtimeConfigLedger) throw TunnelStateError("Access-mode update lost the runtime config ledger.");
            return *_runtimeConfigLedger;
        };
        // Repeats the same request against the ledger's present version and configuration. An id
        // "access-mode-17" becomes "access-mode-17-retry", which keeps both passes apart in the
        // log.
        auto replan = [&] {
            return AccessModeUpdatePlan::create(config, ledger().version(), ledger().config(), connection,
                                                updateId + "-retry");
        };

        // A first pass and one retry after the ledger moved under it; the retry always answers.
        for (int pass = 0;; ++pass) {
            fence.check();
            const bool retry = pass > 0;
            // Canonical route lists: an empty delta means the old and new routes are equal.
            const bool routesChange = !plan.routeDelta.isEmpty();
            // All three capabilities are needed, since engine peers and platform routes change
            // together and must be able to go back together. An update with equal routes passes
            // without them.
            if (routesChange && !(capabilities.deviceIncrementalUpdate && capabilities.transactionalRouteUpdate &&
                                  capabilities.peerPolicyIncrementalUpdate)) {
                co_return answer(Status::reconnectRequired,
                                 TunnelStateError("The current VPN runtime cannot update peer policy and routes "
                                                  "transactionally."));
            }
            if (!routesChange) {
                std::optional<P2PRouteTransactionSnapshot> next;
                // Made before the ledger commit because it throws when there is no active route
                // transaction; the ledger is then still unchanged.
                if (plan.preserveP2p) next = rebasedRouteTransaction(plan, target);
                // Version 5 planned against a ledger now at 6 would commit on a stale base. The
                // first pass plans again and loops; the second gives up with reconnectRequired.
                if (plan.expectedVersion != ledger().version()) {
                    if (retry) {
                        co_return answer(Status::reconnectRequired, AccessModeConfigVersionConflict("no-change-commit"));
                    }
                    plan = replan();
                    continue;
                }
                ledger().commit(plan);
                // Without preserveP2p `next` is empty, so this also clears the active route
                // transaction.
                commitAccessModeUpdate(plan, target, mode, std::move(next));
                co_return answer(Status::noChange);
            }

            // The ledger's configuration before the change: the target of the native rollback and
            // the yardstick for the readback after it.
            const NetConfig baseline = ledger().config();
            // A slot shared with the commit step: commitAccessModePlan fills it once the ledger
            // accepted the plan, and it is read below after the transaction has ended. Each pass
            // gets its own.
            auto kept = std::make_shared<std::optional<P2PRouteTransactionSnapshot>>();
            const AccessModeUpdateTransaction transaction(
                AccessModeUpdateTransaction::Operations{
                    .applyPeerPolicy =
                        [this, alive, fence](const std::string& text) {
                            // The text is copied into the inner function, because the reference
                            // may not outlive the call that handed it over.
                            return fence.run([this, alive, text] {
                                throwIfGone(alive, kVpnSessionCancelledOperationId);
                                return base::withoutResult(_applyPeerPolicyUapi(text));
                            });
                        },
                    .applyNativeRoutes =
                        [this, alive, fence](const AccessModeUpdatePlan& step) {
                            // This phase sends the plan's pre-apply routes, while the cleanup
                            // phase below sends the target routes. Both values are copied out of
                            // the plan when the phase starts.
                            return fence.run([this, alive, routes = step.nativePreApplyConfig(), id = step.updateId] {
                                throwIfGone(alive, kVpnSessionCancelledOperationId);
                                return _updateNativeRoutesWithRetry(routes, "nativeRouteApply", id);
                            });
                        },
                    .cleanupNativeRoutes =
                        [this, alive, fence](const AccessModeUpdatePlan& step) {
                            return fence.run([this, alive, routes = step.targetConfig, id = step.updateId] {
                                throwIfGone(alive, kVpnSessionCancelledOperationId);
                                return _updateNativeRoutesWithRetry(routes, "nativeRouteCleanup", id);
                            });
                        },
                    .rollbackNativeRoutes =
                        [this, alive, fence, baseline](const AccessModeUpdatePlan& step) {
                            // Uses the baseline captured before the transaction and not the
                            // ledger, which could have moved since.
                            return fence.run([this, alive, baseline, id = step.updateId] {
                                throwIfGone(alive, kVpnSessionCancelledOperationId);
                                return rollBackAccessModeRoutes(baseline, id);
                            });
                        },
                    .commitPlan =
                        [this, alive, fence, sessionCounter, target, kept](const AccessModeUpdatePlan& step) {
                            return fence.run([this, alive, fence, sessionCounter, step, target, kept] {
                                throwIfGone(alive, kVpnSessionCancelledOperationId);
                                return commitAccessModePlan(fence, sessionCounter, step, target, kept);
                            });
                        },
                    .isRejectedBeforeApply = rejectedBeforeApply,
                },
                _deps.vpn.clock);

            // Set before the first write, so that an exception from any phase leaves the engine
            // marked as unknown. It is cleared in two places only: after an accepted rollback and
            // after an applied transaction.
            setUncertain(true);
            base::Future<AccessModeTransactionResult> executing =
                fence.run([transaction, plan] { return transaction.execute(plan); });
            const AccessModeTransactionResult outcome = co_await executing;
            throwIfGone(alive, kVpnSessionCancelledOperationId);
            if (outcome.outcome == AccessModeTransactionOutcome::rolledBack) {
                // A rollback is believed only after the engine was read back against the baseline.
                // An update refused before it was applied changed nothing, so the read is spared.
                if (!rejectedBeforeApply(outcome.error)) {
                    base::Future<bool> checking = fence.run([this, baseline, counter = sessionCounter] {
                        return _verifyPolicyRuntimeConfig(baseline, counter);
                    });
                    const bool restored = co_await checking;
                    throwIfGone(alive, kVpnSessionCancelledOperationId);
                    if (!restored) {
                        // `uncertain` stays set here, which makes the caller fall back to the
                        // cloud policy or the restore step.
                        AwgAccessModeUpdateResult unverified =
                            answer(Status::failed, TunnelConfigurationIntegrityFailure(std::make_exception_ptr(
                                                       TunnelStateError("policyRollbackUnverified"))));
                        unverified.diagnostics = outcome.phaseTimings;
                        co_return unverified;
                    }
                }
                setUncertain(false);
            }
            printAction("Access mode transaction updateId=" + plan.updateId + " expectedVersion=" +
                        std::to_string(plan.expectedVersion) + " targetVersion=" + std::to_string(plan.targetVersion) +
                        " outcome=" + std::string(accessModeTransactionOutcomeName(outcome.outcome)) + " preserveP2p=" +
                        text_util::boolText(plan.preserveP2p) + " snapshotRetryCount=" + std::to_string(pass) +
                        " phaseTimings=" + timingsText(outcome.phaseTimings));

            if (outcome.outcome == AccessModeTransactionOutcome::applied) {
                // The commit phase has already read the engine back and moved the ledger, so what
                // remains is to bring the runtime's own fields in line.
                setUncertain(false);
                commitAccessModeUpdate(plan, target, mode, *kept);
                _publishVerifiedConfiguredPath(*_currentConfig);
                co_return AwgAccessModeUpdateResult{.status = Status::updated,
                                                    .configVersion = plan.targetVersion,
                                                    .diagnostics = outcome.phaseTimings};
            }
            // A second pass needs three things: this was the first, the transaction rolled back,
            // and its error is a ledger version conflict. Everything else is answered now.
            if (retry || outcome.outcome != AccessModeTransactionOutcome::rolledBack ||
                !base::isErrorOf<AccessModeConfigVersionConflict>(outcome.error)) {
                co_return accessModeTransactionFailure(outcome);
            }
            plan = replan();
            printAction("Access mode runtime snapshot refreshed updateId=" + updateId +
                        " ledgerVersion=" + std::to_string(ledger().version()));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) std::rethrow_exception(failure);
    printAction("Access mode hot update failed: " + std::string(base::describeException(failure)) + "\n" +
                CrashReporter::currentStack().value_or("stack unavailable"));
    // Guarded because a newer session may have stored its own configuration and connection, which
    // must not be overwritten.
    if (isCurrent()) {
        _currentConfig = previousConfig;
        _currentConnection = previousConnection;
    }
    // `uncertain` is left as it stood: false if the error came before the transaction, true if it
    // broke out of the running one. The caller chooses its next step by that.
    co_return answer(Status::failed, failure);
}

// Moves the direct path's rollback data onto the new policy, so a later fallback leads to the new
// routes and not to those from before the update.
P2PRouteTransactionSnapshot WireGuardUtil::rebasedRouteTransaction(const AccessModeUpdatePlan& plan,
                                                                   const Connection& connection) const {
    if (!_activeRouteTransaction) throw TunnelStateError("Active P2P access-mode update has no rollback transaction.");
    return _activeRouteTransaction->rebaseAfterPolicyUpdate(plan.targetConfig, plan.targetConfig, connection);
}

// Sets the fields without a suspension in between, so no other coroutine on the same thread sees a
// mix of old and new. The session update comes last because it passes on the stored values.
void WireGuardUtil::commitAccessModeUpdate(const AccessModeUpdatePlan& plan, const Connection& connection,
                                           AccessMode mode, std::optional<P2PRouteTransactionSnapshot> routeTransaction) {
    _currentConfig = plan.targetConfig.deepCopy();
    _currentConnection = connection;
    _accessMode = mode;
    _activeRouteTransaction = std::move(routeTransaction);
    _p2pRuntime->updateSession(AccessModeUtil::storedName(mode), _currentConfig, _currentConnection);
}

// The transaction's commit step. The order matters: read the engine back, rebase the route
// transaction, commit the ledger, then fill `kept`. A mismatch or a failed rebase throws while the
// ledger is still unchanged; a ledger that refuses the plan gives false.
base::Future<bool> WireGuardUtil::commitAccessModePlan(
    VpnSessionFence fence, int sessionCounter, AccessModeUpdatePlan plan, Connection connection,
    std::shared_ptr<std::optional<P2PRouteTransactionSnapshot>> kept) {
    const base::LifetimeWatch alive = _lifetime.watch();
    fence.check();
    base::Future<bool> checking = fence.run([this, expected = plan.targetConfig, counter = sessionCounter] {
        return _verifyPolicyRuntimeConfig(expected, counter);
    });
    const bool matches = co_await checking;
    throwIfGone(alive, kVpnSessionCancelledOperationId);
    if (!matches) throw TunnelStateError("Access-mode runtime readback did not match.");
    std::optional<P2PRouteTransactionSnapshot> next;
    if (plan.preserveP2p) next = rebasedRouteTransaction(plan, connection);
    if (!_runtimeConfigLedger || !_runtimeConfigLedger->commit(plan)) co_return false;
    *kept = std::move(next);
    co_return true;
}

// The old routes go out as a new update with a higher version number, not under the version they
// first had, since each native update takes the next number.
base::Future<void> WireGuardUtil::rollBackAccessModeRoutes(NetConfig baseline, std::string updateId) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Stays set when the platform's routes could not be put back: no cloud
    // verification may pass while they are unknown.
    _nativeRouteRollbackPending = true;
    base::Future<void> updating = _updateNativeRoutesWithRetry(std::move(baseline), "nativeRouteRollback", std::move(updateId));
    co_await updating;
    throwIfGone(alive, kVpnSessionCancelledOperationId);
    _nativeRouteRollbackPending = false;
}

AwgAccessModeUpdateResult WireGuardUtil::accessModeTransactionFailure(const AccessModeTransactionResult& result) {
    // rethrow_exception must not be given a null pointer, so a result without an error gets a
    // general one.
    const std::exception_ptr error =
        result.error ? result.error : std::make_exception_ptr(TunnelStateError("Access-mode update failed."));
    // Either source can ask for a reconnect. A transaction that rolled back still becomes
    // reconnectRequired if its error was a native update refusal that requires one.
    bool reconnect = result.outcome == AccessModeTransactionOutcome::reconnectRequired;
    try {
        std::rethrow_exception(error);
    } catch (const PeerPolicyUpdateException& refused) {
        reconnect = reconnect || refused.requiresReconnect();
    } catch (const NativeVpnUpdateException& refused) {
        reconnect = reconnect || refused.requiresReconnect();
    } catch (...) {
    }
    return AwgAccessModeUpdateResult{.status = reconnect ? Status::reconnectRequired : Status::rolledBack,
                                     .error = error,
                                     .diagnostics = result.phaseTimings};
}

// Sends the peer policy through the retry helper, starting from currentConfigVersion and storing
// the version it reports back. The same counter numbers the native route updates, so both kinds of
// write draw from one sequence.
base::Future<std::int64_t> WireGuardUtil::_applyPeerPolicyUapi(std::string uapiText) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::shared_ptr<GrpcConfigUpdateClient> client = _engineConfigClient();
    // Holds the client itself and not `this`, but still checks the watch before each send, so no
    // further attempt goes out after the object is gone.
    PeerPolicySender send = [client, alive](std::int64_t version, GrpcConfigUpdateScope scope, std::string text) {
        throwIfGone(alive, kVpnSessionCancelledOperationId);
        return client->apply(version, scope, std::move(text));
    };
    std::function<void(std::int64_t)> storeVersion = [this, alive](std::int64_t version) {
        if (alive) currentConfigVersion = version;
    };
    base::Future<std::int64_t> writing =
        applyPeerPolicyUapiWithRetry(std::move(send), currentConfigVersion, std::move(storeVersion), std::move(uapiText));
    co_return co_await writing;
}

// Sends one route configuration to the platform with at most two passes. The second happens only
// for a version conflict; other errors are rethrown at once, and the last conflict is rethrown
// too.
base::Future<void> WireGuardUtil::_updateNativeRoutesWithRetry(NetConfig config, std::string phase,
                                                               std::string updateId) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const VpnSessionFence fence(accessModeSessionCurrent(_vpnSessionCounter));
    for (int pass = 1;; ++pass) {
        fence.check();
        // Raised before each attempt, so a retry does not reuse the refused number.
        const std::int64_t version = ++currentConfigVersion;
        const VpnOperationToken token = _operationTracker.begin("update");
        _logVpnOperation(token, "native_begin");
        const auto startedAt = _deps.vpn.clock.monotonicNow();
        std::exception_ptr failure;
        try {
            base::Future<void> updating =
                _vpnRuntime.updateVpn([fence] { fence.check(); }, config, version, token.operationId);
            co_await updating;
            throwIfGone(alive, token.operationId);
            // The platform call may succeed after the session has changed or a newer operation has
            // begun. Such a late success is not logged as applied but handled as a failure below.
            fence.check();
            _operationTracker.throwIfStale(token.operationId);
            _logVpnOperation(token, "terminal",
                             {.nativeExecutionMs = base::millisecondsSince(_deps.vpn.clock, startedAt),
                              .outcome = "applied"});
            _operationTracker.finish(token.operationId);
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        throwIfGone(alive, token.operationId);
        // Copied out of the handler so that the refusal's code and version can be used after it.
        // An error of another type leaves this empty and is rethrown.
        std::optional<NativeVpnUpdateException> refused;
        try {
            std::rethrow_exception(failure);
        } catch (const NativeVpnUpdateException& error) {
            refused = error;
        } catch (...) {
        }
        if (!refused) {
            _operationTracker.finish(token.operationId);
            std::rethrow_exception(failure);
        }
        // A stale session must not move the version counter or start another pass, and its own
        // error replaces the platform's.
        try {
            fence.check();
        } catch (...) {
            _operationTracker.finish(token.operationId);
            throw;
        }
        const bool conflict = isVersionConflictCode(refused->errorCode);
        _logVpnOperation(token, "terminal", {.outcome = conflict ? "version_conflict" : "failed", .error = failure});
        if (!conflict || pass > 1) {
            _operationTracker.finish(token.operationId);
            std::rethrow_exception(failure);
        }
        // Catch up with the plug-in's version, or, when it gave none, jump past
        // anything it can hold: the current time in milliseconds.
        const std::int64_t nowMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(_deps.vpn.clock.now().time_since_epoch()).count();
        const std::int64_t resync = refused->currentConfigVersion.value_or(nowMs);
        // Only moves forward. If version 8 was refused and the plug-in holds 12, the counter
        // becomes 12 and the retry sends 13; if it reports 5, the counter stays at 8 and the retry
        // sends 9.
        if (resync > currentConfigVersion) currentConfigVersion = resync;
        printAction("Access mode native version resync updateId=" + updateId + " phase=" + phase +
                    " requestVersion=" + std::to_string(version) + " nativeVersion=" +
                    (refused->currentConfigVersion ? std::to_string(*refused->currentConfigVersion) : "null") +
                    " retryVersion=" + std::to_string(currentConfigVersion + 1));
        // Closed here because the next pass opens an operation of its own.
        _operationTracker.finish(token.operationId);
    }
}

// Polls the running engine until its routing matches the expected configuration. False covers a
// mismatch up to the deadline, failed reads and a changed session alike, so callers must treat it
// as not proven and not as proven different.
base::Future<bool> WireGuardUtil::_verifyPolicyRuntimeConfig(NetConfig expected, int sessionCounter) {
    const base::LifetimeWatch alive = _lifetime.watch();
    base::Clock& clock = _deps.vpn.clock;
    const auto startedAt = clock.monotonicNow();
    auto holds = [this, alive, sessionCounter] { return alive && _vpnSessionCounter == sessionCounter && _userIntentUp; };
    auto remaining = [&clock, startedAt] {
        return kPolicyReadbackLimit - std::chrono::duration_cast<base::Duration>(clock.monotonicNow() - startedAt);
    };
    while (holds() && remaining() > base::Duration::zero()) {
        try {
            // The read is given the remaining time as its own limit, so one hanging call cannot
            // hold the update past the deadline.
            base::Future<std::optional<std::string>> reading =
                base::timeout(_vpnRuntime.getRuntimeConfiguration(), remaining(), clock);
            const std::optional<std::string> text = co_await reading;
            if (!holds()) co_return false;
            // The peers check stands first, so the text is dereferenced only after it passed.
            if (_validRuntimePeers(text) && P2PRouteValidationPlan::runtimeRoutingConfigMatches(*text, expected)) {
                co_return true;
            }
        } catch (...) {
            // A failed read is one more poll: the engine may answer the next one.
        }
        // Leaves before the pause when another read could not follow. A pause that starts just
        // before the deadline may run past it, and the loop condition then ends the polling.
        if (!holds() || remaining() <= base::Duration::zero()) co_return false;
        base::Future<void> pause = base::delay(kPolicyReadbackPoll, clock);
        co_await pause;
    }
    co_return false;
}

}  // namespace lumvale
