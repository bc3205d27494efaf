#pragma once
// The cloud relay's forwarder: WireGuard datagrams that reach its public
// address go on to the device from its inside address, and the device's
// answers go back to whoever sent last from outside (one client at a time).
// It counts the bytes of the datagrams that carry a tunnelled packet, both
// ways; handshakes and empty keepalives, which an idle peer keeps sending,
// are forwarded without being counted.
//
// Thread rule: the thread that made it, with an event loop; carriedBytes from
// any thread.
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

namespace lumvale::standin {

class RelayForwarder : public QObject {
public:
    // Listens on `publicAddress`:`port` and forwards to `device`:`port` from
    // `insideAddress`. Throws std::runtime_error when it cannot bind.
    RelayForwarder(const QHostAddress& publicAddress, const QHostAddress& insideAddress, const QHostAddress& device,
                   quint16 port);

    std::int64_t carriedBytes() const { return _carried.load(); }

    // Whether `datagram` is a WireGuard transport message longer than an empty keepalive.
    static bool carriesPacket(const QByteArray& datagram);

private:
    void _fromOutside();
    void _fromDevice();
    void _count(const QByteArray& datagram);

    QUdpSocket _outside;
    QUdpSocket _inside;
    QHostAddress _device;
    quint16 _port;
    std::optional<std::pair<QHostAddress, quint16>> _client;
    std::atomic<std::int64_t> _carried{0};
};

}  // namespace lumvale::standin
