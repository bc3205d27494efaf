/*
 * Stores each datagram read from its UDP socket, with its source and the injected clock's time,
 * and announces it after storing.
 */
#include "standins/gateway_device/removal_port_standin.h"

#include <QNetworkDatagram>

#include <stdexcept>

namespace lumvale::standins {

RemovalPortStandin::RemovalPortStandin(base::Clock& clock) : _clock(clock) {
    connect(&_socket, &QUdpSocket::readyRead, this, [this] {
        // One readyRead can stand for several datagrams, so the queue is emptied; the time is when
        // each is read.
        while (_socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = _socket.receiveDatagram();
            _arrivals.push_back({d.data(), d.senderAddress(), static_cast<quint16>(d.senderPort()), _clock.monotonicNow()});
            emit datagramReceived();
        }
    });
}

void RemovalPortStandin::listen(const QHostAddress& address, quint16 port) {
    if (!_socket.bind(address, port)) {
        throw std::runtime_error("removal port stand-in cannot bind: " + _socket.errorString().toStdString());
    }
}

}  // namespace lumvale::standins
