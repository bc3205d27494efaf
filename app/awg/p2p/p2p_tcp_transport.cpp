/*
 * Drives one worker from the main side through mailboxes. Starting spawns it, waits until it hands
 * over its command port, then makes the first remote call, "connect". A call is entered in
 * _pendingCalls under a number, goes out on the command port and is completed when _onEvent sees
 * that number come back. Failures reported by the worker and the time limits in _start meet in
 * _failed, which completes terminatedSignal and closes. Once _closed is set, new calls are
 * refused, and _close waits a bounded time for the worker's exit before it lets go of the ports.
 */
#include "app/awg/p2p/p2p_tcp_transport.h"

#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "app/awg/p2p/p2p_errors.h"
#include "app/awg/p2p/p2p_worker_error_diagnostic.h"
#include "app/utils/text_util.h"

namespace lumvale {

std::shared_ptr<P2PTcpTransport> P2PTcpTransport::create(Setup setup) {
    return std::shared_ptr<P2PTcpTransport>(new P2PTcpTransport(std::move(setup)));
}

// _startupTiming takes its clock from _setup, not from the moved parameter, so _setup must stay
// declared before it in the class.
P2PTcpTransport::P2PTcpTransport(Setup setup) : _setup(std::move(setup)), _startupTiming(_setup.clock) {}

// _close holds a shared_ptr while it waits, so this cannot run in the middle of it. After a
// finished close _commandPort is null and no second shutdown is sent.
P2PTcpTransport::~P2PTcpTransport() {
    // A transport dropped without close still lets its worker go.
    if (_commandPort) _commandPort->send({base::Json{{"operation", "shutdown"}}, nullptr});
    for (auto* port : {&_eventPort, &_exitPort, &_errorPort}) {
        if (*port) (*port)->close();
    }
}

// The first call runs _start and later calls get the same future, so a failed start is not tried
// again.
base::Future<void> P2PTcpTransport::start() {
    if (!_startOperation.isValid()) _startOperation = _start();
    return _startOperation;
}

base::Future<void> P2PTcpTransport::close() {
    if (!_closeOperation.isValid()) _closeOperation = _close();
    return _closeOperation;
}

base::Future<void> P2PTcpTransport::_start() {
    // Keeps the transport alive across the waits below, even if its owner lets go of it.
    auto self = shared_from_this();
    if (_closed) throw P2PStateError("P2P transport closed");
    _stopwatch = _setup.clock.monotonicNow();
    _startupTiming.start();
    _stage = "spawnRequested";
    // The transport owns the mailboxes and they own these callbacks; a shared_ptr captured here
    // would form a cycle and the destructor would never run.
    std::weak_ptr<P2PTcpTransport> weak = self;
    _eventPort = LoganMailbox::open([weak](LoganMessage message) {
        if (auto t = weak.lock()) t->_onEvent(std::move(message));
    });
    _exitPort = LoganMailbox::open([weak](LoganMessage) {
        if (auto t = weak.lock()) t->_onExit();
    });
    _errorPort = LoganMailbox::open([weak](LoganMessage message) {
        if (auto t = weak.lock()) t->_onError(message.value);
    });

    // The values go by position, and the three limits share one type, so swapping them would still
    // compile. The worker gets the clock as a pointer, so the clock must outlive it.
    P2PTcpWorkerArgs args{_eventPort,    _setup.target,  kControlPort,      _setup.config, _setup.wireGuardPort,
                          kAttemptLimit, kRequestLimit, _setup.collector, kLongRequestLimit, &_setup.clock};
    try {
        _worker = _setup.threads.spawn({kWorkerDebugName,
                                        [entry = _setup.workerEntry, args = std::move(args)](P2PWorkerLoop& loop) {
                                            return entry(args, loop);
                                        },
                                        _exitPort, _errorPort});
        _spawnConfirmed = true;
        _stage = "spawned";
    } catch (...) {
        _logWorker("spawnFailed", "isolateSpawn", p2pWorkerErrorDiagnostic(std::current_exception()));
        _failed("spawnFailed");
    }

    try {
        co_await base::timeout(_readySignal.future(), kReadyLimit, _setup.clock);
    } catch (const base::TimeoutException&) {
        _startupTiming.stop();
        _logWorker("readyTimeout", "readyNotReceived");
        _failed("readyTimeout", false);
        throw P2PStateError("P2P TCP worker ready timeout");
    }
    // The transport may have been closed between the ready signal and this point.
    if (_closed) throw P2PStateError("P2P transport closed");

    _stage = "connectRpc";
    // The order of the handlers matters: P2PTransportTimeout derives from base::TimeoutException.
    // It is the worker's own report and passes through unchanged, while a silent worker is logged
    // and the transport closed here. The 7000 ms limit lies above the client's 6000 ms connect
    // budget, which leaves the worker time to answer first.
    try {
        co_await base::timeout(_rpc("connect"), kConnectRpcLimit, _setup.clock);
    } catch (const P2PTransportTimeout&) {
        throw;
    } catch (const base::TimeoutException&) {
        _logWorker("connectTimeout", "connectRpc");
        _failed("connectTimeout", true);
        throw P2PStateError("P2P TCP connect RPC timeout");
    }
}

base::Future<P2PLocalNetworkSnapshot> P2PTcpTransport::collect() {
    auto self = shared_from_this();
    const base::Json value = co_await _rpc("collect");
    co_return P2PLocalNetworkSnapshot::fromJson(value);
}

base::Future<base::Json> P2PTcpTransport::request(base::Json message) { return _rpc("request", std::move(message)); }

// Sends a numbered command and returns the future of its reply. Before "ready" has brought the
// command port, or after close, the result is a failed future, not a throw.
base::Future<base::Json> P2PTcpTransport::_rpc(const std::string& operation, std::optional<base::Json> value) {
    if (_closed || !_commandPort) {
        return base::Future<base::Json>::error(std::make_exception_ptr(P2PStateError("P2P transport unavailable")));
    }
    const std::int64_t id = ++_callCounter;
    auto& completer = _pendingCalls[id];
    base::Json command{{"id", id}, {"operation", operation}};
    if (value) command["value"] = std::move(*value);
    if (operation == "collect") _stage = "collectRpc";
    if (operation == "request") _stage = "requestRpc";
    // Taken before the command goes out, because the reply handler removes this map entry.
    auto reply = completer.future();
    _commandPort->send({std::move(command), nullptr});
    return reply;
}

// Sorts what the worker sends: startup events, log lines, the termination notice and, last,
// replies to calls. For example, "connect" is call 1 after a start, so a first collect is call 2,
// and {"id": 2, "value": ...} completes that collect. Messages of another shape, and replies whose
// number is no longer pending, are dropped.
void P2PTcpTransport::_onEvent(LoganMessage message) {
    const base::Json& m = message.value;
    if (!m.is_object()) return;
    const std::optional<std::string> event = base::json::string(m, "workerEvent");
    if (event == "entry") {
        _startupTiming.observeEntry(base::json::integer(m, "sentUs").value_or(0));
        _entryObserved = true;
        if (!_closed) _stage = "entered";
        return;
    }
    if (event == "ready" && message.port) {
        _startupTiming.observeReady(base::json::integer(m, "sentUs").value_or(0),
                                    base::json::integer(m, "setupUs").value_or(-1));
        _commandPort = message.port;
        _readyReceived = true;
        if (!_closed) _stage = "ready";
        // A worker that becomes ready while _close is waiting could not be told to stop earlier,
        // as its command port was unknown. It is told now, so that it can exit before the limit
        // runs out.
        if (_closed) _commandPort->send({base::Json{{"operation", "shutdown"}}, nullptr});
        if (!_readySignal.isCompleted()) _readySignal.complete(_commandPort);
        return;
    }
    if (event == "connectReceived") return;
    if (base::json::string(m, "tag") == "printLogToLocation") {
        const base::Json* data = base::json::member(m, "data");
        if (data != nullptr && data->is_object()) {
            if (auto line = base::json::string(*data, "message")) _setup.log(*line);
            return;
        }
    }
    if (auto line = base::json::string(m, "log")) {
        _setup.log(*line);
        return;
    }
    if (const base::Json* terminated = base::json::member(m, "terminated"); terminated && *terminated == true) {
        _logWorker("terminated", "workerReportedTermination");
        _failed("workerReportedTermination", true);
        return;
    }
    const base::Json* idValue = base::json::member(m, "id");
    if (idValue == nullptr || !idValue->is_number_integer()) return;
    const std::int64_t id = idValue->get<std::int64_t>();
    auto it = _pendingCalls.find(id);
    if (it == _pendingCalls.end()) return;
    // Moved out and erased before it is completed, since completing may resume a caller that makes
    // a new call or closes the transport, and both change the map.
    auto completer = std::move(it->second);
    _pendingCalls.erase(it);
    const base::Json* error = base::json::member(m, "error");
    if (error != nullptr && !error->is_null()) {
        if (auto diagnostic = base::json::string(m, "diagnostic")) {
            _setup.log("P2P TCP worker event=rpcError stage=" + _stage + " rpcId=" + std::to_string(id) + " " + *diagnostic);
        }
        // "timeout" becomes a type of its own, so that callers can tell it from other failures of
        // the call.
        if (*error == "timeout") return completer.completeError(P2PTransportTimeout());
        return completer.completeError(P2PStateError("P2P transport operation failed"));
    }
    const base::Json* value = base::json::member(m, "value");
    completer.complete(value ? *value : base::Json());
}

void P2PTcpTransport::_onExit() {
    // Completed before _failed runs, so the close it starts need not wait for an exit that has
    // already happened. During a close already under way, this is what ends the wait.
    if (!_exitSignal.isCompleted()) _exitSignal.complete();
    if (!_closed) _logWorker("exit", "unexpected");
    _failed("workerExit", true);
}

// Accepts either a pair of error and stack text or the bare error. ["boom", "trace"] gives the
// error "boom" with the stack "trace"; a non-string error is written as its JSON text.
void P2PTcpTransport::_onError(const base::Json& message) {
    base::Json error = message;
    std::optional<std::string> stack;
    if (message.is_array() && message.size() == 2) {
        error = message[0];
        if (message[1].is_string()) stack = message[1].get<std::string>();
    }
    const std::string diagnostic =
        error.is_null() ? "unknown"
                        : p2pWorkerErrorDiagnostic(std::make_exception_ptr(P2PRemoteError(
                                                       error.is_string() ? error.get<std::string>() : error.dump())),
                                                   stack);
    _logWorker("error", "isolateError", diagnostic);
    _failed("workerError", true);
}

// The first failure wins, and after a deliberate close nothing happens, so terminatedSignal then
// stays open. Pass logged as true when the caller has written its own line; otherwise a "failed"
// line is added. The future of close can be dropped, because _closeOperation keeps it.
void P2PTcpTransport::_failed(const std::string& reason, bool logged) {
    if (_closed) return;
    if (!logged) _logWorker("failed", reason);
    if (!_terminatedSignal.isCompleted()) _terminatedSignal.complete();
    close();
}

base::Future<void> P2PTcpTransport::_close() {
    auto self = shared_from_this();
    _startupTiming.stop();
    _closed = true;
    _stage = "closing";
    // Wakes a start that still waits for the worker, instead of leaving it to its time limit.
    if (_startOperation.isValid() && !_readySignal.isCompleted()) {
        _readySignal.completeError(P2PStateError("P2P transport closed"));
    }
    // The calls are failed from a local map, so callers that resume cannot disturb the loop. With
    // _closed already set, any new call they make is refused.
    auto pending = std::move(_pendingCalls);
    _pendingCalls.clear();
    for (auto& [id, completer] : pending) completer.completeError(P2PStateError("P2P transport closed"));
    if (_commandPort) _commandPort->send({base::Json{{"operation", "shutdown"}}, nullptr});
    // The ports must stay open during this wait, since the exit notice arrives on one of them.
    // Without a start there is no event port and nothing to wait for. A worker still silent after
    // 800 ms is killed.
    if (_eventPort && !_exitSignal.isCompleted()) {
        try {
            co_await base::timeout(_exitSignal.future(), kShutdownLimit, _setup.clock);
        } catch (const base::TimeoutException&) {
            _logWorker("shutdownTimeout", "exitNotConfirmed");
            if (_worker) {
                _logWorker("forceKill", "shutdownTimeout");
                _worker->kill();
            }
        }
    }
    _shut = true;
    _worker.reset();
    _commandPort.reset();
    for (auto* port : {&_eventPort, &_exitPort, &_errorPort}) {
        if (*port) (*port)->close();
    }
    _stage = "closed";
}

std::int64_t P2PTcpTransport::_elapsedMs() const {
    // Lines logged before a start report 0.
    if (!_stopwatch) return 0;
    return std::chrono::duration_cast<base::Duration>(_setup.clock.monotonicNow() - *_stopwatch).count();
}

// Reads _stage as it is now, so callers log before they call _failed; afterwards the line would
// say "closing" instead of where the failure occurred. The endpoint appears only as a hash.
void P2PTcpTransport::_logWorker(const std::string& event, const std::string& reason, const std::string& diagnostic) {
    std::string line = "P2P TCP worker event=" + event +
                       " controlEndpointHash=" + p2pDiagnosticHash(_setup.target + ":" + std::to_string(kControlPort)) +
                       " stage=" + _stage + " elapsedMs=" + std::to_string(_elapsedMs()) +
                       " spawnConfirmed=" + text_util::boolText(_spawnConfirmed) +
                       " entryObserved=" + text_util::boolText(_entryObserved) +
                       " readyReceived=" + text_util::boolText(_readyReceived) + " buildMode=release " +
                       _startupTiming.fields() + " reason=" + reason;
    if (!diagnostic.empty()) line += " " + diagnostic;
    _setup.log(line);
}

}  // namespace lumvale
