#pragma once
// The tunnel's DNS server as the gateway device runs it, on UDP port 53 of the
// device's tunnel address: it refuses every query at once (REFUSED, with the
// query's id and question), as a gateway that resolves nothing for the client
// does, so a resolver in the client never waits out its time-out. A datagram
// that is no query is dropped. TCP is not served: the device resets a
// connection to port 53 at once, which fails a resolver as quickly.
//
// Thread rule: the thread that made it, with an event loop. Not a product
// component: it resolves nothing.
#include <QHostAddress>
#include <QUdpSocket>

#include <optional>
#include <string>
#include <string_view>

namespace lumvale::standin {

class RefusingDnsServer {
public:
    static constexpr quint16 kPort = 53;

    // The refusal of one datagram, or none when it is no query: shorter than a
    // header, a response, or a question section that runs past its end.
    static std::optional<std::string> refusalOf(std::string_view query);

    RefusingDnsServer();
    // Throws std::runtime_error when it cannot bind.
    void listen(const QHostAddress& address);
    // The queries refused so far.
    int refused() const { return _refused; }

private:
    void read();

    QUdpSocket _socket;
    int _refused = 0;
};

}  // namespace lumvale::standin
