#pragma once
// A raw loopback server for hostile replies: it answers the first request with a
// status line and chosen header fields, then streams a body for as long as the
// client reads and keeps the connection. Shared by the tests of every HTTP
// client that must bound what it keeps of a reply.
#include "app/network/_dio/base/http_options.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/resource.h>

#include <functional>
#include <string>
#include <vector>

namespace raw_reply_test {

// What the server sends at most, whatever the client does: far above the limit
// and above the memory bound below, so that a client without a limit fails both.
constexpr qint64 kServerGivesUpAfter = 32 * lumvale::kDefaultMaxReplyBytes;
// Generous: the limit's bytes held a few times over on the way, the server's side
// in this process, and the sanitizer's quarantine of freed memory; not the stream.
constexpr long kMemoryBoundKiB = 16 * lumvale::kDefaultMaxReplyBytes / 1024;
constexpr qint64 kBlock = 64 * 1024;

inline long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Answers the first request with a status line and `headers`, then streams
// whatever `next` gives for as long as the client reads and keeps the connection.
class RawServer {
public:
    RawServer(std::string headers, std::function<QByteArray()> next) : _headers(std::move(headers)), _next(std::move(next)) {
        _server.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            peer = _server.nextPendingConnection();
            QObject::connect(peer, &QIODevice::readyRead, [this] { onRequest(); });
            QObject::connect(peer, &QIODevice::bytesWritten, [this] { pump(); });
            QObject::connect(peer, &QAbstractSocket::disconnected, [this] { closedByClient = true; });
        });
    }

    quint16 port() const { return _server.serverPort(); }

    QTcpSocket* peer = nullptr;
    bool closedByClient = false;
    bool streaming = true;
    bool answered = false;

private:
    void onRequest() {
        _request += peer->readAll();
        if (answered || !_request.contains("\r\n\r\n")) return;
        answered = true;
        peer->write(QByteArray::fromStdString("HTTP/1.1 200 OK\r\n" + _headers + "\r\n"));
        pump();
    }
    void pump() {
        while (streaming && _next && peer->state() == QAbstractSocket::ConnectedState && peer->bytesToWrite() < 4 * kBlock &&
               _sent < kServerGivesUpAfter) {
            const QByteArray block = _next();
            _sent += block.size();
            peer->write(block);
        }
    }

    QTcpServer _server;
    std::string _headers;
    std::function<QByteArray()> _next;
    QByteArray _request;
    qint64 _sent = 0;
};

// A body that never ends, in the framing `headers` announce.
struct EndlessCase {
    const char* name;
    std::string headers;
    std::function<QByteArray()> block;
};

inline std::vector<EndlessCase> endlessCases() {
    return {EndlessCase{"chunked", "Transfer-Encoding: chunked\r\n",
                        [] { return QByteArray::number(kBlock, 16) + "\r\n" + QByteArray(kBlock, 'x') + "\r\n"; }},
            EndlessCase{"lengthless", "Connection: close\r\n", [] { return QByteArray(kBlock, 'x'); }}};
}

}  // namespace raw_reply_test
