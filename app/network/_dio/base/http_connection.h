#pragma once
// Opening the socket a request travels on. A connection factory turns a URI
// (and the proxy chosen for it, if any) into a task that ends with a ready
// socket: TCP connected and, for "https", TLS done with the URI's host as the
// name the certificate must match. The HTTP client cancels a task whose connect
// time-out expires or whose request is cancelled.
#include "app/utils/io_exceptions.h"
#include "base/async/future.h"

#include <QSslSocket>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace lumvale {

// Sockets are shared by the steps that use them and deleted on a later turn
// (never inside one of their own signals). Dropping the last handle aborts the
// connection.
using SocketHandle = std::shared_ptr<QSslSocket>;
SocketHandle makeSocketHandle();

// A connection attempt that failed; `tls` tells a failed TLS handshake (a
// certificate that is not trusted or names another host) from a failed connect.
// The socket layer reports no operating-system error code.
class ConnectFailure : public SocketException {
public:
    ConnectFailure(const std::string& message, bool tls) : SocketException(message), _tls(tls) {}
    bool isTls() const { return _tls; }

private:
    bool _tls;
};

struct ConnectionTask {
    base::Future<SocketHandle> socket;
    // Abandons the attempt (its socket is closed); a pending future then fails
    // with ConnectFailure "Connection cancelled".
    std::function<void()> cancel;
};

struct ProxyTarget {
    QString host;
    quint16 port = 0;
    friend bool operator==(const ProxyTarget&, const ProxyTarget&) = default;
};

using ConnectionFactory = std::function<ConnectionTask(const QUrl& uri, const std::optional<ProxyTarget>& proxy)>;

// TCP to `host` (a name or an address) and `port`.
ConnectionTask connectTcp(const QString& host, quint16 port);
// TCP to `host` and `port`, then TLS with `peerName` as the name the
// certificate must match, under the platform's certificate checks.
ConnectionTask connectTls(const QString& host, quint16 port, const QString& peerName);
// TLS over an open socket, `peerName` as the name the certificate must match.
ConnectionTask startTls(SocketHandle socket, const QString& peerName);
// For "https" TLS to the URI's host and port; otherwise TCP to them.
ConnectionTask connectNormally(const QUrl& uri);
// The factory of a client that was given none: TCP to the proxy when there is
// one (the client then tunnels through it), else connectNormally.
ConnectionTask defaultConnectionFactory(const QUrl& uri, const std::optional<ProxyTarget>& proxy);

// The URI's port, or the scheme's default (443 for "https", 80 otherwise).
quint16 portOf(const QUrl& uri);

// What `socket` holds now, in a buffer of just that size. readAll() reserves a
// 16 KiB chunk on every call; for the few hundred bytes of a typical reply that
// allocation and its release, repeated on every read, cost more than the read.
QByteArray readAvailable(QIODevice& socket);

}  // namespace lumvale
