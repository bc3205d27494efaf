#pragma once
// The main side of a negotiation round's control transport: starts the
// round's worker (p2p_tcp_worker.h), waits for it to be ready and connected,
// and performs remote calls on it (collect the local network facts, one
// control request and its reply). One transport and one worker per round;
// never restarted.
//
// Thread rule: the UI thread's loop. Hold it in a shared_ptr: its operations
// keep it alive until they end. It sets no limit of its own on collect and
// request; the worker's limits and the round's deadline bound them.
#include "app/awg/p2p/p2p_local_network_collection.h"
#include "app/awg/p2p/p2p_tcp_worker.h"
#include "app/awg/p2p/p2p_worker_startup_timing.h"
#include "app/awg/p2p/p2p_worker_threads.h"
#include "app/network/_models/net_config.h"
#include "app/utils/logan/logan_mailbox.h"
#include "base/async/clock.h"
#include "base/async/combinators.h"
#include "base/async/future.h"
#include "base/json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

// A remote call that the worker reported as timed out.
class P2PTransportTimeout : public base::TimeoutException {
public:
    P2PTransportTimeout() : base::TimeoutException(base::Duration::zero(), "P2P transport timeout") {}
};

class P2PTcpTransport : public std::enable_shared_from_this<P2PTcpTransport> {
public:
    static constexpr int kControlPort = 58080;
    static constexpr base::Duration kAttemptLimit{2000};
    static constexpr base::Duration kRequestLimit{3000};
    static constexpr base::Duration kLongRequestLimit{15000};
    static constexpr base::Duration kReadyLimit{5000};
    static constexpr base::Duration kConnectRpcLimit{7000};
    static constexpr base::Duration kShutdownLimit{800};
    static constexpr const char* kWorkerDebugName = "Lumvale-P2P-TCP";

    using Log = std::function<void(const std::string& line)>;
    using WorkerEntry = std::function<std::shared_ptr<void>(P2PTcpWorkerArgs, P2PWorkerLoop&)>;

    struct Setup {
        std::string target;
        NetConfig config;
        int wireGuardPort = 0;
        std::shared_ptr<const P2PLocalNetworkCollection> collector;
        Log log;  // the round's log
        P2PWorkerThreads& threads;
        base::Clock& clock;
        WorkerEntry workerEntry = p2pTcpWorker;
    };

    static std::shared_ptr<P2PTcpTransport> create(Setup setup);
    ~P2PTcpTransport();

    // Done when the worker is ready and connected; memoised.
    base::Future<void> start();
    base::Future<P2PLocalNetworkSnapshot> collect();
    base::Future<base::Json> request(base::Json message);
    // Never fails; memoised.
    base::Future<void> close();
    // Completes when the transport fails.
    base::Future<void> terminatedSignal() const { return _terminatedSignal.future(); }
    // Where the transport is: "created", "spawnRequested", ..., "connectRpc", ..., "closed".
    const std::string& stage() const { return _stage; }

private:
    explicit P2PTcpTransport(Setup setup);

    base::Future<void> _start();
    base::Future<void> _close();
    base::Future<base::Json> _rpc(const std::string& operation, std::optional<base::Json> value = std::nullopt);
    void _onEvent(LoganMessage message);
    void _onExit();
    void _onError(const base::Json& message);
    void _failed(const std::string& reason, bool logged = false);
    void _logWorker(const std::string& event, const std::string& reason, const std::string& diagnostic = "");
    std::int64_t _elapsedMs() const;

    Setup _setup;
    base::Completer<void> _terminatedSignal;
    base::Completer<void> _exitSignal;
    base::Completer<std::shared_ptr<LoganMailbox>> _readySignal;
    std::map<std::int64_t, base::Completer<base::Json>> _pendingCalls;
    std::shared_ptr<LoganMailbox> _eventPort;
    std::shared_ptr<LoganMailbox> _exitPort;
    std::shared_ptr<LoganMailbox> _errorPort;
    std::unique_ptr<P2PWorkerHandle> _worker;
    std::shared_ptr<LoganMailbox> _commandPort;
    base::Future<void> _startOperation;
    base::Future<void> _closeOperation;
    bool _closed = false;
    bool _shut = false;
    std::int64_t _callCounter = 0;
    std::string _stage = "created";
    std::optional<base::Clock::MonotonicTime> _stopwatch;
    bool _spawnConfirmed = false;
    bool _entryObserved = false;
    bool _readyReceived = false;
    P2PWorkerStartupTiming _startupTiming;
};

}  // namespace lumvale
