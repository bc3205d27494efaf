/*
 * Accepts TCP connections, cuts the incoming bytes into JSON objects and answers each one by the
 * script stored for its "api" value. A new socket is tied to a Connection whose buffer and scanner
 * survive between reads; each parsed request is recorded and announced before its answer is
 * chosen. Held, chunked and flooding replies outlast that call and go on from releaseHeld() or
 * single-shot timers, so they keep the socket in a QPointer and check it before writing.
 */
#include "standins/gateway_device/p2p_agent_standin.h"

#include <QTimer>

#include <stdexcept>

namespace lumvale::standins {
namespace {

// Pause between the pieces of a raw script, so they tend to arrive as separate segments.
constexpr int kChunkGapMs = 20;
constexpr int kFloodChunk = 65536;

}  // namespace

P2PAgentStandin::P2PAgentStandin()
    : _networkReply{{"serverWireGuardPublicKey", "c2VydmVyLXB1YmxpYy1rZXktZm9yLXRlc3RzLTAwMDA="},
                    {"serverPublicIP", "198.51.100.20"},
                    {"serverIPv6", "2001:db8::20"},
                    {"serverWanIP", "192.168.1.20"},
                    {"serverWireGuardPort", "51820"},
                    {"serverPublicPort", "40000"}} {
    connect(&_server, &QTcpServer::newConnection, this, &P2PAgentStandin::_accept);
}

P2PAgentStandin::~P2PAgentStandin() {
    // The sockets are children of this object and are deleted by QObject's destructor, after _open
    // is gone; disconnecting them first keeps a late readyRead from reaching a freed Connection.
    for (auto& c : _open) {
        if (c->socket) c->socket->disconnect(this);
    }
}

void P2PAgentStandin::listen(const QHostAddress& address, quint16 port) {
    if (!_server.listen(address, port)) {
        throw std::runtime_error("P2P agent stand-in cannot listen: " + _server.errorString().toStdString());
    }
}

void P2PAgentStandin::listenStalled(const QHostAddress& address, quint16 port) {
    // The smallest queue holds one connection; the stand-in's own fills it and
    // the system drops every later connection request unanswered.
    _server.setListenBacklogSize(0);
    // The backlog size counts only if set before listening, and the paused server must leave the
    // filler connection in the queue, or its place would be free again.
    listen(address, port);
    _server.pauseAccepting();
    _filler.connectToHost(address, port);
}

int P2PAgentStandin::openConnections() const {
    int open = 0;
    for (const auto& c : _open) open += c->socket && c->socket->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return open;
}

void P2PAgentStandin::dropConnections() {
    for (const auto& c : _open) {
        if (c->socket) c->socket->abort();
    }
}

void P2PAgentStandin::_accept() {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
        ++_connections;
        socket->setParent(this);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection* raw = connection.get();
        _open.push_back(std::move(connection));
        if (_neverRead) continue;
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { _read(*raw); });
    }
}

// Requests come back to back without separators: the scanner finds where each
// object ends without parsing unfinished text.
void P2PAgentStandin::_read(Connection& c) {
    if (!c.socket) return;
    QByteArray incoming = c.socket->readAll();
    std::string_view pending(incoming.constData(), static_cast<std::size_t>(incoming.size()));
    while (!pending.empty()) {
        c.buffer.append(pending.data(), static_cast<qsizetype>(pending.size()));
        c.scanner.feed(pending);
        pending = {};
        using State = base::JsonObjectScanner::State;
        if (c.scanner.state() != State::closed && c.scanner.state() != State::trailing) return;
        // Buffer and scanner got the same bytes, so this offset, one past the closing brace, fits
        // both: for {"api":"a"}{"api":"b"} it is 11, and the second object becomes rest.
        const std::size_t end = c.scanner.closedAt();
        base::Json request = base::Json::parse(c.buffer.constData(), c.buffer.constData() + end, nullptr, false);
        // Whatever followed the object is scanned again as the start of the next one.
        const QByteArray rest = c.buffer.mid(static_cast<qsizetype>(end));
        c.buffer.clear();
        c.scanner.reset();
        if (request.is_discarded()) {
            c.socket->abort();
            return;
        }
        _requests.push_back(request);
        emit requestReceived();
        _answer(c.socket, request);
        if (!c.socket) return;
        // pending is only a view; the bytes must move to incoming, which outlives this pass of the
        // loop as rest does not.
        incoming = rest;
        pending = std::string_view(incoming.constData(), static_cast<std::size_t>(incoming.size()));
    }
}

base::Json P2PAgentStandin::ackFor(const std::string& api) const {
    base::Json reply{{"api", api + "/ack"}};
    if (api == "/get/network") {
        for (const auto& [key, value] : _networkReply.items()) reply[key] = value;
    }
    if (api == "/request/ping") reply["peerStatus"] = _peerStatus();
    return reply;
}

void P2PAgentStandin::_answer(QTcpSocket* socket, const base::Json& request) {
    // A missing or non-string "api" becomes empty text; unless that is scripted, the answer is
    // {"api":"/ack"}.
    const std::string api = request.contains("api") && request["api"].is_string() ? request["api"].get<std::string>() : "";
    const auto it = _scripts.find(api);
    const Script script = it == _scripts.end() ? Script{} : it->second;
    const QByteArray reply = QByteArray::fromStdString(ackFor(api).dump() + "\n");
    switch (script.kind) {
    case Script::Kind::reply:
        socket->write(reply);
        break;
    case Script::Kind::silence:
        break;
    case Script::Kind::held:
        // The text is already built, so settings changed before releaseHeld() do not alter it.
        _held.emplace_back(socket, reply);
        break;
    case Script::Kind::raw:
        _writeChunks(socket, script.chunks);
        break;
    case Script::Kind::flood:
        _flood(socket);
        break;
    case Script::Kind::close:
        socket->disconnectFromHost();
        break;
    }
}

void P2PAgentStandin::releaseHeld() {
    for (auto& [socket, reply] : _held) {
        if (socket) socket->write(reply);
    }
    _held.clear();
}

// Writes the first chunk and passes the others to a timer: three chunks go out at about 0, 20 and
// 40 ms.
void P2PAgentStandin::_writeChunks(QPointer<QTcpSocket> socket, std::vector<QByteArray> chunks) {
    if (!socket || chunks.empty()) return;
    socket->write(chunks.front());
    socket->flush();
    chunks.erase(chunks.begin());
    if (chunks.empty()) return;
    QTimer::singleShot(kChunkGapMs, this, [this, socket, chunks = std::move(chunks)] { _writeChunks(socket, chunks); });
}

// Runs again about every millisecond until the socket leaves the connected state. Topping up only
// below 65536 waiting bytes bounds the queue: 65535 plus one chunk makes 131071.
void P2PAgentStandin::_flood(QPointer<QTcpSocket> socket) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
    // Keeps the send buffer topped up without ever ending a line.
    if (socket->bytesToWrite() < kFloodChunk) socket->write(QByteArray(kFloodChunk, 'x'));
    QTimer::singleShot(1, this, [this, socket] { _flood(socket); });
}

}  // namespace lumvale::standins
