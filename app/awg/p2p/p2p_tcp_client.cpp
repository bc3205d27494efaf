/*
 * Runs a JSON request and reply exchange over one outgoing TCP connection, with at most one
 * request waiting at a time. Connecting makes several attempts within a shared time budget, and
 * the socket belongs to its attempt until that attempt succeeds. Received bytes pass through the
 * reply reader, and each decoded object either completes the waiting request or is dropped and
 * logged. A socket error, undecodable input, a full receive buffer, the peer's end of stream or a
 * request timeout closes the client for good, so a new connection needs a new client.
 */
#include "app/awg/p2p/p2p_tcp_client.h"

#include "app/awg/p2p/p2p_errors.h"
#include "app/awg/p2p/p2p_worker_error_diagnostic.h"
#include "app/utils/io_exceptions.h"
#include "base/async/combinators.h"

#include <QNetworkProxy>

#include <algorithm>
#include <array>
#include <string_view>

namespace lumvale {
namespace {

constexpr qint64 kReadChunk = 65536;
// The api names that may appear in log lines as they are; apiLabelOf turns every other name into
// "other".
constexpr std::array<std::string_view, 5> kControlApis = {"/start/mapping", "/get/network", "/request/network",
                                                          "/request/ping", "/network/status"};

// What an earlier reply may leave unread when a request is sent: at most what
// the receive path lets wait unconsumed, read a chunk at a time.
constexpr int kEarlierReplyChunks = static_cast<int>(P2PReplyReader::kReceiveLimit / kReadChunk);

std::int64_t millis(base::Duration d) { return d.count(); }

// A control api's name, or "other": the agent's own text never goes to the log.
std::string apiLabelOf(const std::string& api) {
    return std::find(kControlApis.begin(), kControlApis.end(), api) != kControlApis.end() ? api : "other";
}

// Labels a reply for the log: "/request/ping/ack" stays as it is, "/x/ack" becomes "other/ack",
// and a name without the "/ack" ending, or a missing one, becomes "other".
std::string replyLabelOf(const base::Json& reply) {
    const std::string api = base::json::string(reply, "api").value_or("");
    constexpr std::string_view kAck = "/ack";
    if (!api.ends_with(kAck)) return "other";
    return apiLabelOf(api.substr(0, api.size() - kAck.size())) + std::string(kAck);
}

// The line that counts the events of one kind that had no line of their own.
BoundedLogLines::CountLine countLineOf(std::string event) {
    return [event = std::move(event)](int unlogged) {
        return "P2P TCP event=" + event + " more=" + std::to_string(unlogged) +
               " withinS=" + std::to_string(BoundedLogLines::kInterval.count());
    };
}

SocketException socketError(const QTcpSocket& socket) {
    return SocketException(socket.errorString().toStdString());
}

}  // namespace

// One connect attempt. The socket stays with the attempt until it succeeds;
// an abandoned attempt aborts and destroys its socket, so a connection that
// would complete later never reaches the client.
struct P2PTcpClient::Attempt {
    std::unique_ptr<QTcpSocket> socket;
    base::Completer<void> done;
    base::Timer limit;
    bool abandoned = false;

    // The first outcome wins: connection, socket error, time limit and close can all race to end
    // the attempt, and a later failure is ignored.
    void fail(std::exception_ptr error) {
        if (!done.isCompleted()) done.completeError(std::move(error));
    }
    // Signals are disconnected before abort so that aborting cannot call back into the handlers.
    // The socket is handed to the event loop for deletion because this may run while one of its
    // signals is still being delivered. The closing fail only matters when the attempt has no
    // outcome yet.
    void abandon() {
        abandoned = true;
        limit.cancel();
        if (socket) {
            QObject::disconnect(socket.get(), nullptr, nullptr, nullptr);
            socket->abort();
            socket.release()->deleteLater();
        }
        fail(std::make_exception_ptr(P2PStateError("P2P TCP connect abandoned")));
    }
};

// The log callbacks and the reader's callbacks capture this, so the client must stay at one
// address for its whole life.
P2PTcpClient::P2PTcpClient(Limits limits, Log log, base::Clock& clock)
    : _limits(limits),
      _log(std::move(log)),
      _clock(clock),
      _droppedReplies(clock, [this](const std::string& line) { _log(line); }, countLineOf("replyDropped")),
      _invalidFrames(clock, [this](const std::string& line) { _log(line); }, countLineOf("invalidFrame")),
      _reader([this](base::Json object) { _onObject(std::move(object)); },
              [this](const std::string& line) { _invalidFrames.event(line); }) {}

P2PTcpClient::~P2PTcpClient() { close(); }

base::Future<void> P2PTcpClient::connect(std::string host, int port) {
    if (_closed || _socket || _connecting) {
        return base::Future<void>::error(std::make_exception_ptr(P2PStateError("P2P TCP unavailable")));
    }
    return _connect(std::move(host), port);
}

base::Future<void> P2PTcpClient::_connect(std::string host, int port) {
    _connecting = true;
    // Tells, after the wait below, whether the client still exists; once it is gone no member may
    // be touched.
    auto alive = _lifetime.watch();
    const auto budgetStart = _clock.monotonicNow();
    std::exception_ptr failure;
    for (int n = 1; n <= kMaxAttempts; ++n) {
        if (_closed) throw P2PStateError("P2P TCP closed");
        const auto used = std::chrono::duration_cast<base::Duration>(_clock.monotonicNow() - budgetStart);
        const base::Duration remaining = _limits.connectBudget - used;
        // Running out of budget reports this timeout, whereas using up the attempts rethrows the
        // last attempt's own error.
        if (remaining <= base::Duration::zero()) {
            _connecting = false;
            throw base::TimeoutException(_limits.connectBudget, "P2P TCP connection budget exhausted");
        }
        // An attempt never outlasts the shared budget. With a budget of 10 s and an attempt limit
        // of 4 s, for example, two attempts that time out leave 2 s for the third.
        const base::Duration limit = std::min(remaining, _limits.attemptLimit);
        const auto attemptStart = _clock.monotonicNow();
        std::string phase = "startConnect";
        failure = nullptr;
        try {
            co_await _attempt(host, port, limit, phase);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!alive) co_return;
        const auto duration = std::chrono::duration_cast<base::Duration>(_clock.monotonicNow() - attemptStart);
        if (!failure) {
            _socket = std::move(_attemptInFlight->socket);
            _attemptInFlight.reset();
            // Removes the attempt's handlers, so that from here on only those set by _subscribe
            // react to the socket.
            QObject::disconnect(_socket.get(), nullptr, nullptr, nullptr);
            _connecting = false;
            phase = "subscribe";
            _subscribe();
            _log("P2P TCP connected attempt=" + std::to_string(n) + "/3 durationMs=" + std::to_string(millis(duration)));
            co_return;
        }
        // The phase is passed to _attempt by reference: it reads "startConnect" if the setup
        // itself threw and "socketReady" once connectToHost had been called.
        _log("P2P TCP connect failed attempt=" + std::to_string(n) + "/3 phase=" + phase +
             " durationMs=" + std::to_string(millis(duration)) + " cancelled=" + (_closed ? "true" : "false") + " " +
             p2pWorkerErrorDiagnostic(failure));
        if (_attemptInFlight) _attemptInFlight->abandon();
        _attemptInFlight.reset();
        // close() ends a running attempt with an error, which arrives here as a failure; a closed
        // client must not try again.
        if (_closed) break;
    }
    _connecting = false;
    std::rethrow_exception(failure);
}

base::Future<void> P2PTcpClient::_attempt(const std::string& host, int port, base::Duration limit, std::string& phase) {
    auto attempt = std::make_shared<Attempt>();
    _attemptInFlight = attempt;
    attempt->socket = std::make_unique<QTcpSocket>();
    QTcpSocket* socket = attempt->socket.get();
    // The control connection never goes through an application-wide proxy.
    socket->setProxy(QNetworkProxy::NoProxy);
    // Caps what Qt holds unread at one chunk, so a peer that sends faster than the client reads is
    // held back by TCP. The cap stays on the socket after the connection succeeds, and
    // _dropEarlierReplies counts its polls by it.
    socket->setReadBufferSize(kReadChunk);
    // The socket and the timer belong to the attempt, so handlers holding a strong pointer would
    // keep it alive in a cycle.
    std::weak_ptr<Attempt> weak = attempt;
    QObject::connect(socket, &QTcpSocket::connected, [weak] {
        if (auto a = weak.lock(); a && !a->done.isCompleted()) {
            a->limit.cancel();
            a->done.complete();
        }
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, [weak, socket] {
        if (auto a = weak.lock()) a->fail(std::make_exception_ptr(socketError(*socket)));
    });
    attempt->limit = _clock.oneShot(limit, [weak, limit] {
        if (auto a = weak.lock()) a->fail(std::make_exception_ptr(base::TimeoutException(limit, "P2P TCP connect attempt timed out")));
    });
    socket->connectToHost(QString::fromStdString(host), static_cast<quint16>(port));
    phase = "socketReady";
    return attempt->done.future();
}

void P2PTcpClient::_subscribe() {
    QTcpSocket* socket = _socket.get();
    QObject::connect(socket, &QTcpSocket::readyRead, [this] { _onReadyRead(); });
    QObject::connect(socket, &QTcpSocket::disconnected, [this] { _onDisconnected(); });
    QObject::connect(socket, &QTcpSocket::errorOccurred, [this, socket](QAbstractSocket::SocketError error) {
        // Only the poll for earlier replies waits, and it finding nothing is no failure.
        if (error == QAbstractSocket::SocketTimeoutError) return;
        // The peer's end can be reported both here and by the disconnected signal. Whichever comes
        // first closes the client, and the other then has no effect.
        if (error == QAbstractSocket::RemoteHostClosedError) return _onDisconnected();
        _failed("socketError", std::make_exception_ptr(socketError(*socket)));
    });
    // Bytes that came with the connection.
    if (socket->bytesAvailable() > 0) _onReadyRead();
}

// Reads until the socket is empty. The closed state and the socket are checked again before each
// read, because handling a chunk can lead to a close, which gives up the socket.
void P2PTcpClient::_onReadyRead() {
    QByteArray chunk;
    while (!_closed && _socket && (chunk = _socket->read(kReadChunk)).size() > 0) {
        switch (_reader.feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())), _requestCounter)) {
        case P2PReplyReader::Outcome::ok:
            break;
        case P2PReplyReader::Outcome::decodeError:
            return _failed("decodeError", std::make_exception_ptr(std::invalid_argument("Invalid UTF-8 byte")));
        case P2PReplyReader::Outcome::receiveBufferLimit:
            return _failed("receiveBufferLimit");
        }
    }
}

void P2PTcpClient::_onDisconnected() {
    if (_closed) return;
    // A reply sent just before the peer closed can still complete its request. This read may
    // itself fail and close the client, hence the second check.
    _onReadyRead();  // what arrived before the end
    if (_closed) return;
    if (!_reader.endsCleanly()) {
        return _failed("decodeError", std::make_exception_ptr(std::invalid_argument("Unfinished UTF-8 byte sequence")));
    }
    _failed("remoteEof");
}

// A reply to "/get/network" must carry the api "/get/network/ack". A mismatch does not fail the
// waiting request, which goes on waiting for its own reply or its time limit.
void P2PTcpClient::_onObject(base::Json object) {
    const char* reason = nullptr;
    if (!_pending) {
        reason = "noPendingRequest";
    } else if (base::json::string(object, "api") != _expectedApi) {
        reason = "apiMismatch";
    }
    if (reason == nullptr) return _finishRequest(nullptr, std::move(object));
    _droppedReplies.event("P2P TCP event=replyDropped requestId=" + std::to_string(_requestCounter) +
                          " api=" + replyLabelOf(object) + " reason=" + reason);
}

// The protocol has no request ids: a reply counts only when it arrives while
// its request waits. What the connection already holds when a request is sent
// (a duplicated or an early reply) is read now, while nothing waits, and dropped.
void P2PTcpClient::_dropEarlierReplies() {
    // Takes what Qt has already buffered; the loop then polls the system without blocking, up to a
    // fixed count so that a peer that keeps sending cannot hold the caller here.
    _onReadyRead();
    for (int n = 0; n < kEarlierReplyChunks && !_closed && _socket && _socket->waitForReadyRead(0); ++n) {
        // waitForReadyRead hands what it read to _onReadyRead.
    }
}

base::Future<base::Json> P2PTcpClient::request(base::Json message) {
    if (!_closed && _socket && !_pending) _dropEarlierReplies();
    // Checked after the drain, because reading earlier data can reveal the peer's end or bad input
    // and close the client.
    if (_closed || !_socket || _pending) {
        return base::Future<base::Json>::error(std::make_exception_ptr(P2PStateError("P2P TCP request unavailable")));
    }
    const std::string api = base::json::string(message, "api").value_or("");
    _pending.emplace();
    // The future is taken before anything can fail, since every failure path below resets _pending
    // and the caller still needs its result.
    auto reply = _pending->future();
    _expectedApi = api + "/ack";
    _apiLabel = apiLabelOf(api);
    _requestStart = _clock.monotonicNow();
    ++_requestCounter;
    const base::Duration limit = api == "/get/network" ? _limits.longRequestLimit : _limits.requestLimit;
    _requestTimer = _clock.oneShot(limit, [this, limit] {
        if (!_pending) return;
        _logSocketClosed("responseTimeout", limit, nullptr);
        // The completer is set aside while close() runs, because close() would otherwise end the
        // request with the general "P2P TCP closed" error. Putting it back lets the caller receive
        // the timeout instead.
        auto pending = std::move(*_pending);
        _pending.reset();
        close();
        _pending = std::move(pending);
        _finishRequest(std::make_exception_ptr(base::TimeoutException(limit, "P2P TCP request timed out")));
    });
    std::string text;
    try {
        // Strict mode throws on text that is not valid UTF-8. Nothing has been written by then, so
        // only this request fails and the connection stays usable.
        text = message.dump(-1, ' ', false, base::Json::error_handler_t::strict);
    } catch (...) {
        _finishRequest(std::current_exception());
        return reply;
    }
    // Compares with what the socket accepted for sending, which does not mean the peer has
    // received it.
    if (_socket->write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        _failed("socketWriteError", std::make_exception_ptr(socketError(*_socket)));
    }
    return reply;
}

void P2PTcpClient::_finishRequest(std::exception_ptr error, base::Json reply) {
    if (!_pending) return;
    // The completer is moved out and all request state cleared before it completes, so code that
    // resumes on the result finds no request pending and can send the next one.
    auto completer = std::move(*_pending);
    _pending.reset();
    _expectedApi.clear();
    _apiLabel = "none";
    _requestStart.reset();
    _requestTimer.cancel();
    if (error) {
        completer.completeError(error);
    } else {
        completer.complete(std::move(reply));
    }
}

std::int64_t P2PTcpClient::_requestElapsedMs() const {
    if (!_requestStart) return 0;
    return std::chrono::duration_cast<base::Duration>(_clock.monotonicNow() - *_requestStart).count();
}

// Must run before the request is finished, since _finishRequest clears the api label and the start
// time that this line reports.
void P2PTcpClient::_logSocketClosed(const std::string& reason, std::optional<base::Duration> timeout,
                                    std::exception_ptr error) {
    std::string line = "P2P TCP event=socketClosed reason=" + reason + " api=" + _apiLabel +
                       " pending=" + (_pending ? "true" : "false") + " elapsedMs=" + std::to_string(_requestElapsedMs()) +
                       " bufferedChars=" + std::to_string(_reader.bufferedChars());
    if (timeout) line += " timeoutMs=" + std::to_string(timeout->count());
    if (error) line += " " + p2pWorkerErrorDiagnostic(error);
    _log(line);
}

// The specific error goes only to the log; a waiting request is ended by close() with "P2P TCP
// closed". Unlike a direct close() or a request timeout, this path also completes _closedSignal.
void P2PTcpClient::_failed(const std::string& reason, std::exception_ptr error) {
    if (_closed) return;
    _logSocketClosed(reason, std::nullopt, error);
    _closedSignal.complete();
    close();
}

void P2PTcpClient::close() {
    if (_closed) return;
    // Set first, so that calls arriving while the rest runs return at once instead of closing
    // twice.
    _closed = true;
    // Nothing is received after this: the dropped replies and invalid frames not yet counted are now.
    _droppedReplies.flush();
    _invalidFrames.flush();
    _shutSignal.complete();
    // Ends the wait in _connect, which then abandons the attempt and its socket if the client
    // still exists.
    if (_attemptInFlight) _attemptInFlight->fail(std::make_exception_ptr(P2PStateError("P2P TCP closed")));
    if (_socket) {
        QObject::disconnect(_socket.get(), nullptr, nullptr, nullptr);
        _socket->abort();
        // Deleted by the loop: close may run inside one of the socket's own signals.
        _socket.release()->deleteLater();
    }
    _finishRequest(std::make_exception_ptr(P2PStateError("P2P TCP closed")));
}

}  // namespace lumvale
