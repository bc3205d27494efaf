#include "app/awg/p2p/grpc/local_grpc_server.h"

#include "app/awg/p2p/grpc/grpc_health_probe.h"
#include "app/awg/p2p/grpc/interrupt_signal.h"
#include "app/awg/p2p/grpc/stream_read_window.h"
#include "app/awg/p2p/grpc/stream_owner_lookup.h"
#include "app/awg/p2p/grpc/ui_loop_poster.h"
#include "app/utils/io_exceptions.h"
#include "app/utils/logan/bounded_log_lines.h"
#include "base/async/uncaught.h"
#include "base/async/combinators.h"
#include "base/async/lifetime.h"

#include "chat.grpc.pb.h"

#include <grpcpp/grpcpp.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace lumvale {
namespace {

// Milliseconds, used twice in stopImpl: as gRPC's own deadline for open calls and as the longest
// the UI side waits for the shutdown thread.
constexpr base::Duration kShutdownLimit{2000};
// The pause in stopImpl before the listener closes: 50 ms for a fast stop, 500 ms otherwise.
constexpr base::Duration kFastNoticeWait{50};
constexpr base::Duration kNoticeWait{500};
constexpr std::int64_t kStopNoticeId = -1;
constexpr const char* kStopNoticeText = "I'm stop grpc server";

std::string refusalCountLine(int unlogged) {
    return "chat stream refused " + std::to_string(unlogged) + " more times within " +
           std::to_string(BoundedLogLines::kInterval.count()) + " s";
}

class ChatReactor;

// Shared by one stream's reactor (gRPC threads) and its session (UI thread):
// starts writes and the end of the stream, at most one write at a time, and
// never after the reactor is gone; and keeps the stream's reads within its
// read window.
class StreamLink {
public:
    explicit StreamLink(ChatReactor* reactor) : _reactor(reactor) {}

    // A message of `bytes` was read and `deliver` hands it to the UI loop; answers
    // whether the reactor reads on now. Both under one lock: a read that the UI loop
    // restarts meanwhile cannot hand on a later message first.
    template <class Deliver>
    bool read(std::size_t bytes, Deliver deliver) {
        std::lock_guard lock(_mutex);
        // The message is posted before it is counted, but handled() needs the same lock, so its
        // bytes cannot be taken off the window before they were added.
        deliver();
        return _window.read(bytes);
    }
    // The UI loop has handled a message of `bytes`; a stopped stream reads again.
    void handled(std::size_t bytes);
    void write(const ChatMessage& message);
    // Ends the stream once; after a write in flight when there is one.
    void finish();
    void writeDone();
    // Waits for a call in progress on the other thread; later calls find a null reactor and leave
    // it alone.
    void detach() {
        std::lock_guard lock(_mutex);
        _reactor = nullptr;
    }

private:
    // The caller holds _mutex.
    void finishLocked();

    // Recursive: gRPC may run a reaction inline in the call that started it.
    std::recursive_mutex _mutex;
    ChatReactor* _reactor;
    StreamReadWindow _window;
    bool _writing = false;
    // Set when finish() arrives during a write; writeDone() then ends the stream.
    bool _finishPending = false;
    bool _finished = false;
};

}  // namespace

// The UI side of the server's service: the open engine streams (sessions).
class ChatServiceImpl : public std::enable_shared_from_this<ChatServiceImpl> {
public:
    explicit ChatServiceImpl(LocalGrpcServer::Impl& server) : _server(server) {}

    void opened(const std::shared_ptr<StreamLink>& link);
    void incoming(const std::shared_ptr<StreamLink>& link, const ChatMessage& message);
    void writeDone(const std::shared_ptr<StreamLink>& link, bool ok);
    void ended(const std::shared_ptr<StreamLink>& link, bool cancelled);
    void refused(const std::string& peer, const std::optional<StreamOwner>& owner);

    // Puts `message` onto every open stream that is not a health probe's.
    void broadcast(const ChatMessage& message);
    bool hasEngineStream() const;
    base::Future<void> cancelAllSessions();

private:
    // UI-thread state of one stream. `writing` stays true until the posted writeDone event
    // arrives, so it clears later than the link's own flag; `closed` bars further messages.
    struct ChatSession {
        std::shared_ptr<StreamLink> link;
        std::deque<ChatMessage> queue;
        bool writing = false;
        bool closed = false;
        bool isHealthProbe = false;
    };
    using SessionPtr = std::shared_ptr<ChatSession>;

    SessionPtr find(const std::shared_ptr<StreamLink>& link) const;
    void enqueue(const SessionPtr& session, ChatMessage message);
    void pump(const SessionPtr& session);
    void endForwarding(const SessionPtr& session);

    LocalGrpcServer::Impl& _server;
    std::vector<SessionPtr> _sessions;  // in the order the streams opened
};

namespace {

// One engine stream on gRPC's threads: reads and reports every event to the
// UI loop, writes what the UI loop starts.
class ChatReactor final : public grpc::ServerBidiReactor<chat::ChatMessage, chat::ChatMessage> {
public:
    ChatReactor(std::shared_ptr<UiLoopPoster> poster, std::weak_ptr<ChatServiceImpl> service)
        : _poster(std::move(poster)), _service(std::move(service)), _link(std::make_shared<StreamLink>(this)) {
        // Posted before the first read starts, because incoming() drops a message whose session
        // does not exist yet. This relies on the poster keeping the order of events.
        post([](ChatServiceImpl& s, const std::shared_ptr<StreamLink>& link) { s.opened(link); });
        StartRead(&_in);
    }

    void startRead() { StartRead(&_in); }

    // gRPC uses _out until OnWriteDone, so a second write before then would overwrite a message
    // being sent. StreamLink::write prevents that.
    void startWrite(const ChatMessage& message) {
        _out.set_json(message.json);
        _out.set_type(message.type);
        StartWrite(&_out);
    }

    void OnReadDone(bool ok) override {
        if (!ok) return;  // the engine ended its side; the stream stays until finished
        // Copied out because the next read reuses _in.
        ChatMessage message{_in.json(), _in.type()};
        const std::size_t bytes = message.json.size() + message.type.size();
        // Counted before the UI loop can handle it; a stopped stream is read again from there.
        const bool readOn = _link->read(bytes, [&] {
            // The same byte count goes to read() and handled(): 100 bytes of json with a 6-byte
            // type add 106 and later take off 106. Different counts would make the window drift.
            post([message, bytes](ChatServiceImpl& s, const std::shared_ptr<StreamLink>& link) {
                s.incoming(link, message);
                link->handled(bytes);
            });
        });
        // When the answer is false, the restart is left to StreamLink::handled; starting a read
        // here as well could put two reads in flight.
        if (readOn) StartRead(&_in);
    }

    void OnWriteDone(bool ok) override {
        // The link must be free before the UI loop hears of it: writeDone there may pump the next
        // message at once, and StreamLink::write drops a message while _writing is set.
        _link->writeDone();
        post([ok](ChatServiceImpl& s, const std::shared_ptr<StreamLink>& link) { s.writeDone(link, ok); });
    }

    void OnCancel() override {
        // A cancelled call must still be finished before gRPC lets it go.
        _link->finish();
        post([](ChatServiceImpl& s, const std::shared_ptr<StreamLink>& link) { s.ended(link, true); });
    }

    // The last reaction gRPC runs for a stream. The link is detached first, so the UI side cannot
    // reach a deleted reactor, and the event is posted while the members still exist.
    void OnDone() override {
        _link->detach();
        post([](ChatServiceImpl& s, const std::shared_ptr<StreamLink>& link) { s.ended(link, false); });
        delete this;
    }

private:
    // The event captures the link and a weak service but not the reactor, so it may run after the
    // reactor is deleted. If the service is gone by then, the event is dropped.
    void post(std::function<void(ChatServiceImpl&, const std::shared_ptr<StreamLink>&)> event) {
        _poster->post([service = _service, link = _link, event = std::move(event)] {
            if (auto alive = service.lock()) event(*alive, link);
        });
    }

    std::shared_ptr<UiLoopPoster> _poster;
    std::weak_ptr<ChatServiceImpl> _service;
    std::shared_ptr<StreamLink> _link;
    chat::ChatMessage _in;
    chat::ChatMessage _out;
};

void StreamLink::handled(std::size_t bytes) {
    std::lock_guard lock(_mutex);
    // The window is updated first in the condition, so the bytes are taken off even when the
    // stream has finished and no read may start.
    if (_window.handled(bytes) && _reactor != nullptr && !_finished) _reactor->startRead();
}

// A message is dropped without notice once the stream is ending or gone. The session then gets no
// writeDone event; the reactor's ended event clears it away.
void StreamLink::write(const ChatMessage& message) {
    std::lock_guard lock(_mutex);
    if (_reactor == nullptr || _finished || _finishPending || _writing) return;
    // Set before the write starts, since the completion may run inline and must find the flag to
    // clear.
    _writing = true;
    _reactor->startWrite(message);
}

// May be called repeatedly and from either side. With a write in flight it only notes the wish:
// OnWriteDone calls writeDone(), which clears _writing and then finishes.
void StreamLink::finish() {
    std::lock_guard lock(_mutex);
    if (_writing) {
        _finishPending = true;
        return;
    }
    finishLocked();
}

void StreamLink::writeDone() {
    std::lock_guard lock(_mutex);
    _writing = false;
    if (_finishPending) finishLocked();
}

void StreamLink::finishLocked() {
    if (_reactor == nullptr || _finished) return;
    // gRPC allows one Finish per call, so the flag is set before Finish can trigger a reaction
    // that comes back here.
    _finished = true;
    _reactor->Finish(grpc::Status::OK);
}

// A stream from a process that may not be the engine: ended at once, before
// it reads or writes anything.
class RefusedStream final : public grpc::ServerBidiReactor<chat::ChatMessage, chat::ChatMessage> {
public:
    RefusedStream() { Finish(grpc::Status(grpc::StatusCode::PERMISSION_DENIED, "not the tunnel engine")); }
    void OnDone() override { delete this; }
};

// The entry point gRPC calls for each new stream, on its own threads. `owners` is therefore used
// off the UI thread, must tolerate that, and must outlive this object.
class ChatGrpcService final : public chat::ChatService::CallbackService {
public:
    ChatGrpcService(std::shared_ptr<UiLoopPoster> poster, std::weak_ptr<ChatServiceImpl> service,
                    const StreamOwnerLookup& owners)
        : _poster(std::move(poster)), _service(std::move(service)), _owners(owners) {}

    void setServerPort(int port) { _serverPort.store(port); }

    // Only a process of this user, the system account or the tunnel service
    // may be the engine: any other local process could otherwise read every
    // configuration write and inject events that move routes.
    grpc::ServerBidiReactor<chat::ChatMessage, chat::ChatMessage>* Chat(grpc::CallbackServerContext* context) override {
        const std::string peer = context->peer();
        const std::optional<int> clientPort = loopbackPeerPort(peer);
        const int serverPort = _serverPort.load();
        std::optional<StreamOwner> owner;
        // Without a client port, or before the server port is known, the owner stays empty and the
        // stream is refused.
        if (clientPort && serverPort > 0) owner = _owners.ownerOf(LoopbackConnection{serverPort, *clientPort});
        // The reactor owns itself from here and is deleted in its OnDone.
        if (owner && owner->trusted) return new ChatReactor(_poster, _service);
        // The log and its refusal counter belong to the UI thread, so the report is posted with
        // copies of the peer and owner.
        _poster->post([service = _service, peer, owner] {
            if (auto alive = service.lock()) alive->refused(peer, owner);
        });
        return new RefusedStream();
    }

private:
    std::shared_ptr<UiLoopPoster> _poster;
    std::weak_ptr<ChatServiceImpl> _service;
    const StreamOwnerLookup& _owners;
    // Written on the UI thread and read on gRPC's threads; 0 means not known yet.
    std::atomic<int> _serverPort{0};
};

// Threads running gRPC's blocking shutdown; joined when the server object goes.
class ShutdownThreads {
public:
    ~ShutdownThreads() {
        for (auto& thread : _threads) thread.join();
    }
    // A finished thread stays in the list until the destructor joins it, which blocks until the
    // slowest one ends.
    template <class Work>
    void launch(Work work) {
        _threads.emplace_back(std::move(work));
    }

private:
    std::vector<std::thread> _threads;
};

}  // namespace

// One built server: its service, the requested port and, while it serves, the
// gRPC server.
class GrpcServer {
public:
    GrpcServer(int requestedPort, std::shared_ptr<ChatServiceImpl> service, std::shared_ptr<UiLoopPoster> poster,
               const StreamOwnerLookup& owners)
        : _requestedPort(requestedPort), _service(std::move(service)),
          _grpcService(std::make_unique<ChatGrpcService>(std::move(poster), _service, owners)) {}

    // Serves on 127.0.0.1 at the requested port; answers the bound port.
    int serve() {
        grpc::ServerBuilder builder;
        // Without this a second server on the same port would silently share it.
        builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
        int boundPort = 0;
        builder.AddListeningPort("127.0.0.1:" + std::to_string(_requestedPort), grpc::InsecureServerCredentials(),
                                 &boundPort);
        builder.RegisterService(_grpcService.get());
        // Streams can arrive as soon as the server starts, before the bound port is stored below.
        // A fixed requested port lets their owners be looked up already; with 0 they are refused
        // until then.
        _grpcService->setServerPort(_requestedPort);
        _server = builder.BuildAndStart();
        // boundPort stays 0 when the address could not be bound. The SocketException lets
        // startImpl tell this apart from other failures.
        if (!_server || boundPort == 0) {
            _server.reset();
            throw SocketException("Failed to listen on 127.0.0.1:" + std::to_string(_requestedPort), std::nullopt,
                                  "127.0.0.1", _requestedPort);
        }
        running = true;
        if (boundPort < 1 || boundPort > 65535) {
            throw std::runtime_error("gRPC server returned an invalid port: " + std::to_string(boundPort));
        }
        _port = boundPort;
        _grpcService->setServerPort(boundPort);
        return boundPort;
    }

    // None once `running` is cleared, even though the number is still stored.
    std::optional<int> port() const { return running ? _port : std::nullopt; }
    ChatServiceImpl& service() { return *_service; }

    // Shuts the gRPC server down on a thread of `threads`; the returned future
    // completes on the UI loop when it has.
    base::Future<void> shutdown(ShutdownThreads& threads, const std::shared_ptr<UiLoopPoster>& poster,
                                base::Duration limit) {
        running = false;
        base::Completer<void> finished;
        // Ownership moves to the thread, so this works once per object. The blocking Shutdown then
        // cannot stall the UI loop, and the work no longer depends on this GrpcServer.
        threads.launch([server = std::move(_server), grpcService = std::move(_grpcService), poster, finished,
                        limit]() mutable {
            // Waits for open calls until the deadline, then cancels the rest.
            if (server) server->Shutdown(std::chrono::system_clock::now() + limit);
            // The gRPC server goes before the service registered with it, since it may still call
            // into that service until it is gone.
            server.reset();
            grpcService.reset();
            poster->post([finished]() mutable { finished.complete(); });
        });
        return finished.future();
    }

    bool running = false;

private:
    int _requestedPort;
    std::optional<int> _port;
    // Declared before _grpcService, whose constructor is given this member.
    std::shared_ptr<ChatServiceImpl> _service;
    std::unique_ptr<ChatGrpcService> _grpcService;
    std::unique_ptr<grpc::Server> _server;
};

class LocalGrpcServer::Impl {
public:
    // The parameter `log` has been moved from when `refusals` and `probe` are built, so they take
    // this->log. That needs `log` and `poster` to be declared before them.
    Impl(base::Clock& clock, LogSink log, const StreamOwnerLookup& owners, InterruptSignal& interrupt)
        : clock(clock), log(std::move(log)), refusals(clock, this->log, refusalCountLine), owners(owners),
          interrupt(interrupt), poster(std::make_shared<UiLoopPoster>()), probe(poster, clock, this->log) {}

    ~Impl() {
        poster->close();
        // Cancels every call at once; shutdownThreads, destroyed first, joins it.
        if (server) (void)server->shutdown(shutdownThreads, poster, base::Duration::zero());
    }

    // --- lifecycle chain ---

    // Runs `operation` after every operation enqueued before it, whether
    // those failed or not; the caller still receives its own failure.
    template <class T>
    base::Future<T> enqueue(std::function<base::Future<T>()> operation) {
        // The new step waits on the old tail, and the tail becomes a version of the step that
        // cannot fail. A start that throws thus reports to its caller without blocking the stop
        // queued behind it.
        base::Future<T> step = runAfter(tail, lifetime.watch(), std::move(operation));
        tail = swallow(step);
        return step;
    }

    template <class T>
    static base::Future<T> runAfter(base::Future<void> previous, base::LifetimeWatch alive,
                                    std::function<base::Future<T>()> operation) {
        try {
            co_await previous;
        } catch (...) {
        }
        // The operations capture a raw Impl pointer, so this check must come before the call. The
        // function is static and holds its arguments by value for the same reason: it may resume
        // after the Impl is gone.
        if (!alive) throw std::runtime_error("gRPC server is gone");
        co_return co_await operation();
    }

    template <class T>
    static base::Future<void> swallow(base::Future<T> step) {
        try {
            co_await step;
        } catch (...) {
        }
    }

    // --- start ---

    base::Future<int> startImpl(std::optional<int> requestedPort) {
        const auto alive = lifetime.watch();
        if (server && server->running && !stopping) {
            const std::optional<int> port = server->port();
            // Asking for no port or port 0 accepts whatever is running. With a server on 40001, a
            // request for 40001 or 0 leads to a probe and possible reuse, while 40002 goes
            // straight to a rebuild.
            if ((!requestedPort || *requestedPort == 0 || *requestedPort == port) && port) {
                const bool healthy = co_await probe.probe(*port);
                // Any wait may outlast the Impl, so `alive` is tested after it before a member is
                // touched.
                if (!alive) throw std::runtime_error("gRPC server is gone");
                // Tested again because markGrpcServerStopping may have run during the probe.
                if (healthy && server && server->running && !stopping) co_return *port;
            }
            if (server) server->running = false;
            log("gRPC listener unavailable; rebuilding server");
        }
        if (server) {
            // Also reached after a soft stop, which leaves the old server in place with its port;
            // it has to release that port before a new one binds.
            co_await stopImpl(true, true);
            if (!alive) throw std::runtime_error("gRPC server is gone");
        }

        // The mark can be set with no server present, where stopImpl was not run. Left set, it
        // would end the new server's streams as they open, the probe's included.
        stopping = false;
        auto service = std::make_shared<ChatServiceImpl>(*this);
        // Port 0 lets the system choose a free port.
        server = std::make_unique<GrpcServer>(requestedPort.value_or(0), service, poster, owners);
        // Ctrl+C closes the engine streams before the process ends.
        if (!interruptWatch.isActive()) {
            interruptWatch = interrupt.listen([this] { return stop(true, false); });
        }

        // Kept aside because C++ does not allow co_await inside a catch block, and the cleanup
        // below has to wait.
        std::exception_ptr failure;
        int port = 0;
        try {
            port = server->serve();
        } catch (const SocketException& error) {
            log(std::string("Unable to bind gRPC server: ") + error.what());
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!failure) {
            // The probe opens a real stream, so it exercises the owner check, the session and the
            // echo in ChatServiceImpl::incoming as well as the listener.
            const bool healthy = co_await probe.probe(port);
            if (!alive) throw std::runtime_error("gRPC server is gone");
            if (!healthy) failure = std::make_exception_ptr(std::runtime_error("New gRPC server failed its health probe"));
        }
        if (failure) {
            // A server that failed to bind or answer is torn down before the caller gets the
            // original error, so the next start begins with none.
            co_await stopImpl(true, true);
            std::rethrow_exception(failure);
        }
        co_return port;
    }

    base::Future<int> startAndRegister(std::optional<int> requestedPort, Handler newHandler) {
        const auto alive = lifetime.watch();
        const int port = co_await startImpl(requestedPort);
        // Set only after a successful start, because stopImpl, which startImpl may run, clears the
        // handler.
        if (alive) handler = std::move(newHandler);
        co_return port;
    }

    // --- stop ---

    struct StopRequest {
        // Shared with the running stop, which reads the flags again as it goes, so a later call
        // can still strengthen it.
        bool fast;
        bool destroyServer;
        base::Future<void> completion;
    };

    // Joins a stop that is still pending when no start was queued after it. A soft slow stop
    // followed by a destroying fast one becomes a single request with both flags true, and both
    // callers get the same future.
    base::Future<void> stop(bool destroyServer, bool fast) {
        if (lastEnqueuedIsStop && pendingStop && !pendingStop->completion.isCompleted()) {
            pendingStop->fast = pendingStop->fast || fast;
            pendingStop->destroyServer = pendingStop->destroyServer || destroyServer;
            return pendingStop->completion;
        }
        auto request = std::make_shared<StopRequest>(StopRequest{fast, destroyServer, {}});
        request->completion = enqueue<void>([this, request] { return runStop(request); });
        pendingStop = request;
        lastEnqueuedIsStop = true;
        const auto alive = lifetime.watch();
        request->completion.onComplete([this, alive, request](const base::Future<void>&) {
            // Cleared only if it is still this request; a newer stop may have replaced it.
            if (alive && pendingStop == request) pendingStop.reset();
        });
        return request->completion;
    }

    base::Future<void> runStop(std::shared_ptr<StopRequest> request) {
        const auto alive = lifetime.watch();
        bool destroy = false;
        // When a soft stop is upgraded during its first pass, `destroy` is false but the request
        // now says true, so a second pass destroys the server.
        do {
            destroy = request->destroyServer;
            co_await stopImpl(destroy, request->fast);
            if (!alive) co_return;
        } while (!destroy && request->destroyServer);
    }

    base::Future<void> stopImpl(bool destroy, bool fast) {
        const auto alive = lifetime.watch();
        if (!server && !stopping) co_return;
        // Set before anything else: from now on new streams are finished on opening, incoming
        // messages are dropped and pump() ends sessions.
        stopping = true;
        handler = nullptr;
        // After a soft stop `stopping` stays true and the server stays bound until a start or a
        // destroying stop takes it down.
        if (!destroy) {
            log("stopGrpcServer soft stop, defer socket shutdown until restart");
            co_return;
        }

        if (server) {
            std::exception_ptr failure;
            try {
                co_await server->service().cancelAllSessions();
            } catch (...) {
                failure = std::current_exception();
            }
            // Comes before the log call because `log` is a member. Each phase catches its own
            // failure, so the later ones still run.
            if (!alive) co_return;
            if (failure) log("stopGrpcServer cancel sessions failed: " + std::string(base::describeException(failure)));
        }
        if (server) {
            std::exception_ptr failure;
            try {
                co_await sendStopNotice();
                co_await base::delay(fast ? kFastNoticeWait : kNoticeWait, clock);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!alive) co_return;
            if (failure) log("stopGrpcServer notify client failed: " + std::string(base::describeException(failure)));
        }

        // Taken out of the member before the waits, so sends during the shutdown find no server.
        std::unique_ptr<GrpcServer> stopped = std::move(server);
        if (stopped) {
            std::exception_ptr failure;
            try {
                stopped->running = false;
                co_await stopped->service().cancelAllSessions();
                // If the time runs out, only the waiting ends; the thread keeps its server and is
                // joined by shutdownThreads.
                co_await base::timeout(stopped->shutdown(shutdownThreads, poster, kShutdownLimit), kShutdownLimit,
                                       clock);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!alive) co_return;
            if (failure) log("stopGrpcServer shutdown failed: " + std::string(base::describeException(failure)));
        }
        stopping = false;
    }

    // --- sending ---

    base::Future<void> send(std::int64_t id, const std::string& type, const std::string& text) {
        // A configuration that no engine stream can receive must fail visibly, while other types
        // are dropped quietly in that case. Success means the message was handed to the streams'
        // queues, not that it arrived.
        if (type == chat_types::configuration && (!server || stopping || !server->service().hasEngineStream())) {
            return base::Future<void>::error(std::make_exception_ptr(GrpcConfigNotSent()));
        }
        if (server && !stopping) server->service().broadcast(ChatMessage{chatEnvelope(id, type, text), type});
        return base::completed();
    }

    base::Future<void> sendStopNotice() { return send(kStopNoticeId, std::string(chat_types::stopServer), kStopNoticeText); }

    // --- incoming ---

    void forward(const ChatMessage& message) {
        // Exceptions stop here so that the reactor's posted event goes on to StreamLink::handled;
        // otherwise the message's bytes would stay counted in the read window.
        try {
            messages.deliver(message);
            // Called through a copy, because the handler may stop the server, which sets `handler`
            // to null while it is still running.
            if (const Handler current = handler) current(message);
        } catch (const std::exception& error) {
            log(std::string("onMessageReceived error: ") + error.what());
        } catch (...) {
            log("onMessageReceived error: unknown error");
        }
    }

    base::Clock& clock;
    LogSink log;
    BoundedLogLines refusals;
    const StreamOwnerLookup& owners;
    InterruptSignal& interrupt;
    base::StreamSubscription interruptWatch;
    std::shared_ptr<UiLoopPoster> poster;
    GrpcHealthProbe probe;
    ChatMessageListeners messages;
    std::unique_ptr<GrpcServer> server;
    bool stopping = false;
    Handler handler;
    // The end of the lifecycle chain; it completes without error whatever its operation did.
    base::Future<void> tail = base::completed();
    std::shared_ptr<StopRequest> pendingStop;
    bool lastEnqueuedIsStop = false;
    base::Lifetime lifetime;
    // Declared last: destroyed first, after ~Impl queued the last shutdown.
    ShutdownThreads shutdownThreads;
};

// --- ChatServiceImpl ---

void ChatServiceImpl::opened(const std::shared_ptr<StreamLink>& link) {
    // No session is made, so later events of this stream find none and do nothing.
    if (_server.stopping) {
        link->finish();
        return;
    }
    _sessions.push_back(std::make_shared<ChatSession>(ChatSession{link, {}, false, false, false}));
}

void ChatServiceImpl::incoming(const std::shared_ptr<StreamLink>& link, const ChatMessage& message) {
    const SessionPtr session = find(link);
    if (!session || _server.stopping) return;
    if (message.type == chat_types::health) {
        // From here broadcasts skip the stream and hasEngineStream does not count it. The message
        // is echoed unchanged, token included.
        session->isHealthProbe = true;
        enqueue(session, message);
        return;
    }
    _server.forward(message);
}

void ChatServiceImpl::writeDone(const std::shared_ptr<StreamLink>& link, bool ok) {
    const SessionPtr session = find(link);
    if (!session) return;
    session->writing = false;
    if (ok) {
        pump(session);
    } else {
        // A failed write means the stream is broken, so the queued messages are dropped with it.
        endForwarding(session);
    }
}

void ChatServiceImpl::ended(const std::shared_ptr<StreamLink>& link, bool cancelled) {
    // A cancelled stream reports twice, from OnCancel and from OnDone. The first report removes
    // the session, so the second returns here and the cancellation is logged once.
    const SessionPtr session = find(link);
    if (!session) return;
    if (cancelled && !_server.stopping && !session->isHealthProbe) {
        _server.log("chat request stream error: the engine cancelled the stream");
    }
    endForwarding(session);
}

void ChatServiceImpl::refused(const std::string& peer, const std::optional<StreamOwner>& owner) {
    _server.refusals.event("chat stream refused peer=" + peer +
                           " owner=" + (owner ? owner->account : std::string("unknown")));
}

void ChatServiceImpl::broadcast(const ChatMessage& message) {
    // A copy, because enqueue can end a session and erase it from _sessions during the loop.
    const auto sessions = _sessions;
    for (const SessionPtr& session : sessions) {
        if (session->closed || session->isHealthProbe) continue;
        try {
            enqueue(session, message);
        } catch (const std::exception& error) {
            _server.log(std::string("send message fail: ") + error.what());
        }
    }
}

bool ChatServiceImpl::hasEngineStream() const {
    return std::any_of(_sessions.begin(), _sessions.end(),
                       [](const SessionPtr& s) { return !s->closed && !s->isHealthProbe; });
}

base::Future<void> ChatServiceImpl::cancelAllSessions() {
    // Iterates over a copy, since both pump and the erase below change _sessions.
    const auto sessions = _sessions;
    for (const SessionPtr& session : sessions) {
        if (!session->closed) {
            session->closed = true;
            pump(session);
        }
        std::erase(_sessions, session);
    }
    return base::completed();
}

// Matches by link identity; null means the stream has ended or was not admitted.
ChatServiceImpl::SessionPtr ChatServiceImpl::find(const std::shared_ptr<StreamLink>& link) const {
    for (const SessionPtr& session : _sessions) {
        if (session->link == link) return session;
    }
    return nullptr;
}

void ChatServiceImpl::enqueue(const SessionPtr& session, ChatMessage message) {
    if (session->closed) return;
    session->queue.push_back(std::move(message));
    pump(session);
}

// Forwards the next queued message when none is in flight; ends the stream
// when the queue is closed and empty, or at once while the server stops.
void ChatServiceImpl::pump(const SessionPtr& session) {
    // The posted writeDone event calls pump again, so the queue moves on one message per completed
    // write.
    if (session->writing) return;
    if (_server.stopping || (session->closed && session->queue.empty())) {
        endForwarding(session);
        return;
    }
    if (session->queue.empty()) return;
    ChatMessage next = std::move(session->queue.front());
    session->queue.pop_front();
    session->writing = true;
    session->link->write(next);
}

// Safe to repeat. `session` must be the caller's own pointer and not an element of _sessions,
// because the erase shifts those elements while comparing with it.
void ChatServiceImpl::endForwarding(const SessionPtr& session) {
    session->closed = true;
    session->queue.clear();
    session->link->finish();
    std::erase(_sessions, session);
}

// --- LocalGrpcServer ---

LocalGrpcServer::LocalGrpcServer(base::Clock& clock, LogSink log, const StreamOwnerLookup& owners,
                                 InterruptSignal& interrupt)
    : _impl(std::make_unique<Impl>(clock, std::move(log), owners, interrupt)) {}

// Defined here because Impl is complete only in this file.
LocalGrpcServer::~LocalGrpcServer() = default;

base::Future<int> LocalGrpcServer::startGrpcServer(Handler handler, std::optional<int> requestedPort) {
    Impl* impl = _impl.get();
    // Keeps a later stop from joining one queued before this start: stop, start, stop must run as
    // three operations, or the server would be left running.
    impl->lastEnqueuedIsStop = false;
    return impl->enqueue<int>(
        [impl, handler = std::move(handler), requestedPort] { return impl->startAndRegister(requestedPort, handler); });
}

base::Future<void> LocalGrpcServer::stopGrpcServer(bool destroyServer, bool fast) {
    return _impl->stop(destroyServer, fast);
}

base::Future<void> LocalGrpcServer::sendTypedMessageToClients(std::int64_t id, const std::string& type,
                                                              const std::string& text) {
    return _impl->send(id, type, text);
}

base::Future<void> LocalGrpcServer::sendMessageWithStop() { return _impl->sendStopNotice(); }

// Takes effect at once instead of waiting in the chain, so messages stop reaching the handler even
// while a start or stop is in progress. The listener itself stays open, and the next start that
// builds a server clears the mark.
void LocalGrpcServer::markGrpcServerStopping() {
    _impl->stopping = true;
    _impl->handler = nullptr;
}

// Probes the given port directly, without looking at this object's own server or waiting for
// queued operations.
base::Future<bool> LocalGrpcServer::isGrpcServerReady(int port) { return _impl->probe.probe(port); }

ChatMessageListeners& LocalGrpcServer::messages() { return _impl->messages; }

}  // namespace lumvale
