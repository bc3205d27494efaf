#include "standins/data_plane/relay_forwarder.h"

#include <QNetworkDatagram>

#include <stdexcept>

namespace lumvale::standin {
namespace {

// A transport message: type 4, then three reserved bytes, the receiver, the
// counter and the 16-byte tag; empty, it is a keepalive.
constexpr char kTransportType = 4;
constexpr qsizetype kKeepaliveSize = 32;

void bind(QUdpSocket& socket, const QHostAddress& address, quint16 port) {
    if (!socket.bind(address, port)) {
        throw std::runtime_error("the relay cannot bind " + address.toString().toStdString() + ":" +
                                 std::to_string(port) + ": " + socket.errorString().toStdString());
    }
}

}  // namespace

RelayForwarder::RelayForwarder(const QHostAddress& publicAddress, const QHostAddress& insideAddress,
                               const QHostAddress& device, quint16 port)
    : _device(device), _port(port) {
    bind(_outside, publicAddress, port);
    bind(_inside, insideAddress, 0);
    connect(&_outside, &QUdpSocket::readyRead, this, &RelayForwarder::_fromOutside);
    connect(&_inside, &QUdpSocket::readyRead, this, &RelayForwarder::_fromDevice);
}

bool RelayForwarder::carriesPacket(const QByteArray& datagram) {
    return datagram.size() > kKeepaliveSize && datagram.front() == kTransportType;
}

void RelayForwarder::_count(const QByteArray& datagram) {
    if (carriesPacket(datagram)) _carried += datagram.size();
}

void RelayForwarder::_fromOutside() {
    while (_outside.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _outside.receiveDatagram();
        _client = std::make_pair(datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
        _count(datagram.data());
        _inside.writeDatagram(datagram.data(), _device, _port);
    }
}

void RelayForwarder::_fromDevice() {
    while (_inside.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _inside.receiveDatagram();
        if (!_client || datagram.senderAddress() != _device) continue;
        _count(datagram.data());
        _outside.writeDatagram(datagram.data(), _client->first, _client->second);
    }
}

}  // namespace lumvale::standin
