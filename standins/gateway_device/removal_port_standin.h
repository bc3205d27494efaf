#pragma once
// The peer's removal port, UDP 59491: records the payload, source and arrival
// time (monotonic, of the stand-in's clock) of every datagram.
//
// Thread rule: the thread that made it, with an event loop.
#include "base/async/clock.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <vector>

namespace lumvale::standins {

class RemovalPortStandin : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kPort = 59491;

    struct Arrival {
        QByteArray payload;
        QHostAddress source;
        quint16 sourcePort;
        base::Clock::MonotonicTime at;
    };

    explicit RemovalPortStandin(base::Clock& clock);
    // Throws std::runtime_error when it cannot bind.
    void listen(const QHostAddress& address, quint16 port = kPort);
    const std::vector<Arrival>& arrivals() const { return _arrivals; }

signals:
    void datagramReceived();

private:
    base::Clock& _clock;
    QUdpSocket _socket;
    std::vector<Arrival> _arrivals;
};

}  // namespace lumvale::standins
