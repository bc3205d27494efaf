#pragma once
// The one-shot HTTP listener on 127.0.0.1, at the port registered with the providers
// (kPort), through which the browser returns from a Google or Apple authorisation.
// Every request gets a small page that closes the browser tab; only a request from a
// loopback peer whose "state" is the flow's decides the flow: with a code the code
// handler runs, without one the error handler. Any other request (another page
// poking the port, a stale tab of an earlier attempt) gets the page and changes
// nothing, so it can neither end nor hijack the sign-in; the flow's time-out then
// ends it. A request whose head exceeds 16 KiB, or a connection idle for 10 s, is
// dropped.
//
// Thread rule: UI thread only. Each `start` calls at most one of its handlers, once,
// after the listener has stopped. Not guaranteed: a handler may find the listener
// started again by someone else meanwhile; it must not assume it is idle.
#include "app/pages/login/third_party/oauth_callback_request.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace lumvale {

class OAuthCallbackServer : public QObject {
    Q_OBJECT
public:
    using CodeHandler = std::function<void(const std::string& code)>;
    using ErrorHandler = std::function<void()>;

    static constexpr quint16 kPort = 20000;
    static constexpr base::Duration kDefaultTimeout{300000};
    static constexpr base::Duration kIdleLimit{10000};
    // A state may carry this and more after it when the flow allows it.
    static constexpr const char* kStateRedirectMarker = "__redirect__";

    // `port`: kPort, or in tests a port of their own.
    OAuthCallbackServer(base::Clock& clock, quint16 port, QObject* parent = nullptr);
    ~OAuthCallbackServer() override;

    // Ends any earlier flow silently, then listens for this one; true when listening.
    base::Future<bool> start(std::string expectedState, CodeHandler onCode, ErrorHandler onError,
                             base::Duration timeout = kDefaultTimeout, bool allowStateRedirect = false);
    // Stops listening, drops every connection and forgets the flow; harmless when idle.
    base::Future<void> stop();
    // "http://127.0.0.1:" and the bound port, or the given one when not listening.
    std::string loopbackUri() const;
    bool isListening() const;

private:
    struct Connection;

    void accept();
    void onReadable(Connection& connection);
    // The page has been sent (or the peer left): the request may decide the flow now.
    void answered(Connection& connection);
    void decide(const OAuthCallbackRequest& request, bool fromLoopback);
    void drop(Connection& connection);
    // `fromSignal`: called from inside a signal of the listener or a connection, whose
    // objects then go on a later turn.
    void stopNow(bool fromSignal = true);

    base::Clock& _clock;
    const quint16 _port;
    std::unique_ptr<QTcpServer> _server;
    std::vector<std::unique_ptr<Connection>> _connections;
    std::string _expectedState;
    bool _allowStateRedirect = false;
    CodeHandler _onCode;
    ErrorHandler _onError;
    bool _handled = false;
    base::Timer _timeoutTimer;
};

}  // namespace lumvale
