/*
 * Answers UDP datagrams with JSON that names the sender's address and port, or the configured
 * pair. One readyRead handler drains the socket, records and announces each request, then replies
 * as the current script says. A second socket, bound to the same address, supplies the answer that
 * comes from the wrong port.
 */
#include "standins/gateway_device/relay_mapping_standin.h"

#include <QNetworkDatagram>

#include <stdexcept>

namespace lumvale::standins {

RelayMappingStandin::RelayMappingStandin() {
    connect(&_socket, &QUdpSocket::readyRead, this, &RelayMappingStandin::_read);
}

void RelayMappingStandin::listen(const QHostAddress& address, quint16 port) {
    if (!_socket.bind(address, port)) {
        throw std::runtime_error("relay mapping stand-in cannot bind: " + _socket.errorString().toStdString());
    }
    // Port 0 lets the system pick a free port, so the stranger's datagrams differ from the real
    // ones in source port.
    _stranger.bind(address, 0);
}

QByteArray RelayMappingStandin::_answerFor(const QHostAddress& source, quint16 port, int index) const {
    const std::string ip = _public ? _public->first : source.toString().toStdString();
    const std::string text = _public ? _public->second : std::to_string(port);
    // The port is sent as text. Index 1 marks the second answer of the twice script: a sender on
    // port 50000 gets "50000" and then "1", so the two can be told apart.
    return QByteArray::fromStdString(base::Json{{"clientIP", ip}, {"clientPort", index == 0 ? text : "1"}}.dump());
}

void RelayMappingStandin::_read() {
    while (_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _socket.receiveDatagram();
        const QByteArray data = datagram.data();
        // Text that is not JSON does not throw: it is stored as a discarded value and goes through
        // the script like any other request.
        _requests.push_back(base::Json::parse(data.constData(), data.constData() + data.size(), nullptr, false));
        emit requestReceived();
        const QHostAddress source = datagram.senderAddress();
        const auto port = static_cast<quint16>(datagram.senderPort());
        switch (_script) {
        case Script::answer:
            _socket.writeDatagram(_answerFor(source, port, 0), source, port);
            break;
        case Script::silent:
            break;
        case Script::twice:
            _socket.writeDatagram(_answerFor(source, port, 0), source, port);
            _socket.writeDatagram(_answerFor(source, port, 1), source, port);
            break;
        case Script::raw:
            _socket.writeDatagram(_raw, source, port);
            break;
        case Script::strangerFirst:
            // A planted answer from another port, then the real one.
            _stranger.writeDatagram(R"({"clientIP":"203.0.113.66","clientPort":"6666"})", source, port);
            _socket.writeDatagram(_answerFor(source, port, 0), source, port);
            break;
        }
    }
}

}  // namespace lumvale::standins
