/*
 * Runs the P2P side of a tunnel session as a state machine: relay over the cloud peer, timed
 * negotiation rounds, an active direct peer, and recovery to the cloud peer. A timer starts a
 * round; success activates the peer, while failure schedules another attempt or asks the owner to
 * restore the cloud configuration. Engine messages feed cloud health, the running round or the
 * watch over the active peer. The generation changes with each round or cancellation and the epoch
 * with each stop, so that work resuming late can see it is stale. updateSession must precede
 * start.
 */
#include "app/awg/p2p/p2p_runtime.h"

#include "app/awg/p2p/error_type_name.h"
#include "app/awg/p2p/grpc/local_grpc_server.h"
#include "app/awg/p2p/p2p_endpoint.h"
#include "app/awg/p2p/p2p_errors.h"
#include "app/awg/p2p/p2p_peer_removal.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"
#include "base/async/elapsed.h"
#include "base/async/until_stopped.h"

#include <QDateTime>

#include <algorithm>
#include <stdexcept>

namespace lumvale {

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr char kListenPortUnavailable[] = "runtimeListenPortUnavailable";

template <class T>
std::string numberOrNone(const std::optional<T>& value) {
    return value ? std::to_string(*value) : std::string("none");
}

// Local date and time, ISO 8601 with milliseconds and no offset.
std::string localIso8601(base::Clock::WallTime time) {
    const auto ms = std::chrono::duration_cast<milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")).toStdString();
}

// States 4 and 8 count as completed, 5 and 6 as failed. An event in another state is neither, and
// the cloud and active-peer paths take no health decision from it.
bool handshakeCompleted(const PeerStateMessage& event) { return event.state == 4 || event.state == 8; }
bool handshakeFailed(const PeerStateMessage& event) { return event.state == 5 || event.state == 6; }

// The controller's own deadline over a round's attempt.
class RoundDeadline : public std::runtime_error {
public:
    RoundDeadline() : std::runtime_error("roundDeadline") {}
};

}  // namespace

const std::vector<base::Duration> P2PRuntime::kRetryDelays{seconds(5), seconds(10), seconds(20), seconds(40),
                                                           seconds(80)};
// Three pauses between reads make four reads in all, with at most 1.7 seconds spent waiting.
const std::vector<base::Duration> P2PRuntime::kListenPortReadDelays{milliseconds(200), milliseconds(500),
                                                                    milliseconds(1000)};

P2PRuntime::P2PRuntime(Callbacks callbacks, Services services, std::vector<base::Duration> retryDelays,
                       RoundFactory makeRound)
    : _callbacks(std::move(callbacks)),
      _services(std::move(services)),
      _retryDelays(std::move(retryDelays)),
      _makeRound(std::move(makeRound)) {
    // Other methods use front() and size() - 1 on this list without checking, so an empty one is
    // refused here.
    if (_retryDelays.empty()) throw std::invalid_argument("retryDelays is empty");
}

P2PRuntime::~P2PRuntime() {
    // The timer's callback holds a bare this pointer, so it must not fire once the object is gone.
    _retryTimer.cancel();
    // The round's worker ends with it.
    if (_round) _round->cancel();
}

// ---- Session data and states ----

void P2PRuntime::updateSession(const std::string& accessModeName, const std::optional<NetConfig>& config,
                               const std::optional<Connection>& connection) {
    const std::string id = p2pVpnSessionId(connection);
    // Everything of the old session is stopped while its id is still stored. This also clears
    // _enabled, so a new session needs its own start().
    if (id != _sessionId) stopScheduling("sessionReplaced");
    _sessionId = id;
    _config = config ? std::optional<NetConfig>(config->deepCopy()) : std::nullopt;
    _connection = connection;
    _accessModeName = accessModeName;

    std::vector<Peers> cloudPeers;
    if (_config && _config->peers) {
        std::copy_if(_config->peers->begin(), _config->peers->end(), std::back_inserter(cloudPeers),
                     [](const Peers& peer) { return !peer.isP2p; });
    }
    // The cloud peer's identity is known only when there is exactly one. Otherwise both fields are
    // cleared, and _isCloudPeer answers false for each event instead of picking one of several
    // peers.
    if (cloudPeers.size() == 1) {
        _cloudKey = cloudPeers.front().publicKey;
        _cloudEndpoint = normalizeP2PEndpoint(cloudPeers.front().endPoint);
    } else {
        _cloudKey.reset();
        _cloudEndpoint.reset();
    }
}

base::Future<int> P2PRuntime::prepare(std::optional<int> requestedPort) {
    return _services.grpcServer.startGrpcServer(
        [this, alive = _lifetime.watch()](const ChatMessage& message) {
            if (alive) routeGrpcMessage(message);
        },
        requestedPort);
}

base::Future<bool> P2PRuntime::start() {
    // A false result means that no attempt is running or planned: either the session data is
    // missing, or the cloud data plane has to be ready first.
    if (!_connection || !_config) return base::Future<bool>::value(false);
    _enabled = true;
    if (_state == P2PControllerState::negotiating || _state == P2PControllerState::p2pActive) {
        return base::Future<bool>::value(true);
    }
    if (_cloudReady && _state != P2PControllerState::recovering) {
        // A pending attempt is kept and at most brought forward, so repeated starts do not push it
        // back.
        if (_retryTimer.isActive()) {
            hintRetry("explicitP2PStart", false);
        } else {
            _state = P2PControllerState::relay;
            _schedule(base::Duration(0), "start");
        }
        return base::Future<bool>::value(true);
    }
    // The controller waits here without a timer. start() does not leave this state;
    // scheduleRetryAfterCloudRecovery or a fast resume does.
    _state = P2PControllerState::recovering;
    return base::Future<bool>::value(false);
}

void P2PRuntime::hintRetry(const std::string& reason, bool immediate) {
    if (!_enabled || _state != P2PControllerState::relay) return;
    const base::Duration delay = immediate ? base::Duration(0) : _retryDelays.front();
    // A hint can bring an attempt forward but never delay it. With a first delay of 5 seconds, an
    // attempt due in 40 seconds moves to 5, and one due in 3 seconds stays.
    if (_retryTimer.isActive() && _nextAttemptAt && *_nextAttemptAt <= _services.clock.now() + delay) return;
    _schedule(delay, reason);
}

base::Future<bool> P2PRuntime::scheduleRetryAfterCloudRecovery(bool immediate) {
    if (!_enabled || !_cloudReady || _state == P2PControllerState::stopped ||
        _state == P2PControllerState::p2pActive) {
        return base::Future<bool>::value(false);
    }
    // Must come before _schedule: it raises the generation that the new timer captures, and it
    // would cancel that timer if it ran afterwards.
    _cancelRound();
    _state = P2PControllerState::relay;
    _retryIndex = 0;
    // Without an identity a fast resume to the former peer is no longer possible; a new round has
    // to find the peer again.
    _identity.reset();
    _publishActive(false);
    _schedule(immediate ? base::Duration(0) : _retryDelays.front(), "cloudRecovered");
    return base::Future<bool>::value(true);
}

void P2PRuntime::_schedule(base::Duration delay, const std::string& reason) {
    if (!_enabled || !_cloudReady || _state != P2PControllerState::relay) return;
    _retryTimer.cancel();
    _nextAttemptAt = _services.clock.now() + delay;
    // The timer remembers the generation it was set in. A cancellation or a new round raises the
    // number, so a callback left over from before does nothing.
    const int generation = _generation;
    _log("P2P controller state=relay action=schedule reason=" + reason + " generation=" + std::to_string(generation) +
         " delayMs=" + std::to_string(delay.count()) + " nextAttemptAt=" + localIso8601(*_nextAttemptAt));
    _retryTimer = _services.clock.oneShot(delay, [this, generation] {
        _nextAttemptAt.reset();
        if (_enabled && _generation == generation && _cloudReady && _state == P2PControllerState::relay) {
            base::spawn(_runRound());
        }
    });
}

void P2PRuntime::stopScheduling(const std::string& reason) {
    // Raised on each stop, even when already stopped. Recoveries suspended in an await compare it
    // to learn that they are outdated, and prepareDisconnect counts on the exact step of one.
    ++_epoch;
    _enabled = false;
    _cancelRound();
    _state = P2PControllerState::stopped;
    _identity.reset();
    _activeSessionId.reset();
    _lastSequence.reset();
    _recentFailureTimes.clear();
    _retryIndex = 0;
    _publishActive(false);
    _log("P2P controller state=stopped reason=" + reason + " generation=" + std::to_string(_generation));
    _startFlush();
}

void P2PRuntime::_cancelRound() {
    // Raised before the round is cancelled, so whatever the cancellation sets off already finds
    // the round outdated.
    ++_generation;
    _retryTimer.cancel();
    _nextAttemptAt.reset();
    if (_round) {
        _round->cancel();
        _round.reset();
    }
    // The platform proxy is inert here (no protected datagram relay): nothing to close.
    _callbacks.onControlChannelChanged(false, _accessModeName);
}

base::Future<void> P2PRuntime::pauseForConfigUpdate() {
    // Does nothing while disabled, so a stopped controller is not moved to recovering. The
    // identity is kept, which lets resumeActiveAfterNetworkValidation return to the same peer
    // after the pause.
    if (_enabled) {
        _cancelRound();
        _state = P2PControllerState::recovering;
        _publishActive(false);
    }
    return base::completed();
}

void P2PRuntime::setCloudDataPlaneReady(bool ready) {
    // Becoming ready schedules nothing by itself; an attempt comes from start or
    // scheduleRetryAfterCloudRecovery. Losing readiness cancels a running round.
    _cloudReady = ready;
    if (!ready && _enabled) base::spawn(pauseForConfigUpdate());
}

bool P2PRuntime::isConfigCommandCurrent(const P2PConfigCommand& command) const {
    // A cloud restore is also accepted while recovering, because _requestRecovery enters that
    // state before it sends its command. The command carries the generation as raised by the
    // cancellation, so the comparison below still holds.
    const bool stateAllows = _state == P2PControllerState::negotiating ||
                             (command.operation == P2PConfigOperation::restoreCloud &&
                              _state == P2PControllerState::recovering);
    return _enabled && stateAllows && command.sessionId == _sessionId &&
           command.negotiationGeneration == _generation;
}

void P2PRuntime::beginDiagnosticSession(const std::string& vpnSessionHash) {
    if (vpnSessionHash == _diagnosticSessionHash) return;
    _diagnosticSessionHash = vpnSessionHash;
    // Attempts are numbered per diagnostic session while the generation keeps counting, which is
    // why log lines carry both.
    _attemptCounter = 0;
}

void P2PRuntime::_publishActive(bool active) {
    if (active == _publishedActive) return;
    // Stored before the callback, so a call back into this object sees the new value and does not
    // publish it twice.
    _publishedActive = active;
    _callbacks.onActiveChanged(active);
}

void P2PRuntime::_startFlush() const {
    if (!_services.flushLog) return;
    // The future is a parameter and not a capture: parameters are kept in the coroutine's frame,
    // whereas captures would vanish with the temporary lambda at the first suspension. A failed
    // flush is ignored.
    base::spawn([](base::Future<void> flushing) -> base::Future<void> {
        try {
            co_await flushing;
        } catch (...) {
        }
    }(_services.flushLog()));
}

// ---- Rounds ----

base::Future<void> P2PRuntime::_runRound() {
    const base::LifetimeWatch alive = _lifetime.watch();
    _state = P2PControllerState::negotiating;
    auto run = std::make_shared<RoundRun>();
    // The round gets a number of its own, which makes results and callbacks of earlier rounds
    // stale.
    run->generation = ++_generation;
    const int generation = run->generation;
    const base::Clock::MonotonicTime startedAt = _services.clock.monotonicNow();
    run->roundId = p2pDiagnosticHash(_sessionId) + "-" + std::to_string(generation);
    const int attempt = ++_attemptCounter;
    run->suffix = "vpnSessionHash=" + _diagnosticSessionHash + " p2pAttempt=" + std::to_string(attempt) +
                  " negotiationGeneration=" + std::to_string(generation);

    // The deadline starts before the round exists: the listen-port reads come first.
    base::Completer<void> deadline;
    base::Timer deadlineTimer = _services.clock.oneShot(kRoundDeadline, [deadline]() mutable {
        if (!deadline.isCompleted()) deadline.complete();
    });
    std::optional<P2PRoundResult> result;
    std::exception_ptr failure;
    try {
        // (Every awaited operation is made before its wait: arguments made
        // inside an awaited call may be destroyed twice by this compiler.)
        const base::Future<std::optional<P2PRoundResult>> attempt = _roundAttempt(run);
        // Passing the deadline ends only this wait. The attempt may still be running, and since
        // run is shared, its configTouched mark can be read here all the same.
        const base::Future<std::optional<P2PRoundResult>> bounded =
            base::untilStopped(attempt, deadline.future(), [](const base::Future<void>&) {
                return std::make_exception_ptr(RoundDeadline());
            });
        result = co_await bounded;
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before any member is used, as the controller may have been destroyed during the wait.
    if (!alive) co_return;
    deadlineTimer.cancel();
    const std::string elapsed = " durationMs=" + std::to_string(base::millisecondsSince(_services.clock, startedAt));
    const std::string roundLine = "P2P round=" + run->roundId + " ";
    if (failure && _isRoundCurrent(generation)) {
        bool deadlinePassed = false;
        // Rethrown only to tell the deadline from other errors by type; the log then names it by a
        // fixed word instead of a type name.
        try {
            std::rethrow_exception(failure);
        } catch (const RoundDeadline&) {
            deadlinePassed = true;
        } catch (...) {
        }
        _log(roundLine + "action=failed reason=" + (deadlinePassed ? "roundDeadline" : errorTypeName(failure)) +
             elapsed + " " + run->suffix);
        result.reset();
    }
    if (_isRoundCurrent(generation)) {
        // An abandoned round's rollback still runs; nobody waits for it.
        if (_round) {
            _round->cancel();
            _round.reset();
        }
        _callbacks.onControlChannelChanged(false, _accessModeName);
    }
    // Tested again because the callback above may itself have stopped or replaced the round.
    if (!_isRoundCurrent(generation)) co_return;

    if (!result || !result->success) {
        // An exception from the owner's hook is dropped, so that the choice between retry and
        // recovery below is still made.
        try {
            if (_callbacks.onRoundFailed) _callbacks.onRoundFailed();
        } catch (...) {
        }
    }
    if (result && result->success) {
        _state = P2PControllerState::p2pActive;
        _retryIndex = 0;
        _recentFailureTimes.clear();
        _activeSessionId = result->engineSessionId;
        // Starting from the round's last sequence makes _handleActivePeer discard events that the
        // round has already seen.
        _lastSequence = result->lastSequence;
        _identity = P2PPeerIdentitySnapshot::fromPeers(PeerIdentity{_cloudEndpoint, _cloudKey},
                                                       PeerIdentity{result->endpoint, result->serverWireGuardPublicKey},
                                                       result->engineSessionId);
        if (result->serverPublicIP) _callbacks.onRemotePublicIp(*result->serverPublicIP);
        _publishActive(true);
        _log(roundLine + "action=complete outcome=active" + elapsed + " " + run->suffix);
        if (_services.flushLog) {
            const base::Future<void> flushing = _services.flushLog();
            co_await flushing;
        }
    } else if ((result && result->needsRecovery) || (!result && run->configTouched)) {
        // Recovery is needed when the round asks for it, or when it ended without a result after a
        // command that may have changed the engine. In the remaining failures the cloud routing
        // still stands and a later attempt is enough.
        const std::string reason = result ? result->reason : "roundInterruptedAfterConfig";
        const base::Future<void> recovery = _requestRecovery(reason, P2PRecoveryTrigger::negotiationFailure);
        co_await recovery;
    } else {
        _log(roundLine + "action=complete outcome=relay reason=" + (result ? result->reason : "roundFailedBeforeConfig") +
             elapsed + " " + run->suffix);
        _finishRelayFailure();
    }
}

base::Future<std::optional<P2PRoundResult>> P2PRuntime::_roundAttempt(std::shared_ptr<RoundRun> run) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const int generation = run->generation;
    const base::Future<std::optional<int>> reading = _readListenPortForRound(generation);
    const std::optional<int> port = co_await reading;
    // An empty result tells _runRound that the round was overtaken while the port was read; a port
    // that stays unreadable is reported as an error instead.
    if (!alive || !_isRoundCurrent(generation)) co_return std::nullopt;
    if (!port || *port < 1 || *port > 65535) throw P2PStateError(kListenPortUnavailable);

    // The round may outlive its place in this controller, so the functions passed to it test the
    // lifetime first, and those for commands and the control channel test the generation too.
    // Capabilities are passed as a function, so a capabilities message that arrives during the
    // round still takes effect.
    P2PRoundOptions options{
        .sessionId = _sessionId,
        .generation = generation,
        .configVersion = _callbacks.currentConfigVersion(),
        .config = _config->deepCopy(),
        .connection = *_connection,
        .wireGuardPort = *port,
        .handleConfigCommand =
            [this, alive, run](P2PConfigCommand command) {
                // An outdated command is answered without reaching the tunnel runtime. If the
                // controller is gone, the answer is made from the command alone, since no member
                // may be read.
                if (!alive || !_isRoundCurrent(run->generation) || !isConfigCommandCurrent(command)) {
                    return base::Future<P2PConfigCommandResult>::value(
                        alive ? _staleCommandAnswer(command)
                              : P2PConfigCommandResult{.commandId = command.commandId,
                                                       .configVersion = command.configVersion,
                                                       .errorCode = "STALE_NEGOTIATION"});
                }
                return _executeRoundCommand(run, std::move(command));
            },
        .log =
            [this, alive, run](const std::string& line) {
                if (alive) _log("P2P round=" + run->roundId + " " + line + " " + run->suffix);
            },
        .controlChannelChanged =
            [this, alive, generation](bool open) {
                if (alive && _isRoundCurrent(generation)) _callbacks.onControlChannelChanged(open, _accessModeName);
            },
        .dataPlaneValidation = _callbacks.dataPlaneValidation,
        .capabilities = [this, alive] { return alive ? _capabilities : AwgPeerEventCapabilities(); },
        .resolveIpv6Source = _callbacks.resolveIpv6Source,
        .collector = _services.collector,
        .threads = &_services.threads,
        .clock = &_services.clock,
    };
    std::shared_ptr<P2PRound> round = _makeRound(std::move(options));
    // The member lets _cancelRound and peer events reach the round. The local pointer keeps it
    // alive through the wait below even after the member has been reset.
    _round = round;
    const base::Future<P2PRoundResult> running = round->run();
    const P2PRoundResult result = co_await running;
    co_return result;
}

P2PConfigCommandResult P2PRuntime::_staleCommandAnswer(const P2PConfigCommand& command) const {
    // Reports the current configuration version, not the command's, and leaves the state of the
    // engine open: no rollback was tried and the disposition is uncertain.
    return P2PConfigCommandResult{.commandId = command.commandId,
                                  .success = false,
                                  .configVersion = _callbacks.currentConfigVersion(),
                                  .errorCode = "STALE_NEGOTIATION",
                                  .cloudRollbackApplied = false,
                                  .cloudRollbackAttempted = false,
                                  .disposition = P2PConfigDisposition::uncertain};
}

base::Future<P2PConfigCommandResult> P2PRuntime::_executeRoundCommand(std::shared_ptr<RoundRun> run,
                                                                     P2PConfigCommand command) {
    const bool touchedBefore = run->configTouched;
    // Set before the command goes out, so an exception leaves the mark standing and _runRound asks
    // for recovery.
    run->configTouched = true;
    // An error the tunnel runtime passes up is no answer: the engine may hold the change.
    const base::Future<P2PConfigCommandResult> answer = _callbacks.handleConfigCommand(std::move(command));
    const P2PConfigCommandResult result = co_await answer;
    // An applied rollback also undoes earlier commands, so the mark is cleared. A command that was
    // not written only restores the former value: after one applied command it stays true, and for
    // a first command it returns to false.
    if (result.cloudRollbackApplied) {
        run->configTouched = false;
    } else if (result.disposition == P2PConfigDisposition::notWritten) {
        run->configTouched = touchedBefore;
    }
    co_return result;
}

base::Future<std::optional<int>> P2PRuntime::_readListenPortForRound(int generation) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::size_t reads = kListenPortReadDelays.size() + 1;
    for (std::size_t k = 1; k <= reads; ++k) {
        if (k > 1) {
            // The second read waits for entry 0, the third for entry 1 and the fourth for entry 2;
            // the first does not wait.
            const base::Future<void> waiting = base::delay(kListenPortReadDelays[k - 2], _services.clock);
            co_await waiting;
            if (!alive) co_return std::nullopt;
        }
        if (!_isRoundCurrent(generation)) co_return std::nullopt;
        std::optional<int> port;
        std::exception_ptr error;
        try {
            const base::Future<std::optional<int>> read = _callbacks.readListenPort();
            port = co_await read;
        } catch (...) {
            error = std::current_exception();
        }
        if (!alive) co_return std::nullopt;
        // Zero and other values outside 1 to 65535 count as no answer yet and lead to another
        // read.
        if (!error && port && *port >= 1 && *port <= 65535) co_return port;
        if (k < reads) {
            _log("P2P runtime listen port action=retry attempt=" + std::to_string(k) + "/" + std::to_string(reads));
        } else if (error) {
            // Only an error of the last read is passed on. If that read merely gave no usable
            // port, the empty result makes _roundAttempt throw its own error.
            std::rethrow_exception(error);
        }
    }
    co_return std::nullopt;
}

void P2PRuntime::_finishRelayFailure() {
    if (!_enabled || !_cloudReady) return;
    _state = P2PControllerState::relay;
    // With the default delays, failures wait 5, 10, 20, 40 and 80 seconds; from the sixth on the
    // index is held at the last entry, so the wait stays at 80. Success or a recovered cloud peer
    // starts again at 5.
    const base::Duration delay = _retryDelays[std::min(_retryIndex, _retryDelays.size() - 1)];
    ++_retryIndex;
    _schedule(delay, "roundFinished");
}

// ---- Recovery ----

base::Future<void> P2PRuntime::_requestRecovery(std::string reason, P2PRecoveryTrigger trigger,
                                                std::optional<PeerStateMessage> event, bool retry) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // A second request during a recovery is dropped. The delayed retry below starts in that very
    // state, so it passes retry to get through.
    if (!_enabled || (!retry && _state == P2PControllerState::recovering)) co_return;
    // The identity snapshot stays: a fast resume may return to the same peer.
    _cancelRound();
    _state = P2PControllerState::recovering;
    // Blocks new rounds until the owner reports the cloud data plane ready again.
    _cloudReady = false;
    _publishActive(false);
    // Copied before the first wait, to be compared afterwards: a stop changes the epoch, and
    // another connection changes the session.
    const int epoch = _epoch;
    const std::string sessionId = _sessionId;

    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(_services.clock.now().time_since_epoch()).count();
    const std::string recoveryId = "p2p-" + std::to_string(micros) + "-" + std::to_string(_generation);
    std::string endpoint;
    // The event's endpoint is the most recent and wins, then the known P2P peer, then the cloud
    // peer. With none of them the text stays empty.
    if (event && event->endPoint) {
        endpoint = *event->endPoint;
    } else if (_identity && _identity->p2pEndpoint()) {
        endpoint = *_identity->p2pEndpoint();
    } else if (_cloudEndpoint) {
        endpoint = *_cloudEndpoint;
    }
    P2PRecoveryRequest request{.recoveryId = recoveryId,
                               .trigger = trigger,
                               .endpoint = endpoint,
                               .publicKey = event ? event->publicKey : std::nullopt,
                               .sessionId = event ? event->sessionId : std::nullopt,
                               .sequence = event ? event->sequence : std::nullopt};

    _log("P2P controller action=recovery reason=" + reason + " recoveryId=" + recoveryId);
    if (_services.flushLog) {
        try {
            // Awaited, so the line above has had its chance to be written out before the engine is
            // changed. A failed flush does not hold up the restore.
            const base::Future<void> flushing = _services.flushLog();
            co_await flushing;
        } catch (...) {
        }
    }
    if (!alive || !_recoveryCurrent(epoch, sessionId)) co_return;

    // The generation is read only now, after the cancellation above raised it, so the command
    // matches what isConfigCommandCurrent compares.
    P2PConfigCommand command{.commandId = recoveryId,
                             .operation = P2PConfigOperation::restoreCloud,
                             .sessionId = _sessionId,
                             .negotiationGeneration = _generation,
                             .configVersion = _callbacks.currentConfigVersion(),
                             .serverKey = event ? event->publicKey.value_or("") : std::string(),
                             .candidateEndpoint = endpoint,
                             .target = _connection ? _connection->target.value_or("") : std::string(),
                             .supportsP2PV2 = false,
                             .supportsAtomicRouteSwitch = false,
                             .dataPlaneValidation = true,
                             .localSuccess = false,
                             .recoveryRequest = request};
    P2PConfigCommandResult result;
    try {
        const base::Future<P2PConfigCommandResult> answer = _callbacks.handleConfigCommand(std::move(command));
        result = co_await answer;
    } catch (...) {
        // An exception sets no timer: the controller stays in recovering until the owner acts.
        if (alive && _enabled && _epoch == epoch && _sessionId == sessionId) {
            _log("P2P controller state=recovering action=awaitOwnerRetry reason=recoveryException:" +
                 errorTypeName(std::current_exception()));
        }
        co_return;
    }
    if (!alive || !_recoveryCurrent(epoch, sessionId)) co_return;

    // Leaves the state at recovering and sets no timer, since a retry has no use before the
    // network returns.
    if (result.errorCode == "NETWORK_WAITING") {
        _log("P2P controller action=waitingForNetwork recoveryId=" + recoveryId);
        co_return;
    }
    if (result.success) {
        // The owner sets cloudReady again once it verified the cloud configuration.
        if (_cloudReady) {
            const base::Future<bool> scheduled = scheduleRetryAfterCloudRecovery(false);
            co_await scheduled;
        }
        co_return;
    }
    _log("P2P controller state=recovering action=awaitOwnerRetry reason=recoveryFailed:" + result.errorCode);
    // Only these three outcomes are tried again from here, after the first retry delay; other
    // failures are left to the owner.
    if (result.errorCode == "CONFIG_RECOVERY_DEFERRED" || result.errorCode == "CONFIG_READ_UNAVAILABLE" ||
        result.errorCode == "CONFIG_NOT_WRITTEN") {
        _retryTimer.cancel();
        _retryTimer = _services.clock.oneShot(_retryDelays.front(), [this, epoch, sessionId, trigger] {
            if (_recoveryCurrent(epoch, sessionId)) {
                // The event is not repeated, so the next request takes its endpoint from the kept
                // identity or the cloud peer and carries no key or sequence.
                base::spawn(_requestRecovery("deferredCloudRestore", trigger, std::nullopt, true));
            }
        });
    }
}

// ---- Engine events ----

void P2PRuntime::routeGrpcMessage(const ChatMessage& message) {
    // Nothing may escape into the server that delivers the message, so a message that cannot be
    // decoded is logged and dropped, and an error in the logging is swallowed too.
    try {
        if (_decoder.isCapabilities(message)) {
            _capabilities = _decoder.parseCapabilities(message);
            _log("AWG capabilities protocolVersion=" + std::to_string(_capabilities.protocolVersion()) +
                 " p2pV2=" + text_util::boolText(_capabilities.supportsP2PV2()));
            return;
        }
        if (!_decoder.isPeerCallback(message)) return;
        const PeerStateMessage event = _decoder.parsePeerCallback(message);
        // Sorted out first, so the cloud peer's events reach neither the round nor the failure
        // count of the active peer.
        if (_isCloudPeer(event)) {
            const base::Clock::WallTime now = _services.clock.now();
            if (handshakeCompleted(event)) {
                _callbacks.recordCloudHandshake(now);
            } else if (handshakeFailed(event) && _state != P2PControllerState::p2pActive) {
                _callbacks.onCloudPeerFailure(CloudPeerFailureEvent{.publicKey = event.publicKey,
                                                                    .endpoint = event.endPoint.value_or(""),
                                                                    .reportedTry = event.tryCount,
                                                                    .sessionId = event.sessionId,
                                                                    .sequence = event.sequence,
                                                                    .observedAt = now});
            }
            return;
        }
        if (_state == P2PControllerState::negotiating && _round) {
            _round->onPeerEvent(event);
        } else if (_state == P2PControllerState::p2pActive) {
            _handleActivePeer(event);
        }
    } catch (...) {
        try {
            _log("P2P callback rejected errorType=" + errorTypeName(std::current_exception()));
        } catch (...) {
        }
    }
}

bool P2PRuntime::_isCloudPeer(const PeerStateMessage& event) const {
    if (!_cloudKey || !_cloudEndpoint) return false;
    // A key in the event decides alone; the endpoint counts only when the key is missing or blank.
    // A different key at the cloud address is therefore not the cloud peer.
    if (event.publicKey && !text_util::trimmed(*event.publicKey).empty()) {
        // A key that does not normalise is compared as written.
        const std::string eventKey = normalizeWireGuardPublicKey(event.publicKey).value_or(*event.publicKey);
        return eventKey == normalizeWireGuardPublicKey(_cloudKey).value_or(*_cloudKey);
    }
    return normalizeP2PEndpoint(event.endPoint) == _cloudEndpoint;
}

void P2PRuntime::_handleActivePeer(const PeerStateMessage& event) {
    if (!_identity) return;
    if (_identity->classify(event.endPoint, event.publicKey) != P2PPeerClass::p2p) return;
    // An event without a session id is let through; only a different id is a reason to drop it.
    if (_activeSessionId && event.sessionId && *event.sessionId != *_activeSessionId) return;
    if (event.sequence) {
        // Drops repeated and late events: after sequence 7, both 7 and 6 are ignored and 8 is
        // handled. Events without a sequence skip this test.
        if (_lastSequence && *_lastSequence >= *event.sequence) return;
        _lastSequence = event.sequence;
    }
    // Happens when the peer became active without a known engine session; the first accepted event
    // that names one then fixes it.
    if (!_activeSessionId) _activeSessionId = event.sessionId;

    if (handshakeCompleted(event)) {
        // The peer may answer from a new address, so the identity follows the last completed
        // handshake. Earlier failures no longer count after it.
        _identity = _identity->withP2PEndpoint(event.endPoint);
        _recentFailureTimes.clear();
        return;
    }
    if (!handshakeFailed(event)) return;
    const base::Clock::WallTime now = _services.clock.now();
    // Old entries go before the new one is added, so the count below covers the window only. The
    // age is cut to whole seconds, so an entry less than a second over the limit still counts.
    std::erase_if(_recentFailureTimes, [now](base::Clock::WallTime at) {
        return std::chrono::duration_cast<seconds>(now - at) > kLegacyFailureWindow;
    });
    const bool legacy = !event.tryCount;
    if (legacy) _recentFailureTimes.push_back(now);
    // With a reported count, try 1 is tolerated and try 2 accepted. Without one, failures are
    // counted here: the first gives size 1 and a second within the window gives 2.
    const bool accepted = (event.tryCount && *event.tryCount >= 2) || (legacy && _recentFailureTimes.size() >= 2);
    _log("P2P active action=failure reportedTry=" + numberOrNone(event.tryCount) +
         " sequence=" + numberOrNone(event.sequence) + " accepted=" + text_util::boolText(accepted));
    if (accepted) {
        // Started without waiting because this handler is synchronous. The state changes to
        // recovering before the first suspension, so further failures do not start a second
        // recovery.
        base::spawn(_requestRecovery("activePeerFailure",
                                     legacy ? P2PRecoveryTrigger::legacyHandshakeFailures
                                            : P2PRecoveryTrigger::reportedHandshakeFailures,
                                     event));
    }
}

// ---- Without a round: fast resume and adoption ----

bool P2PRuntime::resumeActiveAfterNetworkValidation() {
    constexpr char kReason[] = "physicalNetworkRecovered";
    // The identity survives a pause or a recovery but not a stop, so the former peer can be taken
    // up again without a round. The cloud data plane must have been reported ready before this
    // call.
    if (_enabled && _cloudReady && _state == P2PControllerState::recovering && _identity) {
        _state = P2PControllerState::p2pActive;
        _retryIndex = 0;
        _recentFailureTimes.clear();
        _publishActive(true);
        _log(std::string("P2P controller state=p2pActive action=fastResume reason=") + kReason +
             " generation=" + std::to_string(_generation));
        return true;
    }
    _log(std::string("P2P controller action=fastResumeRejected reason=") + kReason +
         " enabled=" + text_util::boolText(_enabled) + " cloudReady=" + text_util::boolText(_cloudReady) + " state=" +
         std::string(p2pControllerStateName(_state)) + " identity=" + text_util::boolText(_identity.has_value()));
    return false;
}

void P2PRuntime::adoptActivePeer(const Peers& peer) {
    // Sets the active state directly, with neither start() nor a round; the engine session id is
    // not known here and is left out of the identity.
    _enabled = true;
    _state = P2PControllerState::p2pActive;
    _identity = P2PPeerIdentitySnapshot::fromPeers(PeerIdentity{_cloudEndpoint, _cloudKey},
                                                   PeerIdentity{peer.endPoint, peer.publicKey}, std::nullopt);
    _publishActive(true);
    _log("P2P controller state=p2pActive action=adoptNativeRoute");
}

// ---- Disconnect ----

base::Future<void> P2PRuntime::killIsolate() {
    // Raises the epoch once more even if scheduling has already stopped; prepareDisconnect allows
    // for that step.
    stopScheduling("stop");
    // The round's worker ended with the cancelled round; the platform proxy is inert.
    return base::completed();
}

base::Future<void> P2PRuntime::prepareDisconnect(bool notifyPeer) {
    const base::LifetimeWatch alive = _lifetime.watch();
    stopScheduling("userDisconnect");
    // Taken after the stop. If the epoch was 4, it is 5 here and 6 once killIsolate has stopped
    // again; another value means that a different stop came in between and this disconnect must
    // not go on.
    const int epoch = _epoch;
    _services.grpcServer.markGrpcServerStopping();
    const base::Future<void> softStop = _services.grpcServer.stopGrpcServer(false, true);
    co_await softStop;
    // A stop during the soft shutdown ends this call, so that it does not cut off scheduling
    // started since.
    if (!alive || _epoch != epoch) co_return;
    const base::Future<void> killed = killIsolate();
    co_await killed;
    // Only the disconnect whose stop made the current epoch tells the peer.
    if (!alive || _epoch != epoch + 1 || !notifyPeer) co_return;
    const base::Future<void> notified = notifyBackCloudNode();
    co_await notified;
}

base::Future<void> P2PRuntime::finishDisconnect() { return _services.grpcServer.stopGrpcServer(true, true); }

base::Future<void> P2PRuntime::stopGrpcServerFast() { return _services.grpcServer.stopGrpcServer(true, true); }

base::Future<void> P2PRuntime::notifyBackCloudNode() {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Clock::MonotonicTime startedAt = _services.clock.monotonicNow();
    const std::string target = text_util::trimmed(_connection ? _connection->target.value_or("") : "");
    // Without a target there is nobody to tell, so the disconnect continues after a log line.
    if (target.empty()) {
        _log("Peer removal skipped: target address is missing");
        co_return;
    }
    std::string line;
    // Each outcome, including a timeout or an error, becomes one log line, so a removal that fails
    // does not fail the disconnect waiting for it.
    try {
        const std::function<void(const std::string&)> workerLog = [this, alive](const std::string& message) {
            // The log function is handed to the removal and may be called after this object is
            // gone, hence the test.
            if (alive) _log(message);
        };
        const base::Future<void> removal = P2PPeerRemoval::notify(target, _services.threads, _services.clock, workerLog);
        co_await removal;
        line = "Peer removal completed targetHash=" + p2pDiagnosticHash(target) +
               " elapsedMs=" + std::to_string(base::millisecondsSince(_services.clock, startedAt));
    } catch (const base::TimeoutException&) {
        line = "Peer removal timed out after " + std::to_string(P2PPeerRemoval::kResultLimit.count()) + "ms";
    } catch (const std::exception& error) {
        line = std::string("Peer removal failed: ") + error.what();
    } catch (...) {
        line = "Peer removal failed: " + errorTypeName(std::current_exception());
    }
    if (alive) _log(line);
}

}  // namespace lumvale
