/*
 * Runs the worker's side of the control transport: it announces itself, hands its command port to
 * the main side and serves commands through one P2PTcpClient and the collector. Commands run as
 * separate coroutines, and their outcomes go back on the event port under the number they came
 * with. A "shutdown" command or a failed connection closes the command port and quits the loop.
 * Destroying the worker then completes _stopping, which the collector was given as its signal to
 * give up.
 */
#include "app/awg/p2p/p2p_tcp_worker.h"

#include "app/awg/p2p/p2p_errors.h"
#include "app/awg/p2p/p2p_tcp_client.h"
#include "app/awg/p2p/p2p_worker_error_diagnostic.h"
#include "base/async/combinators.h"

#include <chrono>

namespace lumvale {
namespace {

std::int64_t wallMicros(const base::Clock& clock) {
    return std::chrono::duration_cast<std::chrono::microseconds>(clock.now().time_since_epoch()).count();
}

class P2PTcpWorker : public std::enable_shared_from_this<P2PTcpWorker> {
public:
    // The connect budget is the client's default of 6000 ms, which is room for three attempts of
    // 2000 ms. The log callback captures the port and not the worker, so the client can still log
    // while the worker is being destroyed.
    P2PTcpWorker(P2PTcpWorkerArgs args, P2PWorkerLoop& loop)
        : _args(std::move(args)),
          _loop(loop),
          _client({_args.attemptLimit, P2PTcpClient::Limits{}.connectBudget, _args.longRequestLimit, _args.requestLimit},
                  [port = _args.eventPort](const std::string& line) { port->send({base::Json{{"log", line}}, nullptr}); },
                  *_args.clock) {}

    // Separate from the constructor because weak_from_this is empty until a shared_ptr owns the
    // object.
    void start() {
        const auto began = _args.clock->monotonicNow();
        _send({{"workerEvent", "entry"}, {"sentUs", wallMicros(*_args.clock)}});
        std::weak_ptr<P2PTcpWorker> weak = weak_from_this();
        _commands = LoganMailbox::open([weak](LoganMessage message) {
            if (auto self = weak.lock()) self->_onCommand(std::move(message.value));
        });
        // A failed connection ends the worker: with its command port closed
        // nothing can reach it any more, and the main side sees it exit.
        _client.closedSignal().onComplete([weak](const auto&) {
            if (auto self = weak.lock()) {
                self->_send({{"terminated", true}});
                self->_commands->close();
                self->_loop.quit();
            }
        });
        // Measured on the monotonic clock, so a change of the wall time used for sentUs cannot
        // distort it.
        const auto setupUs =
            std::chrono::duration_cast<std::chrono::microseconds>(_args.clock->monotonicNow() - began).count();
        // Sent last: once the main side holds the port it may send "connect", and by now the
        // failure handler is in place.
        _args.eventPort->send({base::Json{{"workerEvent", "ready"}, {"sentUs", wallMicros(*_args.clock)}, {"setupUs", setupUs}},
                               _commands});
    }

    // Runs on the worker's thread once its loop has ended: what still waits gives up.
    ~P2PTcpWorker() {
        if (_commands) _commands->close();
        _stopping.complete();
    }

private:
    void _send(base::Json message) { _args.eventPort->send({std::move(message), nullptr}); }

    void _onCommand(base::Json command) {
        if (!command.is_object()) return;
        const std::string operation = base::json::string(command, "operation").value_or("");
        // Handled at once and without a reply. Closing the client does not complete closedSignal,
        // so no "terminated" message follows and the main side just sees the exit.
        if (operation == "shutdown") {
            _client.close();
            _commands->close();
            _loop.quit();
            return;
        }
        // A command without an id is answered with a null id, which the main side ignores.
        const base::Json id = command.contains("id") ? command["id"] : base::Json();
        if (operation == "connect") _send({{"workerEvent", "connectReceived"}});
        base::spawn(_serve(weak_from_this(), id, operation, command.contains("value") ? command["value"] : base::Json()));
    }

    // Each command on its own: the outcome goes back as {"id", "value"} or {"id", "error", "diagnostic"}.
    static base::Future<void> _serve(std::weak_ptr<P2PTcpWorker> weak, base::Json id, std::string operation,
                                     base::Json value) {
        base::Json outcome;
        std::exception_ptr failure;
        try {
            auto self = weak.lock();
            if (!self) co_return;
            base::Future<base::Json> result = self->_run(operation, std::move(value));
            // Dropped before the wait, so a command in progress does not keep the worker alive
            // after its loop has ended. If the worker is gone on resuming, no reply is sent.
            self.reset();
            outcome = co_await result;
        } catch (...) {
            failure = std::current_exception();
        }
        auto self = weak.lock();
        if (!self) co_return;
        if (!failure) {
            self->_send({{"id", id}, {"value", outcome}});
            co_return;
        }
        // Only the kind of failure crosses to the main side: "timeout" becomes P2PTransportTimeout
        // there, anything else a P2PStateError.
        bool timedOut = false;
        try {
            std::rethrow_exception(failure);
        } catch (const base::TimeoutException&) {
            timedOut = true;
        } catch (...) {
        }
        self->_send({{"id", id}, {"error", timedOut ? "timeout" : "transport_error"},
                     {"diagnostic", p2pWorkerErrorDiagnostic(failure)}});
    }

    // Not a coroutine, so the reference to operation is used only during the call. An unknown
    // operation gives a failed future, which _serve reports like other errors.
    base::Future<base::Json> _run(const std::string& operation, base::Json value) {
        if (operation == "connect") return _asJson(_client.connect(_args.target, _args.controlPort));
        if (operation == "request") return _client.request(std::move(value));
        if (operation == "collect") {
            auto port = _args.eventPort;
            auto snapshot = _args.collector->collect(_args.config.getCloudPeer(), _args.config, _args.wireGuardPort,
                                                     [port](base::Json message) { port->send({std::move(message), nullptr}); },
                                                     _stopping.future());
            return _snapshotJson(std::move(snapshot));
        }
        return base::Future<base::Json>::error(std::make_exception_ptr(P2PStateError("Unknown P2P transport operation")));
    }

    // Gives connect a null value, so that its reply has the same form as the others.
    static base::Future<base::Json> _asJson(base::Future<void> done) {
        co_await done;
        co_return base::Json();
    }
    static base::Future<base::Json> _snapshotJson(base::Future<P2PLocalNetworkSnapshot> snapshot) {
        co_return (co_await snapshot).toJson();
    }

    P2PTcpWorkerArgs _args;
    P2PWorkerLoop& _loop;
    P2PTcpClient _client;
    std::shared_ptr<LoganMailbox> _commands;
    base::Completer<void> _stopping;
};

}  // namespace

// The returned pointer is the lasting owner, as the callbacks hold weak ones. It must be kept
// while the loop runs, or commands would find no worker.
std::shared_ptr<void> p2pTcpWorker(P2PTcpWorkerArgs args, P2PWorkerLoop& loop) {
    auto worker = std::make_shared<P2PTcpWorker>(std::move(args), loop);
    worker->start();
    return worker;
}

}  // namespace lumvale
