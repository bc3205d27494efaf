#pragma once
// One loopback port held on one or more loopback addresses while the object
// lives, for tests that listen on it, stop and listen again, or expect a
// connection to it to be refused.
//
// Each address gets a socket bound to the port that never listens. While it is
// bound the kernel gives the port to no other socket asking for any port on that
// address, nor to an outgoing connection of any process as its source port, and a
// connection to it is refused. The holding sockets allow address reuse once bound,
// so the test's own listeners (Qt's and gRPC's ask for reuse) listen on the held
// port beside them. A port that someone else already uses on one of the addresses
// is given up and another one tried.
//
// Thread rule: built and destroyed on one thread; port() from any. Not
// guaranteed: a program that binds this very port by number asking for reuse can
// still share it while no listener of the test has it; and the addresses must be
// IPv4 loopback addresses.
#include <QHostAddress>

#include <vector>

namespace test {

class HeldLoopbackPort {
public:
    explicit HeldLoopbackPort(const std::vector<QHostAddress>& addresses = {QHostAddress(QHostAddress::LocalHost)});
    ~HeldLoopbackPort();
    HeldLoopbackPort(const HeldLoopbackPort&) = delete;
    HeldLoopbackPort& operator=(const HeldLoopbackPort&) = delete;

    quint16 port() const { return _port; }

private:
    void release();

    std::vector<int> _sockets;
    quint16 _port = 0;
};

}  // namespace test
