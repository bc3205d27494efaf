// The P2P configuration group of the tunnel runtime core: it carries out the
// direct-path controller's configuration commands (install a candidate,
// promote the routes, roll back to the cloud), each as a versioned write that
// is read back before it counts, and answers every known failure as a result
// code with what became of the engine's configuration.
#include "app/awg/core/cloud_data_plane_wait.h"
#include "app/awg/core/configured_path.h"
#include "app/awg/p2p/p2p_candidate_cleanup.h"
#include "app/awg/p2p/p2p_cloud_fallback.h"
#include "app/awg/p2p/p2p_route_validation_plan.h"
#include "app/awg/wireguard_util.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"
#include "engine/platform_exception.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <algorithm>

namespace lumvale {

namespace {

// The limits apply at different depths. kEngineAckLimit is handed to the client that waits for one
// write, kRuntimeReadLimit bounds one read of the running configuration, while
// kPromotionReadbackLimit and kRollbackVerificationLimit are given to whole verification waits.
// The lock limit covers the wait to enter, not the command that runs once inside.
constexpr base::Duration kConfigCommandLockLimit{5000};
constexpr base::Duration kEngineAckLimit{3000};
constexpr base::Duration kRuntimeReadLimit{2000};
constexpr base::Duration kPromotionReadbackLimit{2000};
constexpr base::Duration kRollbackVerificationLimit{10000};
// Carried by the exceptions that end a command whose owner is gone or whose session changed during
// a write. Those exits are thrown and do not become a result code.
constexpr char kConfigWriteCancelled[] = "config-write-cancelled";

std::string operationName(const P2PConfigCommand& command) {
    return std::string(p2pConfigOperationName(command.operation));
}

// Serves the install and the promotion only. The rollback and the cloud restore build their
// results by hand because they also set the cloudRollback flags, which this helper leaves at their
// defaults.
P2PConfigCommandResult success(const P2PConfigCommand& command, std::int64_t version, std::optional<std::string> endpoint,
                               P2PConfigDisposition disposition) {
    return P2PConfigCommandResult{.commandId = command.commandId,
                                  .success = true,
                                  .configVersion = version,
                                  .errorCode = "",
                                  .endpoint = std::move(endpoint),
                                  .disposition = disposition};
}

}  // namespace

// Builds a new client for each call and throws when part of the engine stream is missing.
// _applyP2PConfigUapi asks for it before it touches the version or the written flag, so a missing
// stream leaves both as they were. During a rollback step the throw is turned into a plain false.
std::shared_ptr<GrpcConfigUpdateClient> WireGuardUtil::_engineConfigClient() {
    const Dependencies::EngineStream& stream = _deps.engineStream;
    if (!stream.messages || !stream.send || !stream.requestIds) {
        throw TunnelStateError("No engine stream to write the configuration to");
    }
    return std::make_shared<GrpcConfigUpdateClient>(*stream.messages, stream.send, *stream.requestIds, kEngineAckLimit,
                                                    _deps.vpn.clock);
}

std::string WireGuardUtil::_p2PVpnSessionId(const std::optional<Connection>& connection) {
    return p2pVpnSessionId(connection);
}

// The disposition is read from state at the moment of the call, so a rollback has to finish before
// this runs. A rollback that took effect wins; otherwise a set _configurationWritten gives
// uncertain, even if this command itself wrote nothing and an earlier one did; only a clear flag
// gives notWritten. An empty error code becomes CONFIG_REJECTED, so a failure has a code to show.
P2PConfigCommandResult WireGuardUtil::_p2PConfigFailure(const P2PConfigCommand& command, const std::string& errorCode,
                                                        bool cloudRollbackApplied, bool cloudRollbackAttempted) const {
    const P2PConfigDisposition disposition = cloudRollbackApplied ? P2PConfigDisposition::rolledBack
                                             : _configurationWritten ? P2PConfigDisposition::uncertain
                                                                     : P2PConfigDisposition::notWritten;
    return P2PConfigCommandResult{.commandId = command.commandId,
                                  .success = false,
                                  .configVersion = currentConfigVersion,
                                  .errorCode = errorCode.empty() ? "CONFIG_REJECTED" : errorCode,
                                  .endpoint = std::nullopt,
                                  .cloudRollbackApplied = cloudRollbackApplied,
                                  .cloudRollbackAttempted = cloudRollbackAttempted,
                                  .disposition = disposition};
}

// Entry point for a command. A cloud restore goes to the recovery handler without taking the
// configuration lock here; the other operations run one at a time under that lock through
// _executeTrackedP2PConfigCommand. Failures it knows come back as results, while a vanished owner
// or a time-out inside the running command leaves as an exception.
base::Future<P2PConfigCommandResult> WireGuardUtil::_handleP2PConfigCommand(P2PConfigCommand command) {
    // Unlike _p2PConfigFailure this ignores _configurationWritten: it is used where the command
    // never got as far as the engine, so notWritten holds for this command whatever earlier ones
    // did.
    auto notWritten = [&command, this](const std::string& code) {
        return P2PConfigCommandResult{.commandId = command.commandId,
                                      .success = false,
                                      .configVersion = currentConfigVersion,
                                      .errorCode = code,
                                      .disposition = P2PConfigDisposition::notWritten};
    };
    if (!_userIntentUp || !_vpnStarted) co_return notWritten("USER_INTENT_DOWN");
    const base::LifetimeWatch alive = _lifetime.watch();
    // Taken before the wait for the lock, so that a session which starts while the command is
    // queued shows up as a different counter once the lock is held.
    const int epoch = _vpnSessionCounter;

    if (command.operation == P2PConfigOperation::restoreCloud) {
        // A cloud restore is a recovery of its own, not a step of a round.
        if (!_p2pRuntime->isConfigCommandCurrent(command) || !command.recoveryRequest) {
            co_return _p2PConfigFailure(command, "STALE_NEGOTIATION");
        }
        const P2PRecoveryResult recovered = co_await _handleP2PRecoveryRequest(*command.recoveryRequest);
        throwIfGone(alive, kConfigWriteCancelled);
        // A failed recovery is reported as uncertain because it may have stopped partway. On
        // success cloudRollbackApplied is true while cloudRollbackAttempted stays false, so the
        // two flags must not be read as one implying the other.
        co_return P2PConfigCommandResult{
            .commandId = command.commandId,
            .success = recovered.success,
            .configVersion = currentConfigVersion,
            .errorCode = recovered.errorCode,
            .cloudRollbackApplied = recovered.success,
            .cloudRollbackAttempted = false,
            .disposition = recovered.success ? P2PConfigDisposition::rolledBack : P2PConfigDisposition::uncertain};
    }

    // Shared between this coroutine and the callable handed to the lock, so both see the same
    // flag. It tells a time-out while queueing from a time-out thrown by the command after it got
    // in.
    auto entered = std::make_shared<bool>(false);
    // Captures the command by value and the flag by shared pointer, so the callable does not lean
    // on this coroutine's frame. The lifetime check has to precede the session check, because the
    // latter already reads a member.
    std::function<base::Future<P2PConfigCommandResult>()> locked = [this, alive, entered, epoch, command] {
        *entered = true;
        throwIfGone(alive, kConfigWriteCancelled);
        if (_vpnSessionCounter != epoch) {
            return base::Future<P2PConfigCommandResult>::value(_p2PConfigFailure(command, "STALE_NEGOTIATION"));
        }
        return _executeTrackedP2PConfigCommand(command);
    };
    try {
        // If the lock is not entered within the limit, the command did not run and
        // CONFIG_LOCK_TIMEOUT with notWritten is true. Once entered, a write may be under way, so
        // the same exception is passed on and not answered as notWritten.
        base::Future<P2PConfigCommandResult> running = _configurationLock.synchronized(locked, kConfigCommandLockLimit);
        co_return co_await running;
    } catch (const base::TimeoutException&) {
        // Only the wait to enter is answered here; a time-out of the command itself passes up.
        if (*entered) throw;
    }
    throwIfGone(alive, kConfigWriteCancelled);
    co_return notWritten("CONFIG_LOCK_TIMEOUT");
}

// Runs the command and remembers which versions it spanned. For example, an install that began at
// 7 and wrote once leaves began 7 and left 8, and a rollback of the same round that still carries
// 7 is then accepted. Failed commands that return a result are recorded too, since their writes
// also moved the version; a command that throws records nothing.
base::Future<P2PConfigCommandResult> WireGuardUtil::_executeTrackedP2PConfigCommand(P2PConfigCommand command) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Both values must be read before the command runs, as its writes raise currentConfigVersion
    // and a new session may change the counter while it is awaited.
    const std::int64_t began = currentConfigVersion;
    const int epoch = _vpnSessionCounter;
    const base::Future<P2PConfigCommandResult> executing = _executeP2PConfigCommand(command);
    const P2PConfigCommandResult result = co_await executing;
    // Only a command that passed the version check writes, so `began` is the version it carried or followed.
    if (alive && currentConfigVersion != began && _vpnSessionCounter == epoch) {
        _lastP2PCommandVersions = P2PCommandVersions{.vpnSession = epoch,
                                                     .sessionId = command.sessionId,
                                                     .negotiationGeneration = command.negotiationGeneration,
                                                     .began = began,
                                                     .left = currentConfigVersion};
    }
    co_return result;
}

// Lets a rollback through although its version is behind, as long as the gap was made by its own
// round. With began 7 and left 9, a rollback carrying 7, 8 or 9 passes while the current version
// is 9; if another writer has moved it to 10, or the rollback carries 6, it does not.
bool WireGuardUtil::_rollbackFollowsOwnCommand(const P2PConfigCommand& command) const {
    if (command.operation != P2PConfigOperation::rollbackCloud || !_lastP2PCommandVersions) return false;
    const P2PCommandVersions& last = *_lastP2PCommandVersions;
    // Any other writer since (a recovery, an access-mode change, a new session) moved the version past `left`.
    return last.vpnSession == _vpnSessionCounter && last.sessionId == command.sessionId &&
           last.negotiationGeneration == command.negotiationGeneration && last.left == currentConfigVersion &&
           command.configVersion >= last.began && command.configVersion <= last.left;
}

// Asks only about the VPN session, not about the negotiation. A round that has been superseded
// within the same session can therefore still be rolled back, whereas stillCurrent in
// _executeP2PConfigCommand also requires the negotiation to be current.
bool WireGuardUtil::_p2pSessionCancelled(const P2PConfigCommand& command, int epoch) const {
    return !_userIntentUp || !_vpnStarted || _vpnSessionCounter != epoch ||
           command.sessionId != _p2PVpnSessionId(_currentConnection);
}

// Wraps _rollbackP2PValidation so that callers get a plain yes or no. The attempted flag is raised
// only after the session check, which lets the result tell a rollback that was not tried from one
// that was tried and failed. The arguments are references, so the caller must await this while its
// own frame holds them.
base::Future<bool> WireGuardUtil::_p2pRollbackStep(const P2PConfigCommand& command, int epoch,
                                                   const P2PRouteValidationPlan& plan, const Connection& connection,
                                                   bool& attempted) {
    if (_p2pSessionCancelled(command, epoch)) co_return false;
    attempted = true;
    const base::LifetimeWatch alive = _lifetime.watch();
    try {
        // The await has to stay inside the try: returning the future unawaited would let its
        // exception bypass the handler. False is also returned when the owner is gone, which is
        // why callers check the lifetime before they use the answer.
        co_return co_await _rollbackP2PValidation(plan, connection);
    } catch (...) {
        if (alive) printAction("P2P rollback failed errorType=" + errorTypeName(std::current_exception()));
    }
    co_return false;
}

// Runs under the configuration lock in fixed stages: refuse by state and version, obtain the
// cloud-only baseline, build the plan, write, read back, then commit or publish. Members may have
// changed or gone after an await, so the lifetime is checked first and the session and round are
// tested again before work goes on. A failure after an accepted write goes through a rollback
// before it is answered.
base::Future<P2PConfigCommandResult> WireGuardUtil::_executeP2PConfigCommand(P2PConfigCommand command) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const int epoch = _vpnSessionCounter;
    const std::string operation = operationName(command);
    // The order matters: the lifetime comes first because the other two tests read members. The
    // command is captured by reference, so this may be used only while this coroutine's frame
    // exists.
    auto stillCurrent = [this, alive, &command, epoch] {
        return alive && !_p2pSessionCancelled(command, epoch) && _p2pRuntime->isConfigCommandCurrent(command);
    };

    if (!_userIntentUp || !_vpnStarted) co_return _p2PConfigFailure(command, "USER_INTENT_DOWN");
    if (command.operation == P2PConfigOperation::validateRoutes) {
        co_return _p2PConfigFailure(command, "VALIDATION_NOT_SUPPORTED");
    }
    if (!_p2pRuntime->isConfigCommandCurrent(command)) co_return _p2PConfigFailure(command, "STALE_NEGOTIATION");

    // The ledger's configuration is preferred and _currentConfig is the fallback when there is no
    // ledger. It serves only as the input for reading the baseline; what gets written comes from
    // the plan.
    std::optional<NetConfig> base = _runtimeConfigLedger ? std::optional<NetConfig>(_runtimeConfigLedger->config())
                                                         : _currentConfig;
    const std::optional<Connection> current = _currentConnection;
    if (!base || !current) co_return _p2PConfigFailure(command, "RUNTIME_SNAPSHOT_UNAVAILABLE");
    // A copy, so that the plan, the rollback and the commit all work with the connection the
    // command was checked against, even if _currentConnection changes during an await.
    const Connection connection = *current;
    // A missing target counts as empty, and only the connection's side is trimmed: a stored "host
    // " matches a command that says "host", but not the other way round.
    if (command.sessionId != _p2PVpnSessionId(connection) ||
        command.target != text_util::trimmed(connection.target.value_or(""))) {
        printAction("P2P v2 config decision=staleSession operation=" + operation +
                    " generation=" + std::to_string(command.negotiationGeneration));
        co_return _p2PConfigFailure(command, "STALE_NEGOTIATION");
    }
    // Versions must be equal, so a higher number is refused as well as a lower one. At current
    // version 8 an install carrying 7 is refused, while a rollback carrying 7 passes if its own
    // round moved the version from 7 to 8.
    if (command.configVersion != currentConfigVersion && !_rollbackFollowsOwnCommand(command)) {
        printAction("P2P v2 config decision=versionConflict operation=" + operation +
                    " expected=" + std::to_string(command.configVersion) +
                    " actual=" + std::to_string(currentConfigVersion));
        co_return _p2PConfigFailure(command, "STALE_CONFIG_VERSION");
    }
    // Undoing an unrouted candidate is done with a removal write, so a runtime that cannot remove
    // one is turned down before anything is installed.
    if (command.operation == P2PConfigOperation::installCandidate && !_p2pRuntime->supportsCandidateRemoval()) {
        co_return _p2PConfigFailure(command, "CAPABILITY_CANDIDATE_REMOVAL_REQUIRED");
    }

    // The route transaction: the cloud-only baseline of this session and round.
    std::optional<NetConfig> baseline;
    // An install reads the baseline even when a matching transaction exists, because the read also
    // shows whether a P2P peer is already present; if so there is no baseline and the install is
    // refused. A promotion reads it only when it has to open a transaction.
    bool baselineRead = false;
    if (command.operation == P2PConfigOperation::installCandidate) {
        baseline = co_await _readEffectiveP2PRouteBaseline(*base);
        baselineRead = true;
        throwIfGone(alive, kConfigWriteCancelled);
        if (!stillCurrent()) co_return _p2PConfigFailure(command, "NEGOTIATION_CANCELLED");
        if (!baseline) co_return _p2PConfigFailure(command, "CAPABILITY_RUNTIME_READBACK_UNAVAILABLE");
    }
    const bool opens = command.operation == P2PConfigOperation::installCandidate ||
                       command.operation == P2PConfigOperation::promoteRoutes;
    // The captured baseline is what a rollback returns to, so a rollback cannot open a transaction
    // itself: by then the runtime may already hold the candidate. It needs the one captured for
    // its own round.
    if (!_activeRouteTransaction || !_activeRouteTransaction->matches(command)) {
        if (!opens) co_return _p2PConfigFailure(command, "ROUTE_TRANSACTION_MISSING");
        if (!baselineRead) {
            baseline = co_await _readEffectiveP2PRouteBaseline(*base);
            throwIfGone(alive, kConfigWriteCancelled);
            if (!stillCurrent()) co_return _p2PConfigFailure(command, "NEGOTIATION_CANCELLED");
            if (!baseline) co_return _p2PConfigFailure(command, "CAPABILITY_RUNTIME_READBACK_UNAVAILABLE");
        }
    }
    std::optional<P2PRouteValidationPlan> planned;
    try {
        // The baseline is set whenever the capture runs: an install has read it above, and a
        // promotion without a matching transaction has read it in the block before. When the
        // transaction matches, its original snapshot is kept and a freshly read baseline does not
        // replace it.
        if (!_activeRouteTransaction || !_activeRouteTransaction->matches(command)) {
            _activeRouteTransaction = P2PRouteTransactionSnapshot::capture(command, connection, *baseline);
            printAction("P2P route transaction action=capture generation=" +
                        std::to_string(command.negotiationGeneration) + " cloudPeerCount=" +
                        std::to_string(_activeRouteTransaction->cloudOnlyConfig().peers.value_or(std::vector<Peers>{}).size()));
        }
        planned = _activeRouteTransaction->createPlan(command);
    } catch (...) {
        printAction("P2P v2 config decision=invalidPlan operation=" + operation +
                    " errorType=" + errorTypeName(std::current_exception()));
    }
    if (!planned) co_return _p2PConfigFailure(command, "INVALID_PLAN");
    const P2PRouteValidationPlan plan = *planned;
    bool rollbackAttempted = false;

    if (command.operation == P2PConfigOperation::rollbackCloud) {
        const bool rolledBack = co_await _p2pRollbackStep(command, epoch, plan, connection, rollbackAttempted);
        throwIfGone(alive, kConfigWriteCancelled);
        // The transaction is dropped only after a verified rollback. On failure it stays, so a
        // later rollback of the same round still finds its cloud-only configuration.
        if (!rolledBack) co_return _p2PConfigFailure(command, "ROLLBACK_UNVERIFIED", false, rollbackAttempted);
        _activeRouteTransaction.reset();
        _fastResumeCandidate.reset();
        co_return P2PConfigCommandResult{.commandId = command.commandId,
                                         .success = true,
                                         .configVersion = currentConfigVersion,
                                         .errorCode = "",
                                         .cloudRollbackApplied = true,
                                         .cloudRollbackAttempted = true,
                                         .disposition = P2PConfigDisposition::rolledBack};
    }

    // The write: the candidate without routes, or the routes moved to it.
    std::optional<std::string> resultEndpoint = command.candidateEndpoint;
    // The next value is the configuration the runtime should show after the write and is used for
    // readback, publishing and commit; text is what is actually sent, and scope says how the
    // engine is to take it. For an install or a route switch the text covers only part of next.
    NetConfig next;
    std::string text;
    GrpcConfigUpdateScope scope = GrpcConfigUpdateScope::full;
    if (command.operation == P2PConfigOperation::installCandidate) {
        Peers candidate = plan.candidatePeer;
        // Without allowed IPs WireGuard routes no traffic to the candidate, so the cloud peer
        // keeps carrying it until the routes are promoted.
        candidate.allowedIps.reset();
        next = plan.cloudOnlyConfig.deepCopy();
        // Taking front() requires the plan to hold at least one cloud peer. The candidate goes
        // after it, still without routes.
        next.peers = std::vector<Peers>{plan.cloudOnlyConfig.peers->front(), candidate};
        text = P2PRouteValidationPlan::buildCandidateUapi(candidate);
        scope = GrpcConfigUpdateScope::p2pCandidate;
    } else if (command.operation == P2PConfigOperation::promoteRoutes) {
        next = plan.switchedConfig.deepCopy();
        std::optional<std::string> endpoint;
        try {
            // The endpoint is taken from the running engine and not from the command, since
            // WireGuard can move a peer's endpoint to where its latest authenticated packet came
            // from. Writing an older one would point the peer away from the path in use.
            base::Future<std::optional<std::string>> read =
                base::timeout(_vpnRuntime.getRuntimeConfiguration(), kRuntimeReadLimit, _deps.vpn.clock);
            const std::optional<std::string> runtime = co_await read;
            endpoint = p2pRuntimeEndpoint(runtime, command.serverKey);
        } catch (...) {
            if (alive) printAction("P2P promotion endpoint read failed errorType=" + errorTypeName(std::current_exception()));
        }
        throwIfGone(alive, kConfigWriteCancelled);
        // This command has written nothing yet, but the candidate of an earlier install may still
        // be in the engine, so the failure is rolled back and not merely reported.
        if (!stillCurrent() || !endpoint) {
            const bool applied = co_await _p2pRollbackStep(command, epoch, plan, connection, rollbackAttempted);
            throwIfGone(alive, kConfigWriteCancelled);
            co_return _p2PConfigFailure(command, "PROMOTION_ENDPOINT_UNAVAILABLE", applied, rollbackAttempted);
        }
        resultEndpoint = endpoint;
        setP2PEndpoint(next, *endpoint);
        // With atomic support only the route switch is sent, under its own scope. Otherwise the
        // whole configuration is rewritten under the full scope, and supportsP2PV2 is passed on to
        // shape that text.
        if (command.supportsAtomicRouteSwitch) {
            text = P2PRouteValidationPlan::buildRouteSwitchUapi(next);
            scope = GrpcConfigUpdateScope::p2pRouteSwitch;
        } else {
            text = P2PRouteValidationPlan::buildFullUapi(next, command.supportsP2PV2);
            scope = GrpcConfigUpdateScope::full;
        }
    } else if (command.operation == P2PConfigOperation::restoreCloud) {
        co_return _p2PConfigFailure(command, "INVALID_CONFIG_OPERATION");
    } else {
        // The operations validateRoutes and rollbackCloud have returned further up, so only an
        // operation that no branch knows could arrive here.
        throw TunnelStateError("Rollback is handled before candidate writes.");
    }

    printAction("P2P v2 config action=" + operation + " generation=" + std::to_string(command.negotiationGeneration) +
                " scope=" + std::string(grpcConfigUpdateScopeName(scope)) +
                " peerCount=" + std::to_string(next.peers->size()) +
                " configVersion=" + std::to_string(currentConfigVersion));
    const GrpcConfigUpdateResult written = co_await _applyP2PConfigUapi(scope, text);
    throwIfGone(alive, kConfigWriteCancelled);
    if (!written.success) {
        bool applied = false;
        // A write refused without effect leaves the engine as it was, so there is nothing of this
        // command to undo. Any other failure, such as one where the outcome is unclear, may have
        // changed the engine and is rolled back.
        if (!written.rejectedWithoutWrite()) {
            applied = co_await _p2pRollbackStep(command, epoch, plan, connection, rollbackAttempted);
            throwIfGone(alive, kConfigWriteCancelled);
        }
        printAction("P2P v2 config action=" + operation + " ack=failed errorCode=" + written.errorCode +
                    " rollbackApplied=" + text_util::boolText(applied) +
                    " configVersion=" + std::to_string(currentConfigVersion));
        co_return _p2PConfigFailure(command, written.errorCode, applied, rollbackAttempted);
    }

    // Every later failure rolls back to the cloud-only routing first.
    auto rolledBackFailure = [&](const std::string& code) -> base::Future<P2PConfigCommandResult> {
        // The inner lambda captures nothing and takes all it needs as parameters, because a
        // coroutine's captures live in the lambda object, which may be gone before the coroutine
        // ends. Its references point into the enclosing frame, which stays alive as each caller
        // awaits the result at once.
        return [](WireGuardUtil* self, base::LifetimeWatch watch, const P2PConfigCommand& cmd, int sessionEpoch,
                  const P2PRouteValidationPlan& routes, const Connection& target, bool& attempted,
                  std::string errorCode) -> base::Future<P2PConfigCommandResult> {
            const bool applied = co_await self->_p2pRollbackStep(cmd, sessionEpoch, routes, target, attempted);
            throwIfGone(watch, kConfigWriteCancelled);
            co_return self->_p2PConfigFailure(cmd, errorCode, applied, attempted);
        }(this, alive, command, epoch, plan, connection, rollbackAttempted, code);
    };
    if (!stillCurrent()) co_return co_await rolledBackFailure("NEGOTIATION_CANCELLED");

    const std::function<bool()> readbackCancelled = [stillCurrent] { return !stillCurrent(); };
    const std::function<base::Future<std::optional<std::string>>()> readRuntime = [this, alive] {
        throwIfGone(alive, kConfigWriteCancelled);
        return _vpnRuntime.getRuntimeConfiguration();
    };
    bool probed = false;
    if (command.operation == P2PConfigOperation::installCandidate) {
        // Only next takes the endpoint seen in the readback here; the install's result keeps the
        // endpoint the command carried. The promotion's sink below updates both.
        const std::function<void(const std::string&)> sink = [&next](const std::string& endpoint) {
            setP2PEndpoint(next, endpoint);
        };
        const bool seen = co_await waitForP2PPromotionReadback(next, readbackCancelled, readRuntime, sink,
                                                               _deps.vpn.clock, kPromotionReadbackLimit);
        throwIfGone(alive, kConfigWriteCancelled);
        if (!seen) co_return co_await rolledBackFailure("CANDIDATE_RUNTIME_MISMATCH");
        // Published but not committed: _currentConfig is untouched and _configurationWritten is
        // left set by the write. A failure reported before a promotion or rollback commits
        // therefore reads as uncertain.
        _publishVerifiedConfiguredPath(next);
    } else {
        const std::function<void(const std::string&)> sink = [&next, &resultEndpoint](const std::string& endpoint) {
            resultEndpoint = endpoint;
            setP2PEndpoint(next, endpoint);
        };
        const bool seen = co_await waitForP2PPromotionReadback(plan.switchedConfig, readbackCancelled, readRuntime, sink,
                                                               _deps.vpn.clock, kPromotionReadbackLimit);
        throwIfGone(alive, kConfigWriteCancelled);
        if (!seen) co_return co_await rolledBackFailure("PROMOTION_RUNTIME_MISMATCH");
        // The probe decides the outcome only when validation was asked for without local success.
        // With local success it runs after the commit and is merely logged; without a request for
        // validation there is no probe.
        if (command.dataPlaneValidation && !command.localSuccess) {
            printAction("P2P config action=validateDataPlane phase=begin evidence=peerStatus configVersion=" +
                        std::to_string(currentConfigVersion));
            probed = co_await _probeTunnelTargetConsecutively(connection);
            throwIfGone(alive, kConfigWriteCancelled);
            // Probing takes time, so a successful probe is not enough: the session and round must
            // still be current. The rollback is called directly here because its outcome goes into
            // the log line before the failure is built.
            if (!probed || !stillCurrent()) {
                bool applied = co_await _p2pRollbackStep(command, epoch, plan, connection, rollbackAttempted);
                throwIfGone(alive, kConfigWriteCancelled);
                printAction("P2P config action=validateDataPlane outcome=failed probe=" + text_util::boolText(probed) +
                            " rollbackApplied=" + text_util::boolText(applied) +
                            " configVersion=" + std::to_string(currentConfigVersion));
                co_return _p2PConfigFailure(command, "PROMOTION_DATA_PLANE_UNAVAILABLE", applied, rollbackAttempted);
            }
            printAction("P2P config action=validateDataPlane outcome=success configVersion=" +
                        std::to_string(currentConfigVersion));
        }
    }
    // Last check before the commit, with no await between the two. An install that has become
    // stale is rolled back here as well, although its path was already published.
    if (!stillCurrent()) co_return co_await rolledBackFailure("STALE_NEGOTIATION");

    const bool probeAsked = command.dataPlaneValidation && !command.localSuccess;
    if (command.operation == P2PConfigOperation::promoteRoutes) {
        _commitP2PRuntimeConfig(next, connection);
        if (command.dataPlaneValidation && command.localSuccess) {
            // The handshake is already authenticated: the probe only informs the log.
            base::spawn([](WireGuardUtil* self, base::LifetimeWatch watch, Connection target, std::string requestId,
                           std::int64_t version) -> base::Future<void> {
                bool reachable = false;
                try {
                    reachable = co_await self->_probeTunnelTargetConsecutively(target);
                } catch (...) {
                    if (watch) {
                        self->printAction(
                            "P2P config action=validateDataPlane outcome=diagnostic evidence=authenticatedHandshake "
                            "probe=false requestId=" + requestId + " errorType=" +
                            errorTypeName(std::current_exception()) + " configVersion=" + std::to_string(version));
                    }
                    co_return;
                }
                if (!watch) co_return;
                self->printAction(
                    "P2P config action=validateDataPlane outcome=diagnostic "
                    "evidence=authenticatedHandshake probe=" +
                    text_util::boolText(reachable) + " requestId=" + requestId +
                    " configVersion=" + std::to_string(version));
            }(this, alive, connection, command.commandId, currentConfigVersion));
        }
    }
    printAction("P2P config action=" + operation + " ack=success probeResult=" +
                (probeAsked ? "success" : "notRequired") + " configVersion=" + std::to_string(currentConfigVersion));
    // An install ends as applied because the candidate is present but carries no routes yet; a
    // promotion ends as verified after its readback.
    co_return success(command, currentConfigVersion, resultEndpoint,
                      command.operation == P2PConfigOperation::installCandidate ? P2PConfigDisposition::applied
                                                                                 : P2PConfigDisposition::verified);
}

// Sends one write under the next version and keeps currentConfigVersion in step with the engine,
// also when the write fails. From 7 it sends 8; if the engine answers that the version is stale
// and reports 12, the counter becomes 12 and a single retry sends 13. A second stale answer is
// returned to the caller.
base::Future<GrpcConfigUpdateResult> WireGuardUtil::_applyP2PConfigUapi(GrpcConfigUpdateScope scope,
                                                                        std::string uapiText) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::shared_ptr<GrpcConfigUpdateClient> client = _engineConfigClient();
    for (int attempt = 1;; ++attempt) {
        // The version is read and raised around this one wait only.
        const std::int64_t base = currentConfigVersion;
        const bool previouslyWritten = _configurationWritten;
        const int epoch = _vpnSessionCounter;
        // Raised before the wait, so that a time-out or exception leaves it set and the outcome
        // counts as uncertain. It is put back only when the engine refused the write without
        // applying it.
        _configurationWritten = true;
        const GrpcConfigUpdateResult result = co_await client->apply(base + 1, scope, uapiText);
        throwIfGone(alive, kConfigWriteCancelled);
        // An answer that arrives after the session changed must not move the version or the flag,
        // which by now belong to another session. Hence the throw comes before both updates.
        if (_vpnSessionCounter != epoch || !_userIntentUp) throw StaleVpnOperationException(kConfigWriteCancelled);
        // Only a write the engine provably refused leaves its configuration as it was.
        if (result.rejectedWithoutWrite()) _configurationWritten = previouslyWritten;
        const std::int64_t reported = result.currentConfigVersion.value_or(0);
        currentConfigVersion = std::max<std::int64_t>(base + 1, reported);
        if (result.success) co_return result;
        // Retried only on the first pass and only if the engine reported a version at least as
        // high as the one just tried. After sending 8, a report of 8 leads to a retry with 9,
        // while a report of 5 or none ends the loop.
        const bool staleVersion = text_util::asciiUpper(result.errorCode) == "STALE_CONFIG_VERSION" &&
                                  result.currentConfigVersion && attempt == 1 && reported >= currentConfigVersion;
        if (!staleVersion) co_return result;
        currentConfigVersion = std::max<std::int64_t>(currentConfigVersion, reported);
    }
}

// Makes a verified configuration the session's own, so it is called after a readback or data-plane
// check and not straight after a write. Clearing the written flag lets later refusals say
// notWritten again. _currentConfig is replaced first, because the ledger, the P2P runtime and the
// published path are all fed from it.
void WireGuardUtil::_commitP2PRuntimeConfig(const NetConfig& config, const Connection& connection) {
    _configurationWritten = false;
    // Without a direct peer there is no direct route left to resume.
    if (!configuredP2pPeerPresent(config)) _fastResumeCandidate.reset();
    _currentConfig = config.deepCopy();
    if (_runtimeConfigLedger) _runtimeConfigLedger->recordDynamicConfig(*_currentConfig);
    _p2pRuntime->updateSession(AccessModeUtil::storedName(_accessMode), _currentConfig, connection);
    _publishVerifiedConfiguredPath(*_currentConfig);
}

// Gives no value on a time-out, a failed read, a runtime that cannot be matched to the
// configuration, or one that already has a P2P peer; the caller cannot tell these apart. No member
// is read after the await, so no lifetime watch is needed.
base::Future<std::optional<NetConfig>> WireGuardUtil::readP2PCloudBaseline(NetConfig config) {
    try {
        base::Future<std::optional<std::string>> read =
            base::timeout(_vpnRuntime.getRuntimeConfiguration(), kRuntimeReadLimit, _deps.vpn.clock);
        const std::optional<std::string> text = co_await read;
        const std::optional<P2PAdoptionBaseline> adoption = resolveP2PAdoptionBaseline(config, text);
        if (!adoption || adoption->p2pPeerPresent()) co_return std::nullopt;
        co_return adoption->cloudConfig();
    } catch (...) {
    }
    co_return std::nullopt;
}

// Adds logging and path publishing to readP2PCloudBaseline. The path is published only if the
// session is unchanged, but the baseline is returned either way, so the caller has to repeat its
// own check that the command is current.
base::Future<std::optional<NetConfig>> WireGuardUtil::_readEffectiveP2PRouteBaseline(NetConfig config) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const int epoch = _vpnSessionCounter;
    const std::optional<NetConfig> baseline = co_await readP2PCloudBaseline(std::move(config));
    if (!alive) co_return std::nullopt;
    printAction("P2P route baseline available=" + text_util::boolText(baseline.has_value()) + " source=nativeRuntime");
    if (baseline && _vpnSessionCounter == epoch && _userIntentUp) _publishVerifiedConfiguredPath(*baseline);
    co_return baseline;
}

// Tries the smaller step first: if the candidate never received routes, removing it leaves the
// cloud peer undisturbed and the cloud-only configuration is committed. If the routes have moved,
// the whole configuration is rewritten and then verified. An unverified cleanup ends in false
// without the full rewrite.
base::Future<bool> WireGuardUtil::_rollbackP2PValidation(P2PRouteValidationPlan plan, Connection connection) {
    if (!_userIntentUp || !_vpnStarted) co_return false;
    const base::LifetimeWatch alive = _lifetime.watch();
    const NetConfig cloudOnly = plan.cloudOnlyConfig.deepCopy();
    const int epoch = _vpnSessionCounter;
    auto sessionHolds = [this, alive, epoch] { return alive && _userIntentUp && _vpnStarted && _vpnSessionCounter == epoch; };
    const std::function<bool()> cancelled = [sessionHolds] { return !sessionHolds(); };
    const std::function<base::Future<std::optional<std::string>>()> read = [this, alive] {
        throwIfGone(alive, kConfigWriteCancelled);
        return _vpnRuntime.getRuntimeConfiguration();
    };
    // The removal goes through _applyP2PConfigUapi like other writes, so it uses up a version too:
    // a rollback that starts at 8 leaves the counter at 9 or higher.
    const std::function<base::Future<GrpcConfigUpdateResult>(std::string)> removal = [this, alive](std::string text) {
        throwIfGone(alive, kConfigWriteCancelled);
        return _applyP2PConfigUapi(GrpcConfigUpdateScope::p2pCandidateRemoval, std::move(text));
    };
    const P2PCandidateCleanupResult cleaned =
        co_await cleanupUnroutedP2PCandidate(cancelled, plan, read, removal, _deps.vpn.clock);
    if (!sessionHolds() || cleaned == P2PCandidateCleanupResult::unverified) co_return false;
    if (cleaned == P2PCandidateCleanupResult::preservedCloud) {
        _commitP2PRuntimeConfig(cloudOnly, connection);
        printAction("P2P config action=removeCandidate verified=true cloudPeerPreserved=true probeResult=notAttempted "
                    "configVersion=" + std::to_string(currentConfigVersion));
        co_return true;
    }
    // The routes already moved: only a full rewrite brings the cloud routing back.
    const UtcMillis fallbackTime = utcNow();
    // The fallback time was taken before this write, so it is earlier than whatever the write
    // brings about. A failed acknowledgement does not end the rollback; the check that follows
    // decides by the state of the tunnel.
    const GrpcConfigUpdateResult written =
        co_await _applyP2PConfigUapi(GrpcConfigUpdateScope::full, P2PRouteValidationPlan::buildFullUapi(cloudOnly));
    throwIfGone(alive, kConfigWriteCancelled);
    co_return co_await _verifyCloudRollbackAfterApply(cloudOnly, connection, written.success, written.errorCode, epoch,
                                                      fallbackTime);
}

// The write's success and error code are used only for the log here. The rollback counts once the
// data plane is ready and no native route rollback is pending, and only then is the cloud
// configuration committed.
base::Future<bool> WireGuardUtil::_verifyCloudRollbackAfterApply(NetConfig config, Connection connection,
                                                                 bool writeSucceeded, std::string writeErrorCode,
                                                                 int epoch, UtcMillis fallbackTime) {
    const base::LifetimeWatch alive = _lifetime.watch();
    bool verified = false;
    bool runtimeMatches = false;
    bool probe = false;
    try {
        const P2PFallbackCommand fallback = P2PFallbackCommand::fromEffectiveCloudConfig(config);
        base::Future<P2PCloudDataPlaneResult> waiting =
            _waitForCloudDataPlane(fallback, connection, epoch, fallbackTime, kRollbackVerificationLimit, true);
        const P2PCloudDataPlaneResult result = co_await waiting;
        throwIfGone(alive, kConfigWriteCancelled);
        verified = result.ready && !_nativeRouteRollbackPending;
        runtimeMatches = result.runtimeMatches;
        probe = result.probeSucceeded;
        if (verified && _vpnSessionCounter == epoch) _commitP2PRuntimeConfig(config, connection);
    } catch (...) {
        // With the owner gone the handler may not log through it, so the exception passes on.
        // Otherwise a failed or timed-out check simply means the rollback is unverified.
        if (!alive) throw;
        printAction("P2P v2 config action=rollbackCloud verification=failed errorType=" +
                    errorTypeName(std::current_exception()));
        verified = false;
    }
    printAction("P2P v2 config action=rollbackCloud ack=" + std::string(writeSucceeded ? "success" : "failed") +
                " runtimeMatches=" + text_util::boolText(runtimeMatches) +
                " probeResult=" + text_util::boolText(probe) + " verified=" + text_util::boolText(verified) +
                " errorCode=" + (writeErrorCode.empty() ? std::string("none") : writeErrorCode) +
                " configVersion=" + std::to_string(currentConfigVersion));
    // The session and the user's intent are tested again, because a verified data plane says
    // nothing about whether this is still the session the rollback was started for.
    co_return verified && _vpnSessionCounter == epoch && _userIntentUp;
}

// Gives no value for a failed query as well as for an unusable port. A malformed reply is not
// returned early but falls through to the range check, so it is logged as an invalid port, while
// the other failures log their own cause.
base::Future<std::optional<int>> WireGuardUtil::_readRuntimeListenPortForP2P() {
    const base::LifetimeWatch alive = _lifetime.watch();
    std::optional<int> port;
    try {
        port = co_await _vpnRuntime.getRuntimeListenPort();
    } catch (const TunnelFormatError&) {
        port.reset();  // the reply held something other than a port: the same as a port out of range
    } catch (const engine::PlatformException& error) {
        if (alive) printAction("P2P runtime listen port query failed platform=windows errorCode=" + error.code());
        co_return std::nullopt;
    } catch (...) {
        if (alive) {
            printAction("P2P runtime listen port query failed platform=windows errorType=" +
                        errorTypeName(std::current_exception()));
        }
        co_return std::nullopt;
    }
    // Zero is refused along with negative numbers: 51820 is returned, whereas 0 and 70000 give no
    // value.
    if (port && *port >= 1 && *port <= 65535) co_return port;
    if (alive) printAction("P2P runtime listen port unavailable platform=windows errorCode=invalid_port");
    co_return std::nullopt;
}

}  // namespace lumvale
