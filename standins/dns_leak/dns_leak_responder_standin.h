#pragma once
// The DNS-leak test service's name server: it answers the marker names
// "<i>.<token>.chk.<zone>" with the marker address and records, under the
// token, the source address of every query for "<i>.<token>.<zone>" (those get
// an empty answer). Scripted modes make a path look leaky: markers answered
// with another address, an AAAA record added, or no answer at all.
//
// Thread rule: the thread that made it, whose event loop runs its socket.
#include <QHostAddress>
#include <QObject>

#include <functional>
#include <string>

class QUdpSocket;

namespace lumvale::standins {

class DnsLeakResponderStandin : public QObject {
    Q_OBJECT
public:
    enum class MarkerMode { marker, otherAddress, withAaaa, dropped };

    // `record` gets (token, source address) for every resolver-probe query.
    DnsLeakResponderStandin(std::string zone, std::function<void(const std::string&, const std::string&)> record);
    ~DnsLeakResponderStandin() override;

    // Binds UDP `address`:`port` (0: any free port); returns the port. Throws when it cannot.
    quint16 listen(const QHostAddress& address, quint16 port = 53);
    void setMarkerMode(MarkerMode mode) { _mode = mode; }

    static constexpr const char* kOtherAddress = "198.51.100.99";
    static constexpr const char* kAddedIpv6 = "2001:db8::99";

private:
    void readDatagrams();
    // The reply to one query, or empty for none.
    QByteArray answer(const QByteArray& query, const QHostAddress& source);

    std::string _zone;
    std::function<void(const std::string&, const std::string&)> _record;
    QUdpSocket* _socket = nullptr;
    MarkerMode _mode = MarkerMode::marker;
};

}  // namespace lumvale::standins
