/*
 * Runs a one-shot HTTP listener on the loopback address that waits for a sign-in redirect and
 * reports a code or an error. Each accepted socket gets its own record; its bytes go through the
 * request reader, a fixed page is written back, and the flow is decided after that. A local
 * request with the expected state, or the time-out, ends the flow, and everything is torn down
 * before the handler runs. Starting again drops the previous flow without calling its handlers.
 */
#include "app/pages/login/third_party/oauth_callback_server.h"

#include "app/pages/login/auth_log_tag.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <optional>

namespace lumvale {

namespace {

constexpr const char* kPage =
    "<html><body><script>window.close();</script><p>You can return to Lumvale.</p></body></html>";

QByteArray pageReply() {
    const QByteArray body(kPage);
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\nCache-Control: no-store\r\n\r\n" + body;
}

}  // namespace

// The signal and timer callbacks hold raw pointers to this record, so the socket's signals must be
// disconnected before it is destroyed.
struct OAuthCallbackServer::Connection {
    QPointer<QTcpSocket> socket;
    OAuthCallbackRequestReader reader;
    base::Timer idle;
    // Set once the page is being written: the request read, and whether its peer is local.
    std::optional<OAuthCallbackRequest> request;
    bool fromLoopback = false;
    bool decided = false;
};

OAuthCallbackServer::OAuthCallbackServer(base::Clock& clock, quint16 port, QObject* parent)
    : QObject(parent), _clock(clock), _port(port) {}

OAuthCallbackServer::~OAuthCallbackServer() { stopNow(/*fromSignal=*/false); }

base::Future<bool> OAuthCallbackServer::start(std::string expectedState, CodeHandler onCode, ErrorHandler onError,
                                              base::Duration timeout, bool allowStateRedirect) {
    stopNow();
    _handled = false;
    _expectedState = std::move(expectedState);
    _allowStateRedirect = allowStateRedirect;
    _onCode = std::move(onCode);
    _onError = std::move(onError);

    _server = std::make_unique<QTcpServer>();
    // The port is the one registered with the providers: a second listener on it must fail.
    if (!_server->listen(QHostAddress(QHostAddress::LocalHost), _port)) {
        Logan::error("OAuthCallbackServer: failed to start: " + _server->errorString().toStdString(),
                     std::string(kAuthLogTag), false);
        // Clears the handlers too, so a failed start is reported by the returned false alone.
        stopNow();
        return base::Future<bool>::value(false);
    }
    _timeoutTimer = _clock.oneShot(timeout, [this] {
        if (_handled) return;
        _handled = true;
        // stopNow clears the member, so the handler is copied first; running it last lets it start
        // a new flow.
        const ErrorHandler onError = _onError;
        stopNow();
        if (onError) onError();
    });
    connect(_server.get(), &QTcpServer::newConnection, this, &OAuthCallbackServer::accept);
    return base::Future<bool>::value(true);
}

base::Future<void> OAuthCallbackServer::stop() {
    stopNow();
    return base::completed();
}

// With fromSignal true, deletion is deferred, since the call may come from inside a signal of the
// server or a socket; the destructor passes false and deletes at once.
void OAuthCallbackServer::stopNow(bool fromSignal) {
    _timeoutTimer.cancel();
    if (_server) {
        _server->disconnect(this);
        _server->close();
        QTcpServer* server = _server.release();
        fromSignal ? server->deleteLater() : delete server;
    }
    for (const auto& connection : _connections) {
        if (QTcpSocket* socket = connection->socket) {
            // Disconnecting comes first because abort can emit disconnected, whose slot could
            // erase from the list being walked.
            socket->disconnect(this);
            socket->abort();
            fromSignal ? socket->deleteLater() : delete socket;
        }
    }
    _connections.clear();
    _expectedState.clear();
    _onCode = nullptr;
    _onError = nullptr;
}

std::string OAuthCallbackServer::loopbackUri() const {
    // With port 0 the system picks one, which is known only while listening.
    const quint16 port = isListening() ? _server->serverPort() : _port;
    return "http://127.0.0.1:" + std::to_string(port);
}

bool OAuthCallbackServer::isListening() const { return _server && _server->isListening(); }

void OAuthCallbackServer::accept() {
    while (_server && _server->hasPendingConnections()) {
        // Qt parents the socket to the server, and stopNow deletes the server before it reaches
        // the sockets.
        QTcpSocket* socket = _server->nextPendingConnection();
        // The connection outlives neither the flow nor this listener.
        socket->setParent(nullptr);
        auto connection = std::make_unique<Connection>();
        Connection* raw = connection.get();
        raw->socket = socket;
        raw->idle = _clock.oneShot(kIdleLimit, [this, raw] { drop(*raw); });
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { onReadable(*raw); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, raw] {
            // A partly written page also raises this signal; only an empty write queue counts as
            // answered.
            if (raw->socket && raw->socket->bytesToWrite() == 0) answered(*raw);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, raw] {
            // A peer that closes after its request was read can still decide the flow; one that
            // closes earlier is just dropped.
            if (raw->request) {
                answered(*raw);
            } else {
                drop(*raw);
            }
        });
        _connections.push_back(std::move(connection));
        // Bytes that came before readyRead was connected might raise no further signal. The record
        // is already listed, as drop must find it there.
        if (socket->bytesAvailable() > 0) onReadable(*raw);
    }
}

void OAuthCallbackServer::onReadable(Connection& connection) {
    if (connection.request || !connection.socket) return;
    switch (connection.reader.feed(connection.socket->readAll())) {
        case OAuthCallbackRequestReader::Status::incomplete: return;
        case OAuthCallbackRequestReader::Status::invalid: drop(connection); return;
        case OAuthCallbackRequestReader::Status::complete: break;
    }
    OAuthCallbackRequest request = *connection.reader.request();
    if (_allowStateRedirect) {
        const std::size_t marker = request.state.find(kStateRedirectMarker);
        // Cuts the state at the first marker: "abc" followed by the marker and more text is
        // compared as "abc".
        if (marker != std::string::npos) request.state.resize(marker);
    }
    Logan::behavior(std::string("OAuthCallbackServer: callback received hasCode=") +
                        (request.code.empty() ? "false" : "true") +
                        ", stateMatched=" + (request.state == _expectedState ? "true" : "false"),
                    std::string(kAuthLogTag));
    connection.fromLoopback = connection.socket->peerAddress().isLoopback();
    connection.request = std::move(request);
    // The page goes out first; the flow is decided once it has been written
    // (`bytesWritten` with nothing left), never inside this call.
    connection.idle = _clock.oneShot(kIdleLimit, [this, raw = &connection] { drop(*raw); });
    connection.socket->write(pageReply());
}

void OAuthCallbackServer::answered(Connection& connection) {
    if (connection.decided) return;
    // Set before disconnecting, which can emit disconnected and re-enter here.
    connection.decided = true;
    // Copied because decide may destroy the connection through stopNow.
    const OAuthCallbackRequest request = *connection.request;
    const bool fromLoopback = connection.fromLoopback;
    if (connection.socket) connection.socket->disconnectFromHost();
    decide(request, fromLoopback);
}

void OAuthCallbackServer::decide(const OAuthCallbackRequest& request, bool fromLoopback) {
    // Only the flow's own redirect decides: the right state from this machine. Anything
    // else was answered and is ignored until the time-out.
    if (_handled || _expectedState.empty() || !fromLoopback || request.state != _expectedState) return;
    _handled = true;
    const CodeHandler onCode = _onCode;
    const ErrorHandler onError = _onError;
    stopNow();
    // The right state without a code, as when the provider refuses, ends the flow as an error.
    if (!request.code.empty()) {
        if (onCode) onCode(request.code);
    } else if (onError) {
        onError();
    }
}

void OAuthCallbackServer::drop(Connection& connection) {
    const auto it = std::find_if(_connections.begin(), _connections.end(),
                                 [&](const auto& held) { return held.get() == &connection; });
    if (it == _connections.end()) return;
    if (connection.socket) {
        connection.socket->disconnect(this);
        connection.socket->abort();
        connection.socket->deleteLater();
    }
    // Destroys the record, so the caller's reference is dead from here on.
    _connections.erase(it);
}

}  // namespace lumvale
