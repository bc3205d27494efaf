/*
 * Opens TCP and TLS sockets, and starts TLS on an open one, through one kind of step that waits
 * for a ready signal, a socket error or a cancel. A step owns itself from start() until the first
 * of these; it then cuts its signal links, gives up its socket handle, completes the future and
 * lets go of itself. The connect functions differ in the signal they wait for, the call that
 * begins the work and whether TLS is expected.
 */
#include "app/network/_dio/base/http_connection.h"

#include <QStringList>

#include <vector>

namespace lumvale {

SocketHandle makeSocketHandle() {
    return SocketHandle(new QSslSocket(), [](QSslSocket* socket) {
        // Cuts the signals before abort(), so closing the connection calls no handler.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    });
}

quint16 portOf(const QUrl& uri) {
    return static_cast<quint16>(uri.port(uri.scheme() == QLatin1String("https") ? 443 : 80));
}

QByteArray readAvailable(QIODevice& socket) { return socket.read(socket.bytesAvailable()); }

namespace {

// One step that ends when the socket reaches `readySignal`, fails on a socket
// error, or is cancelled. Signal links live until the step ends.
class SocketStep : public std::enable_shared_from_this<SocketStep> {
public:
    // `_tcpDone` starts true when TLS is begun on a connected socket, as in a proxy tunnel:
    // `connected` will not fire again, and a failure must still count as one of TLS.
    SocketStep(SocketHandle socket, bool tls)
        : _socket(std::move(socket)), _tls(tls), _tcpDone(_socket->state() == QAbstractSocket::ConnectedState) {}

    template <class Signal>
    ConnectionTask start(Signal readySignal, const std::function<void(QSslSocket&)>& begin) {
        std::weak_ptr<SocketStep> weak = shared_from_this();
        QSslSocket* raw = _socket.get();
        _links.push_back(QObject::connect(raw, readySignal, raw, [weak] {
            if (auto self = weak.lock()) self->succeed();
        }));
        _links.push_back(QObject::connect(raw, &QAbstractSocket::errorOccurred, raw, [weak](QAbstractSocket::SocketError) {
            if (auto self = weak.lock()) self->fail();
        }));
        if (_tls) {
            _links.push_back(QObject::connect(raw, &QAbstractSocket::connected, raw, [weak] {
                if (auto self = weak.lock()) self->_tcpDone = true;
            }));
            // The errors are recorded, not ignored, so Qt ends the handshake and errorOccurred
            // then brings fail() here with the texts ready.
            _links.push_back(QObject::connect(raw, &QSslSocket::sslErrors, raw, [weak](const QList<QSslError>& errors) {
                if (auto self = weak.lock()) {
                    QStringList texts;
                    for (const QSslError& e : errors) texts << e.errorString();
                    self->_sslErrors = texts.join(QLatin1String("; "));
                }
            }));
        }
        // Keeps the step alive while it waits; released when it ends.
        _self = shared_from_this();
        // The links and `_self` must be in place by now, as begin() may emit a signal at once. If
        // it fails at once, `_self` is already empty when the future is read below, so the caller
        // must hold its own shared_ptr during start().
        begin(*raw);
        return ConnectionTask{_completer.future(), [weak] {
                                  if (auto self = weak.lock()) self->end(ConnectFailure("Connection cancelled", false));
                              }};
    }

private:
    void succeed() {
        if (_completer.isCompleted()) return;
        // The links go first, so no later signal of the socket reaches a step that has given it
        // away.
        release();
        _completer.complete(std::move(_socket));
        _self.reset();
    }
    void fail() {
        if (_completer.isCompleted()) return;
        QString text = _socket->errorString();
        // The recorded certificate errors name the cause more closely than the socket's own error
        // text.
        if (_tls && !_sslErrors.isEmpty()) text = QStringLiteral("TLS handshake failed: ") + _sslErrors;
        // Once TCP is up, whatever breaks the step is the TLS handshake's failure.
        end(ConnectFailure(text.toStdString(), _tls && _tcpDone));
    }
    void end(const ConnectFailure& failure) {
        if (_completer.isCompleted()) return;
        release();
        // Gives up this step's handle; the connection closes once no other holder is left, such as
        // the tunnel coroutine that called startTls().
        _socket.reset();
        _completer.completeError(failure);
        _self.reset();
    }
    void release() {
        // Cuts this step's own links one by one, because others may have connected to the shared
        // socket.
        for (auto& link : _links) QObject::disconnect(link);
        _links.clear();
    }

    SocketHandle _socket;
    bool _tls;
    bool _tcpDone;
    QString _sslErrors;
    base::Completer<SocketHandle> _completer;
    std::vector<QMetaObject::Connection> _links;
    std::shared_ptr<SocketStep> _self;
};

}  // namespace

ConnectionTask connectTcp(const QString& host, quint16 port) {
    auto step = std::make_shared<SocketStep>(makeSocketHandle(), false);
    return step->start(&QAbstractSocket::connected, [host, port](QSslSocket& s) { s.connectToHost(host, port); });
}

ConnectionTask connectTls(const QString& host, quint16 port, const QString& peerName) {
    auto step = std::make_shared<SocketStep>(makeSocketHandle(), true);
    return step->start(&QSslSocket::encrypted,
                       [host, port, peerName](QSslSocket& s) { s.connectToHostEncrypted(host, port, peerName); });
}

ConnectionTask startTls(SocketHandle socket, const QString& peerName) {
    auto step = std::make_shared<SocketStep>(std::move(socket), true);
    return step->start(&QSslSocket::encrypted, [peerName](QSslSocket& s) {
        // The name must be set before encryption starts, since the handshake checks the
        // certificate against it.
        s.setPeerVerifyName(peerName);
        s.startClientEncryption();
    });
}

ConnectionTask connectNormally(const QUrl& uri) {
    const QString host = uri.host();
    if (uri.scheme() == QLatin1String("https")) return connectTls(host, portOf(uri), host);
    return connectTcp(host, portOf(uri));
}

ConnectionTask defaultConnectionFactory(const QUrl& uri, const std::optional<ProxyTarget>& proxy) {
    if (proxy) return connectTcp(proxy->host, proxy->port);
    return connectNormally(uri);
}

}  // namespace lumvale
