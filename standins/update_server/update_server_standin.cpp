/*
 * Answers HTTPS requests on Qt's event loop. Each accepted socket gets a shared Connection that
 * carries its state from step to step: bytes collect until the request head is complete, the
 * request is recorded, a reply is chosen, and the body is written as far as its hold or the
 * socket's queue allows. The write step can be entered again, by a release or by the socket
 * reporting progress, and continues from the count of bytes already written. A connection serves
 * one request; a finite body closes it once fully written.
 */
#include "standins/update_server/update_server_standin.h"

#include "standins/raw_http/raw_http.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

// A request head larger than this is no client of ours: the connection is dropped.
constexpr qsizetype kMaxRequestHead = 64 * 1024;
// An endless body is written in pieces of this size while the socket's queue is
// below the mark, so that the server's memory stays bounded however long it runs.
constexpr qsizetype kEndlessPiece = 64 * 1024;
constexpr qint64 kEndlessQueueMark = 256 * 1024;

// The sizes are compared first because std::equal reads as many letters of b as a has. The casts
// keep a byte above 127 from reaching tolower as a negative number, which is undefined.
bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<std::string> UpdateServerRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (sameLetters(key, name)) return value;
    }
    return std::nullopt;
}

struct UpdateServerStandin::Connection {
    QPointer<QSslSocket> socket;
    QByteArray received;
    // Set when the reply is chosen; bytes that arrive afterwards are read and thrown away.
    bool answered = false;
    UpdateServerReply reply;
    qint64 sent = 0;  // body bytes written
    // A position in the body, not a count of bytes left: a reply held at 10 and released by 5 is
    // held at 15 next.
    std::optional<qint64> holdAt;

    bool held() const {
        return socket && answered && !reply.endless && holdAt && sent < reply.body.size();
    }
};

// The empty path holds the 404 that answer falls back to, so this entry has to exist before the
// first request. The authority is kept by reference and must outlive the server, since
// presentCertificateFor issues from it again.
UpdateServerStandin::UpdateServerStandin(const TestCertificateAuthority& authority, QStringList hostNames)
    : _authority(authority), _identity(authority.issue(hostNames)) {
    UpdateServerReply notFound;
    notFound.status = 404;
    notFound.contentType = "text/plain";
    notFound.body = "Not Found";
    _replies.emplace("", std::move(notFound));
}

// The sockets belong to the servers, which are destroyed after _connections. Without this cut, a
// socket closing then would run the disconnected handler on a list that is already gone.
UpdateServerStandin::~UpdateServerStandin() {
    for (const auto& connection : _connections) {
        if (connection->socket) connection->socket->disconnect(this);
    }
}

// Can be called more than once; each call adds a server. The server joins _servers only after it
// listens, so a failed call throws and leaves nothing behind.
quint16 UpdateServerStandin::listen(const QHostAddress& address, quint16 port) {
    std::unique_ptr<QSslServer> server = tlsServerFor(_identity);
    QSslServer* raw = server.get();
    connect(raw, &QTcpServer::pendingConnectionAvailable, this, [this, raw] {
        while (QTcpSocket* socket = raw->nextPendingConnection()) accept(static_cast<QSslSocket*>(socket));
    });
    if (!raw->listen(address, port)) {
        throw std::runtime_error("Update server stand-in cannot listen on " + address.toString().toStdString() + ":" +
                                 std::to_string(port) + ": " + raw->errorString().toStdString());
    }
    const quint16 bound = raw->serverPort();
    _servers.push_back(std::move(server));
    return bound;
}

void UpdateServerStandin::serve(const std::string& path, UpdateServerReply reply) {
    _replies.insert_or_assign(path, std::move(reply));
}

void UpdateServerStandin::respondWith(Responder responder) { _responder = std::move(responder); }

void UpdateServerStandin::presentCertificateFor(const QStringList& hostNames) {
    // Replacing the kept identity makes later listen calls use the new certificate too; the loop
    // covers the servers that exist already.
    _identity = _authority.issue(hostNames);
    for (const auto& server : _servers) {
        QSslConfiguration configuration = server->sslConfiguration();
        configuration.setLocalCertificate(_identity.certificate);
        configuration.setPrivateKey(_identity.privateKey);
        server->setSslConfiguration(configuration);
    }
}

void UpdateServerStandin::release(std::optional<qint64> bytes) {
    // Iterates over a copy because pump may close a socket, and its disconnected handler then
    // erases from _connections.
    const auto connections = _connections;
    for (const auto& connection : connections) {
        if (!connection->held()) continue;
        connection->holdAt = bytes ? std::optional(connection->sent + *bytes) : std::nullopt;
        pump(*connection);
    }
}

void UpdateServerStandin::pauseAccepting() {
    for (const auto& server : _servers) server->pauseAccepting();
}

void UpdateServerStandin::resumeAccepting() {
    for (const auto& server : _servers) server->resumeAccepting();
}

void UpdateServerStandin::close() {
    for (const auto& server : _servers) server->close();
}

int UpdateServerStandin::heldReplies() const {
    return static_cast<int>(
        std::count_if(_connections.begin(), _connections.end(), [](const auto& c) { return c->held(); }));
}

void UpdateServerStandin::accept(QSslSocket* socket) {
    auto connection = std::make_shared<Connection>();
    connection->socket = socket;
    _connections.push_back(connection);
    // The handlers hold a weak pointer, so erasing the entry from _connections ends the Connection
    // even while its socket waits for deletion.
    const std::weak_ptr<Connection> weak = connection;
    connect(socket, &QIODevice::readyRead, this, [this, weak] {
        if (const auto alive = weak.lock()) readRequest(alive);
    });
    // An endless body is topped up whenever encrypted bytes leave the socket; finite bodies need
    // no such push, as pump queues their allowed part at once.
    connect(socket, &QSslSocket::encryptedBytesWritten, this, [this, weak] {
        if (const auto alive = weak.lock(); alive && alive->reply.endless) pump(*alive);
    });
    connect(socket, &QAbstractSocket::disconnected, this, [this, weak, socket] {
        std::erase_if(_connections, [&](const auto& c) { return c == weak.lock(); });
        socket->deleteLater();
    });
    // Bytes that came in before readyRead was connected would not be announced again.
    if (socket->bytesAvailable() > 0) readRequest(connection);
}

void UpdateServerStandin::readRequest(const std::shared_ptr<Connection>& connection) {
    QSslSocket* socket = connection->socket;
    if (!socket) return;
    const QByteArray bytes = socket->readAll();
    if (connection->answered) return;  // one request per connection
    connection->received += bytes;
    const std::optional<QByteArray> head = lumvale::standins::completeRequestHead(connection->received);
    if (!head) {
        // The limit applies only while the head is incomplete; a short head just waits for more
        // bytes.
        if (connection->received.size() > kMaxRequestHead) socket->abort();
        return;
    }
    const QList<QByteArray> lines = head->split('\n');
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    if (requestLine.size() != 3) {
        socket->abort();
        return;
    }
    UpdateServerRequest request{requestLine[0].toStdString(), requestLine[1].toStdString(), {}};
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // Skips lines without a name before the colon, the blank last one included. The first
        // colon splits, so "Host: localhost:8443" keeps the port in its value.
        if (colon <= 0) continue;
        request.headers.emplace_back(lines[i].left(colon).trimmed().toStdString(),
                                     lines[i].mid(colon + 1).trimmed().toStdString());
    }
    // Without a '?' find gives npos and the whole path is kept; "/a.json?t=1" becomes "/a.json".
    // The recorded request keeps the query.
    const std::string path = request.path.substr(0, request.path.find('?'));
    // Recorded before answering, so a responder that looks at requests() finds this one in it.
    _requests.push_back(std::move(request));
    answer(connection, path);
}

void UpdateServerStandin::answer(const std::shared_ptr<Connection>& connection, const std::string& path) {
    std::optional<UpdateServerReply> built = _responder ? _responder(path) : std::nullopt;
    if (built) {
        connection->reply = std::move(*built);
    } else {
        const auto scripted = _replies.find(path);
        connection->reply = (scripted != _replies.end() ? scripted : _replies.find(""))->second;
    }
    connection->answered = true;
    connection->holdAt = connection->reply.holdAfter;
    const UpdateServerReply& reply = connection->reply;
    if (reply.silent) return;
    std::vector<std::pair<QByteArray, QByteArray>> fields;
    if (!reply.contentType.isEmpty()) fields.emplace_back("Content-Type", reply.contentType);
    if (reply.declareLength && !reply.endless) fields.emplace_back("Content-Length", QByteArray::number(reply.declaredLength.value_or(reply.body.size())));
    connection->socket->write(lumvale::standins::replyHead(reply.status, fields));
    pump(*connection);
}

void UpdateServerStandin::pump(Connection& connection) {
    QSslSocket* socket = connection.socket;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
    if (connection.reply.endless) {
        static const QByteArray piece(kEndlessPiece, ' ');
        while (socket->bytesToWrite() + socket->encryptedBytesToWrite() < kEndlessQueueMark) socket->write(piece);
        return;
    }
    const QByteArray& body = connection.reply.body;
    // With a body of 100 bytes and a hold at 10, the first call writes 10; release(50) moves the
    // hold to 60 and writes 50 more; release() writes the last 40 and closes. A hold past the end
    // is cut to the body's size.
    const qint64 until = std::min<qint64>(body.size(), connection.holdAt.value_or(body.size()));
    if (until > connection.sent) {
        socket->write(body.mid(connection.sent, until - connection.sent));
        connection.sent = until;
    }
    // Closes at the body's real end, whatever length was declared; an empty body closes right
    // after the head. Qt still sends the queued bytes before it disconnects.
    if (connection.sent == body.size()) socket->disconnectFromHost();
}
