#include "standins/data_plane/refusing_dns_server.h"

#include <QNetworkDatagram>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace lumvale::standin {
namespace {

constexpr std::size_t kHeaderSize = 12;
// In the header's first flags byte: the response bit, and the opcode and
// "recursion desired" that an answer repeats.
constexpr std::uint8_t kResponse = 0x80;
constexpr std::uint8_t kOpcodeAndRecursionDesired = 0x79;
// The second flags byte of a refusal: no recursion available, REFUSED.
constexpr std::uint8_t kRefused = 5;

std::uint8_t byteAt(std::string_view message, std::size_t at) { return static_cast<std::uint8_t>(message[at]); }

// Where the question section of `message` ends, or none when it runs past the
// message's end. Each question is a name (labels up to the root label or a
// compression pointer), then its type and class.
std::optional<std::size_t> questionsEnd(std::string_view message) {
    std::size_t at = kHeaderSize;
    for (int left = byteAt(message, 4) << 8 | byteAt(message, 5); left > 0; --left) {
        for (bool named = false; !named;) {
            if (at >= message.size()) return std::nullopt;
            const std::uint8_t length = byteAt(message, at);
            if ((length & 0xC0) == 0xC0) {
                at += 2;
                named = true;
            } else if ((length & 0xC0) != 0) {
                return std::nullopt;  // no label type of today
            } else {
                at += 1 + length;
                named = length == 0;
            }
        }
        at += 4;
        if (at > message.size()) return std::nullopt;
    }
    return at;
}

}  // namespace

std::optional<std::string> RefusingDnsServer::refusalOf(std::string_view query) {
    if (query.size() < kHeaderSize || (byteAt(query, 2) & kResponse) != 0) return std::nullopt;
    // The question goes back with the refusal: a resolver takes an answer for
    // its query only when the question is the one it asked.
    const std::optional<std::size_t> end = questionsEnd(query);
    if (!end) return std::nullopt;
    std::string reply(query.substr(0, *end));
    reply[2] = static_cast<char>(kResponse | (byteAt(query, 2) & kOpcodeAndRecursionDesired));
    reply[3] = static_cast<char>(kRefused);
    // No answer, authority or additional records.
    std::fill(reply.begin() + 6, reply.begin() + kHeaderSize, '\0');
    return reply;
}

RefusingDnsServer::RefusingDnsServer() {
    QObject::connect(&_socket, &QUdpSocket::readyRead, &_socket, [this] { read(); });
}

void RefusingDnsServer::listen(const QHostAddress& address) {
    if (!_socket.bind(address, kPort)) {
        throw std::runtime_error("the tunnel's DNS server cannot bind: " + _socket.errorString().toStdString());
    }
}

void RefusingDnsServer::read() {
    while (_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = _socket.receiveDatagram();
        const QByteArray data = datagram.data();
        const std::optional<std::string> refusal =
            refusalOf(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
        if (!refusal) continue;
        ++_refused;
        _socket.writeDatagram(refusal->data(), static_cast<qint64>(refusal->size()), datagram.senderAddress(),
                              static_cast<quint16>(datagram.senderPort()));
    }
}

}  // namespace lumvale::standin
