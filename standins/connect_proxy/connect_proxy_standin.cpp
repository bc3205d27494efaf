/*
 * Takes each loopback client through three stages driven by socket signals: collect the request
 * head, dial the target it names, then join the two sockets as a plain byte pipe. After that
 * nothing is parsed, so later requests on the same connection are not recorded.
 */
#include "standins/connect_proxy/connect_proxy_standin.h"

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

#include <memory>
#include <stdexcept>

namespace {

// Copies bytes both ways until either side closes.
void pipe(QTcpSocket* a, QTcpSocket* b) {
    // The receiving socket is also the connection's context, so Qt drops the handler when either
    // socket is destroyed.
    QObject::connect(a, &QIODevice::readyRead, b, [a, b] { b->write(a->readAll()); });
    QObject::connect(b, &QIODevice::readyRead, a, [a, b] { a->write(b->readAll()); });
    QObject::connect(a, &QAbstractSocket::disconnected, b, &QAbstractSocket::disconnectFromHost);
    QObject::connect(b, &QAbstractSocket::disconnected, a, &QAbstractSocket::disconnectFromHost);
}

}  // namespace

ConnectProxyStandin::ConnectProxyStandin() {
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* client = _server.nextPendingConnection()) accept(client);
    });
}

ConnectProxyStandin::~ConnectProxyStandin() = default;

quint16 ConnectProxyStandin::listen() {
    if (!_server.listen(QHostAddress::LocalHost, 0)) {
        throw std::runtime_error("Proxy stand-in cannot listen: " + _server.errorString().toStdString());
    }
    return _server.serverPort();
}

// The head may arrive in several reads, so its buffer is shared by successive calls of the
// handler; `link` lets the handler remove itself.
void ConnectProxyStandin::accept(QTcpSocket* client) {
    auto head = std::make_shared<QByteArray>();
    auto link = std::make_shared<QMetaObject::Connection>();
    *link = connect(client, &QIODevice::readyRead, this, [this, client, head, link] {
        head->append(client->readAll());
        const qsizetype end = head->indexOf("\r\n\r\n");
        if (end < 0) return;
        // From here the pipe must be the only reader of the client.
        disconnect(*link);
        const QByteArray line = head->left(head->indexOf("\r\n"));
        _requestLines.push_back(line.toStdString());
        const QList<QByteArray> words = line.split(' ');
        const bool tunnel = words.value(0) == "CONNECT";
        // The "//" makes Qt read an authority: "CONNECT a.test:443 HTTP/1.1" gives host a.test and
        // port 443.
        const QUrl target = tunnel ? QUrl("//" + QString::fromLatin1(words.value(1))) : QUrl(QString::fromLatin1(words.value(1)));
        if (words.size() != 3 || target.host().isEmpty()) {
            client->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            client->disconnectFromHost();
            return;
        }
        auto* upstream = new QTcpSocket(client);
        connect(upstream, &QAbstractSocket::errorOccurred, client, [client] {
            client->write("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
            client->disconnectFromHost();
        });
        connect(upstream, &QAbstractSocket::connected, client, [client, upstream, head, tunnel] {
            pipe(client, upstream);
            if (tunnel) {
                client->write("HTTP/1.1 200 Connection established\r\n\r\n");
            } else {
                // `head` holds everything read so far, including any body bytes after the blank
                // line.
                upstream->write(*head);
            }
        });
        upstream->connectToHost(target.host(), static_cast<quint16>(target.port(80)));
    });
    connect(client, &QAbstractSocket::disconnected, client, &QObject::deleteLater);
}
