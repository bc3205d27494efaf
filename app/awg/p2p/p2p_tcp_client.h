#pragma once
// The P2P control worker's one TCP connection to the peer's agent: a bounded
// connect (three attempts within a budget), one request at a time, replies
// matched by their "api" and the receive path of P2PReplyReader.
//
// The protocol carries no request id, so a reply is taken only while its
// request waits: what arrived before the request was sent, a reply with
// another "api" and anything received while idle are dropped, and a request
// that times out closes the connection, so its late reply can never answer a
// later request. The agent sets the pace of dropped replies and of invalid
// frames, so the log lines of each are bounded (BoundedLogLines): the first
// few of an interval, then a count, written at the latest when the client
// closes. Not guaranteed: telling a stale reply from a true one when it is
// still on its way while the next request is sent.
//
// Thread rule: lives on the worker's thread and loop; every call, timer and
// socket signal stays there. It does not retry requests and does not reconnect:
// a failure closes it for good and completes closedSignal.
#include "app/awg/p2p/p2p_reply_reader.h"
#include "app/utils/logan/bounded_log_lines.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"
#include "base/json.h"

#include <QPointer>
#include <QTcpSocket>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class P2PTcpClient {
public:
    struct Limits {
        base::Duration attemptLimit{2000};
        base::Duration connectBudget{6000};
        base::Duration longRequestLimit{15000};
        base::Duration requestLimit{3000};
    };
    static constexpr int kMaxAttempts = 3;

    using Log = std::function<void(const std::string& line)>;

    P2PTcpClient(Limits limits, Log log, base::Clock& clock);
    ~P2PTcpClient();
    P2PTcpClient(const P2PTcpClient&) = delete;
    P2PTcpClient& operator=(const P2PTcpClient&) = delete;

    base::Future<void> connect(std::string host, int port);
    // The reply object whose "api" is the request's followed by "/ack".
    base::Future<base::Json> request(base::Json message);
    void close();

    // Completes when the connection fails (not on close).
    base::Future<void> closedSignal() const { return _closedSignal.future(); }
    // Completes on close.
    base::Future<void> shutSignal() const { return _shutSignal.future(); }

private:
    struct Attempt;

    base::Future<void> _connect(std::string host, int port);
    base::Future<void> _attempt(const std::string& host, int port, base::Duration limit, std::string& phase);
    void _subscribe();
    void _onReadyRead();
    void _onDisconnected();
    void _onObject(base::Json object);
    void _dropEarlierReplies();
    void _failed(const std::string& reason, std::exception_ptr error = nullptr);
    void _logSocketClosed(const std::string& reason, std::optional<base::Duration> timeout, std::exception_ptr error);
    std::int64_t _requestElapsedMs() const;
    // Ends the pending request: its state is cleared before its caller resumes.
    void _finishRequest(std::exception_ptr error, base::Json reply = {});

    Limits _limits;
    Log _log;
    base::Clock& _clock;
    BoundedLogLines _droppedReplies;
    BoundedLogLines _invalidFrames;  // before _reader, which writes into it
    base::Completer<void> _closedSignal;
    base::Completer<void> _shutSignal;
    std::shared_ptr<Attempt> _attemptInFlight;
    std::unique_ptr<QTcpSocket> _socket;
    std::optional<base::Completer<base::Json>> _pending;
    std::string _expectedApi;
    std::string _apiLabel = "none";
    std::int64_t _requestCounter = 0;
    std::optional<base::Clock::MonotonicTime> _requestStart;
    base::Timer _requestTimer;
    P2PReplyReader _reader;
    bool _connecting = false;
    bool _closed = false;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
