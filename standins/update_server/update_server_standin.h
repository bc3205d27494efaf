#pragma once
// The static file host that publishes the update manifest, on loopback over
// real TLS, as a raw HTTPS server so that it can misbehave the ways a real host
// or the network between can: silence, any status and content type, a body without
// Content-Length (it ends when the connection closes), a Content-Length that the
// body does not match (cut short, or too large to take), a body held after some
// bytes until the test releases it (a stall, or a drip when released a little at
// a time), an endless body, and a certificate for another host. It records every
// request in arrival order; paths without a script are answered 404.
#include "standins/control_plane/test_pki.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QSslServer;
class QSslSocket;

struct UpdateServerRequest {
    std::string method;
    std::string path;  // as sent, with its query
    std::vector<std::pair<std::string, std::string>> headers;

    // The first header of `name` (letter case ignored), or none.
    std::optional<std::string> header(const std::string& name) const;
};

struct UpdateServerReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    // False: no Content-Length; the body ends when the server closes the connection.
    bool declareLength = true;
    // The Content-Length sent instead of the body's size: more than the body is a
    // reply cut short (the server closes after the body), and a huge one a reply
    // too large to take.
    std::optional<qint64> declaredLength;
    // Bytes of the body sent before the reply stalls until `release`; none: no stall.
    std::optional<qint64> holdAfter;
    // The body never ends (no Content-Length): it goes on for as long as the client reads.
    bool endless = false;
    // Nothing is ever sent: the request waits in silence until the client gives up.
    bool silent = false;
};

class UpdateServerStandin : public QObject {
    Q_OBJECT
public:
    explicit UpdateServerStandin(const TestCertificateAuthority& authority,
                                 QStringList hostNames = {QStringLiteral("localhost")});
    ~UpdateServerStandin() override;

    // Listens on `address` (port 0: any free port); returns the port. Throws when it cannot.
    quint16 listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);

    // Answers GET `path` (its query ignored) with `reply` from now on.
    void serve(const std::string& path, UpdateServerReply reply);
    // Asked first for every path: a reply built at request time, or none for
    // the scripted table (for servers whose answers depend on earlier traffic).
    using Responder = std::function<std::optional<UpdateServerReply>(const std::string& path)>;
    void respondWith(Responder responder);
    // Connections from now on get a certificate for `hostNames` instead.
    void presentCertificateFor(const QStringList& hostNames);
    // Sends `bytes` more of every held body, or all the rest when none.
    void release(std::optional<qint64> bytes = std::nullopt);
    // New connections wait unanswered, their TLS handshake never begun, until
    // `resumeAccepting`: a host that takes the connection and then says nothing.
    void pauseAccepting();
    void resumeAccepting();
    // Stops listening: new connections are refused.
    void close();

    const std::vector<UpdateServerRequest>& requests() const { return _requests; }
    // Replies that stall now, waiting for `release`.
    int heldReplies() const;

private:
    struct Connection;

    void accept(QSslSocket* socket);
    void readRequest(const std::shared_ptr<Connection>& connection);
    void answer(const std::shared_ptr<Connection>& connection, const std::string& path);
    void pump(Connection& connection);

    const TestCertificateAuthority& _authority;
    IssuedCertificate _identity;
    std::vector<std::unique_ptr<QSslServer>> _servers;
    std::map<std::string, UpdateServerReply> _replies;
    Responder _responder;
    std::vector<std::shared_ptr<Connection>> _connections;
    std::vector<UpdateServerRequest> _requests;
};
