/*
 * Negotiates a direct peer path over a control connection, one candidate endpoint at a time. run()
 * starts the transport, exchanges network data and tries the candidates in order; each is
 * installed, given time for a handshake, settled with the peer, then promoted or rolled back.
 * Meanwhile onPeerEvent() filters engine events and sets the evidence that the coroutine reads
 * after its waits. A stop, raised by the deadline or a lost transport, interrupts those waits, and
 * _finish() closes the round after success and failure alike.
 */
#include "app/awg/p2p/p2p_round.h"

#include "app/awg/p2p/p2p_cloud_channel_ip.h"
#include "app/awg/p2p/p2p_endpoint.h"
#include "app/awg/p2p/p2p_protocol_field.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/configs/build_settings.h"
#include "app/utils/ip_address.h"
#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"
#include "base/async/until_stopped.h"

#include <algorithm>
#include <stdexcept>

namespace lumvale {

namespace {

constexpr char kReadbackUnavailable[] = "CAPABILITY_RUNTIME_READBACK_UNAVAILABLE";
constexpr char kFinalStatusApi[] = "/network/status";

std::string number(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

std::string operationName(P2PConfigOperation operation) { return std::string(p2pConfigOperationName(operation)); }

// A failed answer's code, or "rejected" when it carries none.
std::string failureCode(const P2PConfigCommandResult& answer) {
    return answer.errorCode.empty() ? std::string("rejected") : answer.errorCode;
}

std::exception_ptr stopMarker(const base::Future<std::string>& stop) {
    return std::make_exception_ptr(RoundStopped(stop.result()));
}

// A blank key counts as absent, but a malformed one does not: such an event cannot be matched by
// its endpoint.
bool hasNoKey(const PeerStateMessage& event) {
    return !event.publicKey || event.publicKey->find_first_not_of(" \t\r\n") == std::string::npos;
}

}  // namespace

std::shared_ptr<P2PRound> P2PRound::create(P2PRoundOptions options) {
    // Checked before construction, because the constructor dereferences the threads and the clock.
    if (options.threads == nullptr || options.clock == nullptr || !options.handleConfigCommand || !options.log) {
        throw std::invalid_argument("A P2P round needs its worker threads, clock, command handler and log");
    }
    return std::shared_ptr<P2PRound>(new P2PRound(std::move(options)));
}

// The initialisers of the cloud key, the transport and the version read _options, so it must be
// declared before them in the class.
P2PRound::P2PRound(P2PRoundOptions options)
    : _options(std::move(options)),
      _cloudKey([this]() -> std::optional<std::string> {
          const std::optional<Peers> cloud = _options.config.getCloudPeer();
          return cloud ? normalizeWireGuardPublicKey(cloud->publicKey) : std::nullopt;
      }()),
      _transport(P2PTcpTransport::create({.target = _options.connection.target.value_or(""),
                                          .config = _options.config.deepCopy(),
                                          .wireGuardPort = _options.wireGuardPort,
                                          .collector = _options.collector,
                                          .log = _options.log,
                                          .threads = *_options.threads,
                                          .clock = *_options.clock})),
      _configVersion(_options.configVersion) {}

base::Future<P2PRoundResult> P2PRound::run() {
    // Later calls get the same operation, so the negotiation runs once per object.
    if (!_runOperation.isValid()) _runOperation = _run();
    return _runOperation;
}

void P2PRound::_stop(const std::string& reason) {
    // The first stop reason wins, and a finished round can no longer be stopped.
    if (_finished || _stopSignal.isCompleted()) return;
    _stopSignal.complete(reason);
}

void P2PRound::_checkRunning() const {
    // This text does not reach the result: _endingReason() prefers the reason held by the stop
    // signal.
    if (_stopped()) throw RoundStopped("stopped");
}

base::Future<void> P2PRound::_await(base::Future<void> operation) {
    // Keeps the round alive across the suspension, even if its owner lets go of it.
    auto self = shared_from_this();
    co_await base::untilStopped(std::move(operation), _stopSignal.future(), stopMarker);
    // Catches a stop that came while the operation was completing by itself.
    _checkRunning();
}

template <class T>
base::Future<T> P2PRound::_await(base::Future<T> operation) {
    auto self = shared_from_this();
    T value = co_await base::untilStopped(std::move(operation), _stopSignal.future(), stopMarker);
    _checkRunning();
    co_return value;
}

base::Future<base::Json> P2PRound::_request(base::Json message) {
    auto self = shared_from_this();
    _checkRunning();
    const std::string api = base::json::string(message, "api").value_or("");
    // The stage names the step in later error reasons: a timeout in /start/mapping ends the round
    // as "/start/mappingTimeout".
    _stage = api;
    const base::Json reply = co_await _await(_transport->request(std::move(message)));
    // An acknowledgement repeats the request's api with "/ack" added, so /request/ping must be
    // answered by /request/ping/ack; any other reply ends the round.
    if (base::json::string(reply, "api") != api + "/ack") {
        throw RoundStopped(_stage == kFinalStatusApi ? "protocolFinalizationAckRejected" : "invalid_protocol_ack");
    }
    co_return reply;
}

base::Future<P2PConfigCommandResult> P2PRound::_write(P2PConfigOperation operation) {
    auto self = shared_from_this();
    _checkRunning();
    _stage = operationName(operation);
    const bool wasDirty = _configDirty;
    // Marked before the command goes out, so that an error or a stop during the wait leaves the
    // configuration dirty and the ending tries a rollback.
    _configDirty = true;
    const P2PConfigCommandResult answer = co_await _await(_execute(operation));
    // Only an answer that provably left the engine untouched undoes the mark.
    const bool untouched =
        answer.disposition == P2PConfigDisposition::notWritten || answer.errorCode == kReadbackUnavailable;
    // A mark left by an earlier command stays, since this answer says nothing about that write.
    if (!wasDirty && !answer.success && untouched && !answer.cloudRollbackAttempted) _configDirty = false;
    co_return answer;
}

base::Future<P2PConfigCommandResult> P2PRound::_execute(P2PConfigOperation operation) {
    auto self = shared_from_this();
    ++_commandCounter;
    const AwgPeerEventCapabilities capabilities =
        _options.capabilities ? _options.capabilities() : AwgPeerEventCapabilities();
    // The id joins session, generation and a counter, so the second command of generation 7 ends
    // in ":7:2" and can be matched to its answer. Local success is passed on only with a
    // promotion.
    const P2PConfigCommand command{
        .commandId =
            _options.sessionId + ":" + std::to_string(_options.generation) + ":" + std::to_string(_commandCounter),
        .operation = operation,
        .sessionId = _options.sessionId,
        .negotiationGeneration = _options.generation,
        .configVersion = _configVersion,
        .serverKey = _serverWireGuardPublicKey.value_or(""),
        .candidateEndpoint = _commandEndpoint.value_or(""),
        .target = _options.connection.target.value_or(""),
        .supportsP2PV2 = capabilities.supportsP2PV2(),
        .supportsAtomicRouteSwitch = capabilities.supportsAtomicP2PRouteSwitch(),
        .dataPlaneValidation = _options.dataPlaneValidation,
        .localSuccess = operation == P2PConfigOperation::promoteRoutes && _localSuccess,
    };
    const P2PConfigCommandResult answer = co_await _options.handleConfigCommand(command);
    // The answer must name this command and must not fall behind the configuration version sent
    // with it.
    if (answer.commandId != command.commandId || answer.configVersion < command.configVersion) {
        throw RoundStopped(operationName(operation) + "AckRejected");
    }
    // An answer that arrives after a stop or the finish leaves the round's state alone.
    if (!_finished && !_stopped()) {
        _configVersion = std::max(_configVersion, answer.configVersion);
        if (answer.cloudRollbackApplied) _configDirty = false;
        if (answer.cloudRollbackAttempted) _rollbackAttempted = true;
        // An endpoint reported by the executor replaces the candidate's in later commands, but not
        // one already proven by a handshake.
        if (answer.success && !_evidenceEndpoint && _validEndpoint(answer.endpoint)) {
            _commandEndpoint = normalizeP2PEndpoint(answer.endpoint);
        }
    }
    co_return answer;
}

base::Future<bool> P2PRound::_rollback() {
    // The evidence window closes first, so a handshake seen during the rollback cannot count. The
    // result is true when the configuration is known to be restored or was never changed.
    _acceptEvidence = false;
    _installPending = false;
    _handshakeTimer.cancel();
    if (!_configDirty) return base::Future<bool>::value(true);
    // The executor already tried and could not confirm: asking again would not either.
    if (_rollbackAttempted) return base::Future<bool>::value(false);
    // Repeated callers share one attempt; _tryCandidate() clears it for the next candidate.
    if (!_rollbackOperation.isValid()) _rollbackOperation = _rollbackOnce();
    return _rollbackOperation;
}

base::Future<bool> P2PRound::_rollbackOnce() {
    auto self = shared_from_this();
    try {
        // Calls _execute() directly because _write() would overwrite _stage, which must go on
        // naming the step that failed.
        const P2PConfigCommandResult answer = co_await _await(_execute(P2PConfigOperation::rollbackCloud));
        if (answer.success || answer.cloudRollbackApplied) _configDirty = false;
        co_return !_configDirty;
    } catch (...) {
    }
    // An exception reads as an unconfirmed rollback: the configuration stays dirty and the result
    // asks for recovery.
    co_return false;
}

base::Future<P2PRoundResult> P2PRound::_run() {
    auto self = shared_from_this();
    // The callbacks hold the round weakly, so neither the timer nor the transport keeps it alive.
    const std::weak_ptr<P2PRound> weak = self;
    // One deadline covers the whole round, not each candidate.
    _deadlineTimer = _options.clock->oneShot(kDeadline, [weak] {
        if (auto round = weak.lock()) round->_stop("deadline");
    });
    _transport->terminatedSignal().onComplete([weak](const base::Future<void>&) {
        auto round = weak.lock();
        if (!round) return;
        // The routes are moving to the direct path, which no longer needs the control channel.
        if (round->_promoting) {
            round->_log("P2P TCP transport termination accepted during route promotion");
        } else {
            round->_stop("transport_terminated");
        }
    });

    Ending ending;
    std::exception_ptr error;
    try {
        ending = co_await _negotiate();
    } catch (...) {
        error = std::current_exception();
    }
    // The language forbids co_await inside a catch handler, so the error is carried out here
    // before the rollback is awaited.
    if (error) {
        _acceptEvidence = false;
        _installPending = false;
        ending = Ending{false, _endingReason(error)};
        co_await _rollback();  // its answer does not change the reason
    }
    co_return co_await _finish(std::move(ending));
}

std::string P2PRound::_endingReason(std::exception_ptr error) const {
    // The stop comes first because it is the cause of whatever error its interruption raised.
    // Otherwise a marker gives its own reason, and other errors take the stage: a failure in
    // "collect" becomes "collectError".
    if (_stopped()) return _stopSignal.future().result();
    try {
        std::rethrow_exception(error);
    } catch (const RoundStopped& marker) {
        return marker.reason();
    } catch (const base::TimeoutException&) {
        return _stage == kFinalStatusApi ? std::string("protocolFinalizationTimeout") : _stage + "Timeout";
    } catch (...) {
    }
    return _stage + "Error";
}

base::Future<P2PRound::Ending> P2PRound::_negotiate() {
    auto self = shared_from_this();
    _checkRunning();
    if (_options.wireGuardPort < 1 || _options.wireGuardPort > 65535) throw RoundStopped("invalid_listen_port");
    const std::optional<std::string> cloudChannelIP = normalizeP2PCloudChannelIP(
        _options.config.updInterface ? _options.config.updInterface->address : std::nullopt);
    if (!cloudChannelIP) throw RoundStopped("invalid_cloud_channel_ip");

    co_await _await(_transport->start());
    // Reported only once the transport has started, whereas _finish() reports false regardless; a
    // failed start therefore gives a false with no true before it.
    if (_options.controlChannelChanged) _options.controlChannelChanged(true);
    // (Each request is built before its wait: the compiler cannot keep the
    // initializer lists of a braced message across a suspension.)
    base::Json mapping{{"api", "/start/mapping"}};
    co_await _request(std::move(mapping));

    // Set by hand, since this step does not pass through _request(), which would set it.
    _stage = "collect";
    P2PLocalNetworkSnapshot snapshot = co_await _await(_transport->collect());
    // The collected address is replaced by the source address that the resolver gives for the
    // probe destination.
    if (_options.resolveIpv6Source) {
        const std::optional<std::string> source =
            co_await _await(_options.resolveIpv6Source(build_settings::kP2PIpv6ProbeDestination));
        snapshot = snapshot.withIpv6(normalizeP2PIpv6(source));
    }
    // What the peer is told is fixed here; the snapshot may take another address below, once the
    // peer's own is known.
    const std::optional<std::string> advertisedIpv6 = normalizeP2PIpv6(snapshot.ipv6);
    const bool publicIpv4Usable = p2pIpv4(snapshot.publicIP) && validP2PPort(snapshot.publicPort);
    // One usable family is enough, but IPv4 needs both a valid address and a valid port.
    if (!publicIpv4Usable && !advertisedIpv6) throw RoundStopped("invalid_local_network");

    // A missing wanIP is sent as JSON null, while an unusable ipv6 is left out altogether.
    base::Json network{{"api", "/get/network"},
                       {"publicIP", snapshot.publicIP},
                       {"publicPort", snapshot.publicPort},
                       {"wanIP", snapshot.wanIP ? base::Json(*snapshot.wanIP) : base::Json(nullptr)},
                       {"wireGuardPort", std::to_string(_options.wireGuardPort)},
                       {"wireGuardPublicKey", snapshot.wireGuardPublicKey},
                       {"cloudChannelIP", *cloudChannelIP}};
    if (advertisedIpv6) network["ipv6"] = *advertisedIpv6;
    const base::Json reply = co_await _request(std::move(network));

    _serverWireGuardPublicKey = p2pReplyText(reply, "serverWireGuardPublicKey");
    const std::optional<std::string> serverKey = normalizeWireGuardPublicKey(_serverWireGuardPublicKey);
    // onPeerEvent() tells the peers apart by key; with equal keys the cloud's handshakes would
    // count as evidence for the direct path.
    if (!serverKey || serverKey == _cloudKey) throw RoundStopped("invalid_peer_key");
    const std::optional<std::string> serverPublicIP = p2pReplyText(reply, "serverPublicIP");
    // An unusable public address is dropped without ending the round; the result then carries
    // none.
    if (serverPublicIP && _validIp(*serverPublicIP)) _serverPublicIP = serverPublicIP;

    const std::optional<std::string> serverIpv6 = normalizeP2PIpv6(p2pReplyText(reply, "serverIPv6"));
    // The source address can depend on the destination, so it is resolved again for the peer's
    // real address before the candidates are built.
    if (_options.resolveIpv6Source && serverIpv6) {
        const std::optional<std::string> selected =
            normalizeP2PIpv6(co_await _await(_options.resolveIpv6Source(*serverIpv6)));
        _log("P2P IPv6 source stage=deviceTarget advertised=" + advertisedIpv6.value_or("none") +
             " selected=" + selected.value_or("none") + " changed=" + text_util::boolText(advertisedIpv6 != selected) +
             " listenPort=" + std::to_string(_options.wireGuardPort));
        snapshot = snapshot.withIpv6(selected);
    }

    const std::vector<P2PCandidate> candidates =
        buildP2PCandidates(snapshot, reply, std::to_string(_options.wireGuardPort));
    std::string kinds;
    for (const P2PCandidate& candidate : candidates) {
        kinds += (kinds.empty() ? "" : ",") + std::string(p2pCandidateKindName(candidate.kind));
    }
    const std::string remoteIpv6Field = base::json::member(reply, "serverIPv6") == nullptr ? "missing"
                                        : serverIpv6                                      ? "valid"
                                                                                          : "invalid";
    _log("P2P candidate inputs localIpv6=" + text_util::boolText(snapshot.ipv6.has_value()) + " requestIpv6Included=" +
         text_util::boolText(advertisedIpv6.has_value()) + " remoteIpv6Field=" + remoteIpv6Field +
         " wgPortValid=" + text_util::boolText(validP2PPort(p2pReplyText(reply, "serverWireGuardPort").value_or(""))) +
         " candidateKinds=" + (kinds.empty() ? "none" : kinds));
    if (candidates.empty()) throw RoundStopped("no_candidates");

    // An empty answer moves on to the next candidate, an ending stops the loop. After the last one
    // the round reports the reason of the latest failure.
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (std::optional<Ending> ending = co_await _tryCandidate(candidates[i], i, candidates.size())) {
            co_return *ending;
        }
    }
    co_return Ending{false, _failureReason};
}

base::Future<std::optional<P2PRound::Ending>> P2PRound::_tryCandidate(P2PCandidate candidate, std::size_t index,
                                                                     std::size_t count) {
    // Three ways out: an ending closes the round, an empty result means the rollback is confirmed
    // and the next candidate may run, and an exception leaves the rollback to _run().
    auto self = shared_from_this();
    _checkRunning();
    // The previous candidate's endpoints stay suspect for the rest of the round.
    if (_candidateEndpoint) _retiredEndpoints.insert(*_candidateEndpoint);
    if (_evidenceEndpoint) _retiredEndpoints.insert(*_evidenceEndpoint);
    _candidateEndpoint = normalizeP2PEndpoint(candidate.endpoint).value_or(candidate.endpoint);
    _commandEndpoint = _candidateEndpoint;
    _evidenceEndpoint.reset();
    _bufferedEvidence.reset();
    // Each candidate gets a rollback attempt of its own; a kept one would answer for the previous
    // configuration.
    _rollbackOperation = {};
    _rollbackAttempted = false;
    _localSuccess = false;
    _acceptEvidence = false;
    _laterCandidate = index > 0;
    // The first candidate has no predecessor whose late events could be mistaken for its own, so
    // it needs no confirmation.
    _candidateEpochConfirmed = !_laterCandidate;
    _lastHandshakeGeneration.reset();  // the sequence survives: it is the engine session's
    // The old signal may be completed already, and waiting on it would return at once.
    _handshakeSignal = base::Completer<void>();
    _log("P2P candidate=" + std::string(p2pCandidateKindName(candidate.kind)) + " candidateHash=" + _candidateHash());

    // A handshake can arrive before the install is answered; this flag makes onPeerEvent() hold it
    // back instead of dropping or latching it.
    _installPending = true;
    const P2PConfigCommandResult installed = co_await _write(P2PConfigOperation::installCandidate);
    _installPending = false;
    if (!installed.success) {
        _bufferedEvidence.reset();
        // Nothing was written and the runtime cannot be read: the relay stays as it is.
        if (installed.errorCode == kReadbackUnavailable && !_configDirty) co_return Ending{false, "remainRelay"};
        _failureReason = "installCandidate:" + failureCode(installed);
        co_return co_await _afterRollback();
    }
    _acceptEvidence = true;
    if (_bufferedEvidence) {
        const PeerStateMessage buffered = *_bufferedEvidence;
        _bufferedEvidence.reset();
        _latchEvidence(buffered);
    }

    // The peer is told about the candidate only after the local install succeeded.
    base::Json network{{"api", "/request/network"},
                       {"ip", candidate.ip},
                       {"port", candidate.port},
                       {"local", candidate.kind == P2PCandidateKind::lan}};
    co_await _request(std::move(network));
    _stage = "handshake";
    // Evidence replayed above may have completed the signal already; then no timer starts and the
    // wait ends at once.
    _startHandshakeWindow();
    // The end of the wait proves nothing by itself, since the timer completes the same signal;
    // _localSuccess tells a handshake from a timeout.
    co_await _await(_handshakeSignal.future());
    _handshakeTimer.cancel();

    base::Json pingRequest{{"api", "/request/ping"}, {"status", _localSuccess}};
    const base::Json ping = co_await _request(std::move(pingRequest));
    const base::Json* peerStatus = base::json::member(ping, "peerStatus");
    const bool peerSaw = peerStatus != nullptr && peerStatus->is_boolean() && peerStatus->get<bool>();
    // One side's evidence is enough. Local success is read again here, so a handshake seen during
    // the ping still counts; with none, a peerStatus of true still settles as "ok".
    const bool decision = _localSuccess || peerSaw;
    _acceptEvidence = decision;
    _log("P2P evidence decision=" + text_util::boolText(decision) +
         " boundary=pingAck candidateHash=" + _candidateHash() + " localSuccess=" + text_util::boolText(_localSuccess) +
         " " + p2pProtocolField(ping, "peerStatus"));
    if (!_localSuccess && peerSaw) {
        _log("P2P evidence source=peerStatus locked=true candidateHash=" + _candidateHash());
    }
    // With two candidates and no evidence, index 0 sends "nextTry" and index 1 sends "failed".
    const char* status = decision ? "ok" : index + 1 < count ? "nextTry" : "failed";
    base::Json settle{{"api", kFinalStatusApi}, {"networkStatus", status}};
    co_await _request(std::move(settle));

    if (decision) {
        // Set before the command, because moving the routes can cut the control connection, and
        // that must not stop the round now.
        _promoting = true;
        const P2PConfigCommandResult promoted = co_await _write(P2PConfigOperation::promoteRoutes);
        if (promoted.success) {
            // The promoted configuration is the wanted one, so nothing is left to roll back.
            _configDirty = false;
            co_return Ending{true, "active"};
        }
        _failureReason = "promoteRoutes:" + failureCode(promoted);
    } else {
        _failureReason = "handshakeTimeout";
    }
    co_return co_await _afterRollback();
}

base::Future<std::optional<P2PRound::Ending>> P2PRound::_afterRollback() {
    auto self = shared_from_this();
    const bool confirmed = co_await _rollback();
    // A stop that came during the rollback ends the round with its own reason.
    _checkRunning();
    // The next candidate would be installed on a configuration in an unknown state, so the round
    // ends, for example with "handshakeTimeout:rollback_unconfirmed".
    if (!confirmed) co_return Ending{false, _failureReason + ":rollback_unconfirmed"};
    co_return std::nullopt;
}

void P2PRound::_startHandshakeWindow() {
    if (!_handshakeSignal.isCompleted()) {
        // The timer holds this candidate's signal rather than the member, so a late firing cannot
        // end the wait of the next one.
        _handshakeTimer = _options.clock->oneShot(kHandshakeWindow, [signal = _handshakeSignal]() mutable {
            if (!signal.isCompleted()) signal.complete();
        });
    }
    _log("P2P handshake window started boundary=networkAck timeoutMs=" + std::to_string(kHandshakeWindow.count()) +
         " alreadyEstablished=" + text_util::boolText(_localSuccess));
}

base::Future<P2PRoundResult> P2PRound::_finish(Ending ending) {
    auto self = shared_from_this();
    // Every step below runs even when the log sink or the channel callback
    // throws; the first such failure surfaces once the round is finished.
    std::exception_ptr cleanupFailure;
    auto keepFirst = [&cleanupFailure] {
        if (!cleanupFailure) cleanupFailure = std::current_exception();
    };
    // Taken before the waits below, so events that arrive while the transport closes cannot change
    // it.
    const P2PRoundResult result = _result(ending);
    try {
        _log("P2P outcome success=" + text_util::boolText(result.success) + " stage=" + _stage + " reason=" +
             result.reason + " needsRecovery=" + text_util::boolText(result.needsRecovery) + " controlEndpointHash=" +
             p2pDiagnosticHash(_options.connection.target.value_or("") + ":" +
                               std::to_string(P2PTcpTransport::kControlPort)) +
             " configVersion=" + std::to_string(_configVersion) + " candidateHash=" + _candidateHash());
    } catch (...) {
        keepFirst();
    }
    _acceptEvidence = false;
    _handshakeTimer.cancel();
    bool closed = false;
    // The close has its own limit; a timeout or an error in it is logged but does not alter the
    // outcome.
    try {
        co_await base::timeout(_transport->close(), kCloseLimit, *_options.clock);
        closed = true;
    } catch (...) {
    }
    if (!closed) {
        try {
            _log("P2P transport close interrupted");
        } catch (...) {
            keepFirst();
        }
    }
    // From here on peer events and stops are ignored.
    _finished = true;
    _deadlineTimer.cancel();
    try {
        if (_options.controlChannelChanged) _options.controlChannelChanged(false);
    } catch (...) {
        keepFirst();
    }
    if (cleanupFailure) std::rethrow_exception(cleanupFailure);
    co_return result;
}

P2PRoundResult P2PRound::_result(const Ending& ending) const {
    // Recovery is needed only after a failure that leaves the configuration dirty; a failure with
    // a confirmed rollback needs none.
    return P2PRoundResult{.success = ending.success,
                          .needsRecovery = !ending.success && _configDirty,
                          .serverWireGuardPublicKey = _serverWireGuardPublicKey,
                          .endpoint = _commandEndpoint,
                          .engineSessionId = _engineSessionId,
                          .lastSequence = _lastSequence,
                          .serverPublicIP = _serverPublicIP,
                          .reason = ending.reason};
}

// Sorts an event by peer, then drops it for a foreign session, a previous candidate, stale order
// or a retired endpoint. What passes advances the counters, and only states 4 and 8 become
// evidence.
void P2PRound::onPeerEvent(const PeerStateMessage& event) {
    if (_finished || _stopped()) return;
    const std::optional<std::string> key = normalizeWireGuardPublicKey(event.publicKey);
    const std::optional<std::string> endpoint = normalizeP2PEndpoint(event.endPoint);
    const std::optional<std::string> serverKey = normalizeWireGuardPublicKey(_serverWireGuardPublicKey);
    // The key decides when there is one; the endpoint serves only events without a key. Until the
    // peer's key has arrived, no event can match the direct peer.
    const bool peer = serverKey && ((key && *key == *serverKey) ||
                                    (hasNoKey(event) && endpoint && endpoint == _commandEndpoint));
    const bool cloud = !peer && key && key == _cloudKey;
    if (!peer && !cloud) return _ignore("unrelatedPeer");
    if (peer) {
        // Only the two known role texts are logged as received.
        const std::string role = event.role == "initiator" || event.role == "responder" ? *event.role : "unknown";
        _log("P2P handshake event=observed state=" + number(event.state) + " sequence=" + number(event.sequence) +
             " generation=" + number(event.handshakeGeneration) + " trying=" + number(event.tryCount) +
             " sessionHash=" + p2pDiagnosticHash(event.sessionId) +
             " endpointHash=" + p2pDiagnosticHash(event.endPoint) + " candidateHash=" + _candidateHash() +
             " installPending=" + text_util::boolText(_installPending) +
             " acceptEvidence=" + text_util::boolText(_acceptEvidence) + " role=" + role);
    }
    if (event.sessionId && _engineSessionId && *event.sessionId != *_engineSessionId) {
        if (peer) _ignore("sessionMismatch");
        return;
    }
    // The first known id fixes the engine session, even when a cloud event brings it; an event
    // without an id passes the check above.
    if (!_engineSessionId) _engineSessionId = event.sessionId;
    if (cloud) return;

    // A later candidate counts only events from its own endpoint until one arrives.
    if (_laterCandidate && !_candidateEpochConfirmed && (_installPending || _acceptEvidence)) {
        if (endpoint != _candidateEndpoint) return _ignore("candidateEpochMismatch");
        _candidateEpochConfirmed = true;
        // The sequence restarts with the first event from the new endpoint, so that event is not
        // measured against its predecessor's.
        _lastSequence.reset();
        _lastHandshakeGeneration.reset();
    }
    // After sequence 7, another 7 or a 6 is stale and 8 passes. A handshake generation may repeat,
    // so the next check refuses only a lower one.
    if (event.sequence && _lastSequence && *event.sequence <= *_lastSequence) return _ignore("staleSequence");
    if (event.handshakeGeneration && _lastHandshakeGeneration && *event.handshakeGeneration < *_lastHandshakeGeneration) {
        return _ignore("staleHandshakeGeneration");
    }
    // A retired endpoint can be in use again as the current candidate or as the proven one; then
    // it is not suspect.
    if (endpoint && endpoint != _candidateEndpoint && endpoint != _evidenceEndpoint &&
        _retiredEndpoints.contains(*endpoint)) {
        // Only a fresh, authenticated handshake of this engine session may come from an old endpoint.
        const bool fresh = _candidateEpochConfirmed && key && event.sequence && _lastSequence &&
                           (!_engineSessionId || event.sessionId == _engineSessionId) &&
                           (!_lastHandshakeGeneration || event.handshakeGeneration == _lastHandshakeGeneration) &&
                           (event.state == 4 || event.state == 8);
        if (!fresh) return _ignore("retiredEndpoint");
    }
    // Events refused above do not move the counters, so they cannot make later ones stale. Events
    // outside the evidence window do move them.
    if (event.sequence) _lastSequence = event.sequence;
    if (event.handshakeGeneration) _lastHandshakeGeneration = event.handshakeGeneration;
    if (!_acceptEvidence && !_installPending) return _ignore("evidenceWindowClosed");

    if (event.state == 3) {
        _log("P2P handshake init observed candidateHash=" + _candidateHash());
    } else if (event.state == 4 || event.state == 8) {
        // A later event replaces the buffered one; _tryCandidate() replays it once the install has
        // succeeded.
        if (_installPending) {
            _bufferedEvidence = event;
            _log("P2P evidence buffered stage=installCandidate candidateHash=" + _candidateHash());
        } else {
            _latchEvidence(event);
        }
    }
}

void P2PRound::_latchEvidence(const PeerStateMessage& event) {
    // The endpoint is adopted only from an event with a valid key and address, and later commands
    // then use it. The handshake counts as evidence either way.
    if (_validEndpoint(event.endPoint) && normalizeWireGuardPublicKey(event.publicKey)) {
        _evidenceEndpoint = normalizeP2PEndpoint(event.endPoint);
        _commandEndpoint = _evidenceEndpoint;
    }
    if (!_localSuccess) {
        _log(std::string("P2P evidence source=") + (event.state == 8 ? "Established" : "localSuccess") +
             " locked=true candidateHash=" + _candidateHash());
    }
    _localSuccess = true;
    // Ends the handshake wait early; further evidence may still update the endpoint.
    if (!_handshakeSignal.isCompleted()) _handshakeSignal.complete();
}

void P2PRound::_ignore(const std::string& reason) {
    _log("P2P handshake event=ignored reason=" + reason + " candidateHash=" + _candidateHash());
}

void P2PRound::_log(const std::string& line) const { _options.log(line); }

std::string P2PRound::_candidateHash() const { return p2pDiagnosticHash(_candidateEndpoint); }

bool P2PRound::_validEndpoint(std::optional<std::string_view> endpoint) {
    const std::optional<std::string> canonical = normalizeP2PEndpoint(endpoint);
    if (!canonical) return false;
    // The last colon separates the port, because an IPv6 host has colons of its own; its brackets
    // are removed before the host is parsed.
    const std::size_t colon = canonical->rfind(':');
    if (colon == std::string::npos) return false;
    std::string_view host = std::string_view(*canonical).substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return _validIp(host) && validP2PPort(std::string_view(*canonical).substr(colon + 1));
}

bool P2PRound::_validIp(std::string_view text) {
    const std::optional<IpAddress> address = IpAddress::parse(text);
    if (!address || address->isLoopback() || address->isMulticast() || address->isLinkLocal()) return false;
    const std::size_t size = address->isIpv4() ? 4 : 16;
    // The all-zero address names no reachable host. Private addresses pass, which LAN candidates
    // need.
    return std::any_of(address->bytes(), address->bytes() + size, [](std::uint8_t b) { return b != 0; });
}

}  // namespace lumvale
