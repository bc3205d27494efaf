#pragma once
// A loopback stand-in for the outside service that tells a host its public
// address: answers every complete request with the reply it holds (none while
// the reply is empty) and remembers what it was asked.
#include "app/network/_models/public_ip_service.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <string>

namespace public_ip_test {

class AddressServiceStandIn {
public:
    explicit AddressServiceStandIn(QByteArray reply = {}) : _reply(std::move(reply)) {
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = _server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::disconnected, [this] { ++closedConnections; });
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                request += socket->readAll();
                if (!request.contains("\r\n\r\n")) return;
                ++requests;
                _waiting.append(socket);
                _answerWaiting();
            });
        });
    }

    lumvale::PublicIpService service() const {
        return lumvale::PublicIpService{"http://127.0.0.1:" + std::to_string(_server.serverPort()) + "/lookup"};
    }

    // Answers the requests that wait, and every later one, with `reply`.
    void answer(QByteArray reply) {
        _reply = std::move(reply);
        _answerWaiting();
    }

    QByteArray request;
    int requests = 0;
    int closedConnections = 0;

private:
    void _answerWaiting() {
        if (_reply.isEmpty()) return;
        for (const QPointer<QTcpSocket>& socket : _waiting) {
            if (!socket) continue;
            socket->write(_reply);
            socket->disconnectFromHost();
        }
        _waiting.clear();
    }

    QTcpServer _server;
    QByteArray _reply;
    QList<QPointer<QTcpSocket>> _waiting;
};

}  // namespace public_ip_test
