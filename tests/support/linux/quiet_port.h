#pragma once
// A free loopback port below the kernel's ephemeral range, for tests that stop
// a server and start it again on the same port. A port the kernel handed out
// by itself can be given, in the moment between the two, to an outgoing
// connection of any process on the machine (or to a client reconnecting to
// that very port, which then connects to itself); a port below the range is
// never handed out that way, so only a test that asks for it by number can
// take it, and the choice is random to keep parallel tests apart.
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>

namespace test {

inline int quietLoopbackPort() {
    int ephemeralStart = 32768;
    QFile range("/proc/sys/net/ipv4/ip_local_port_range");
    if (range.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const int start = range.readAll().simplified().split(' ').value(0).toInt(&ok);
        if (ok) ephemeralStart = start;
    }
    // Above the ports services are registered on; a free one is found within a few tries.
    constexpr int kLowest = 10000;
    if (ephemeralStart <= kLowest + 1) return 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = kLowest + static_cast<int>(QRandomGenerator::global()->bounded(ephemeralStart - kLowest));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) return port;
    }
    return 0;
}

}  // namespace test
