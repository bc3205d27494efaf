/*
 * Plays HTTP services on several addresses, each with its own listener, scripts, connections and
 * log of requests. _read collects bytes until a request head is complete; then either _pump sends
 * a generated body, driven on by bytesWritten, or _receiveUpload hands the socket to an
 * UploadReceiver. A connection carries one request: once it is answering, _read leaves it alone.
 */
#include "standins/gateway_device/device_log_standin.h"

#include "standins/raw_http/raw_http.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace lumvale::standins {

namespace {

constexpr std::int64_t kChunkBytes = 64 * 1024;

}  // namespace

// The signal handlers keep plain pointers to a service and its connections, so both are held by
// unique_ptr and stay in place when the map or the vector grows.
struct DeviceLogStandin::Service {
    QTcpServer server;
    Script script;
    UploadScript upload;
    std::vector<QByteArray> requests;
    QByteArray lastHead;
    std::vector<QByteArray> uploadHeads;
    std::int64_t uploadedBytes = 0;
    std::vector<std::unique_ptr<Connection>> connections;
};

DeviceLogStandin::DeviceLogStandin() = default;

DeviceLogStandin::~DeviceLogStandin() {
    for (auto& [address, service] : _services) {
        for (auto& connection : service->connections) {
            // abort drops unsent bytes and closes at once, so a long or stalled reply does not
            // hold up the teardown.
            if (connection->socket) connection->socket->abort();
        }
    }
}

void DeviceLogStandin::listen(const QHostAddress& address, Script script, quint16 port) {
    auto service = std::make_unique<Service>();
    service->script = std::move(script);
    // The script is in place before listening starts, and a service that cannot listen never gets
    // into the map.
    if (!service->server.listen(address, port)) {
        throw std::runtime_error("device log stand-in cannot listen on " + address.toString().toStdString() + ":" +
                                 std::to_string(port) + ": " + service->server.errorString().toStdString());
    }
    Service* raw = service.get();
    connect(&raw->server, &QTcpServer::newConnection, this, [this, raw] {
        while (QTcpSocket* socket = raw->server.nextPendingConnection()) {
            socket->setParent(&raw->server);
            auto connection = std::make_unique<Connection>();
            connection->socket = socket;
            Connection* c = connection.get();
            raw->connections.push_back(std::move(connection));
            connect(socket, &QTcpSocket::readyRead, this, [this, raw, c] { _read(*raw, *c); });
            connect(socket, &QTcpSocket::bytesWritten, this, [this, raw, c] { _pump(*raw, *c); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            // Bytes that came before readyRead was connected would raise no signal, so the socket
            // is read once by hand.
            _read(*raw, *c);
        }
    });
    // The key leaves out the port: an address has one service here, and a later listen on it
    // replaces the earlier one with its logs.
    _services[address.toString()] = std::move(service);
}

void DeviceLogStandin::_read(Service& service, Connection& connection) {
    if (!connection.socket || connection.answering) return;
    connection.head += connection.socket->readAll();
    const std::optional<QByteArray> head = completeRequestHead(connection.head);
    if (!head) return;
    connection.answering = true;
    const QByteArray requestLine = head->left(head->indexOf("\r\n"));
    service.requests.push_back(requestLine);
    service.lastHead = *head;
    // The space after the path makes the match exact: "POST /uploads HTTP/1.1" gets the ordinary
    // reply.
    if (requestLine.startsWith("POST /upload ")) {
        _receiveUpload(service, connection, *head);
        return;
    }

    const Script& script = service.script;
    std::vector<std::pair<QByteArray, QByteArray>> fields{{"Content-Length", QByteArray::number(script.bodySize)}};
    for (const auto& [name, value] : script.headers) fields.emplace_back(name, value);
    connection.socket->write(replyHead(script.status, fields));
    // Content-Length still names the full size. With a body of 1000 bytes, a stalled reply
    // announces 1000, sends 500 and leaves the client waiting for the rest.
    connection.toSend = script.stall ? script.bodySize / 2 : script.bodySize;
    emit requestReceived();
    // Sends the first chunk; later ones follow from bytesWritten. An empty body takes the same way
    // and closes once the head has drained.
    _pump(service, connection);
}

// Writes the body a chunk at a time as the socket drains, so it is never held whole.
void DeviceLogStandin::_pump(Service& service, Connection& connection) {
    QTcpSocket* socket = connection.socket;
    // A chunk is added only when at most 64 KiB are waiting, so no more than 128 KiB is ever
    // queued by it.
    if (!socket || !connection.answering || socket->bytesToWrite() > kChunkBytes) return;
    if (connection.sent < connection.toSend) {
        const std::int64_t length = std::min(kChunkBytes, connection.toSend - connection.sent);
        // The pattern repeats every 26 bytes: one period more than a chunk covers every start.
        static const QByteArray pattern = [] {
            QByteArray bytes(static_cast<qsizetype>(kChunkBytes + 26), Qt::Uninitialized);
            for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = bodyByte(i);
            return bytes;
        }();
        // Starts where the last chunk left off in the pattern: after 65536 bytes the offset is
        // 65536 % 26 = 16, and the chunk ends at 65552, inside the pattern's 65562 bytes.
        const QByteArray chunk = pattern.mid(static_cast<qsizetype>(connection.sent % 26), static_cast<qsizetype>(length));
        connection.sent += length;
        socket->write(chunk);
        return;
    }
    // A stalled reply keeps its connection open without another byte.
    if (!service.script.stall && socket->bytesToWrite() == 0) socket->disconnectFromHost();
}

void DeviceLogStandin::_receiveUpload(Service& service, Connection& connection, const QByteArray& head) {
    QTcpSocket& socket = *connection.socket;
    const QByteArray rawHead = head + "\r\n\r\n";
    service.uploadHeads.push_back(rawHead);
    service.uploadedBytes = 0;
    // The receiver owns the connection from here on.
    socket.disconnect(this);
    // Body bytes that arrived with the head are already out of the socket, so they are passed on
    // or they would be lost. The callback refers to the service, which therefore has to outlive
    // the receiver's use of it.
    new UploadReceiver(socket, service.upload, connection.head.mid(rawHead.size()),
                       [&service](std::int64_t counted) { service.uploadedBytes = counted; });
    emit requestReceived();
}

void DeviceLogStandin::setUploadScript(const QHostAddress& address, UploadScript script) {
    // Throws std::out_of_range for an address that was never listened on, where the getters below
    // return an empty result. An upload already begun was given the earlier script.
    _services.at(address.toString())->upload = std::move(script);
}

std::vector<QByteArray> DeviceLogStandin::uploadHeads(const QHostAddress& address) const {
    const auto found = _services.find(address.toString());
    return found == _services.end() ? std::vector<QByteArray>{} : found->second->uploadHeads;
}

std::int64_t DeviceLogStandin::uploadedBytes(const QHostAddress& address) const {
    const auto found = _services.find(address.toString());
    return found == _services.end() ? 0 : found->second->uploadedBytes;
}

std::vector<QByteArray> DeviceLogStandin::requests(const QHostAddress& address) const {
    const auto found = _services.find(address.toString());
    return found == _services.end() ? std::vector<QByteArray>{} : found->second->requests;
}

QByteArray DeviceLogStandin::lastRequestHead(const QHostAddress& address) const {
    const auto found = _services.find(address.toString());
    return found == _services.end() ? QByteArray() : found->second->lastHead;
}

int DeviceLogStandin::openConnections() const {
    int open = 0;
    for (const auto& [address, service] : _services) {
        for (const auto& connection : service->connections) {
            // Ended connections stay in the list, so the socket's state decides, not the length of
            // the list.
            if (connection->socket && connection->socket->state() == QAbstractSocket::ConnectedState) ++open;
        }
    }
    return open;
}

}  // namespace lumvale::standins
