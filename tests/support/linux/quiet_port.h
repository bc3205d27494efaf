#pragma once
// A free loopback port outside the kernel's ephemeral range, for tests that
// stop a server and start it again on the same port. A port the kernel handed
// out by itself can be given, in the moment between the two, to an outgoing
// connection of any process on the machine (or to a client reconnecting to
// that very port, which then connects to itself); a port outside the range is
// never handed out that way, so only a test that asks for it by number can
// take it, and the choice is random to keep parallel tests apart. Ports above
// the range are preferred: the tests' fixed ports lie below it.
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>

namespace test {

inline int quietLoopbackPort() {
    int ephemeralFirst = 32768;
    int ephemeralLast = 60999;
    QFile range("/proc/sys/net/ipv4/ip_local_port_range");
    if (range.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> bounds = range.readAll().simplified().split(' ');
        bool firstOk = false;
        bool lastOk = false;
        const int first = bounds.value(0).toInt(&firstOk);
        const int last = bounds.value(1).toInt(&lastOk);
        if (firstOk && lastOk) {
            ephemeralFirst = first;
            ephemeralLast = last;
        }
    }
    // At least a thousand ports to choose from, so that a free one is found within a few tries.
    constexpr int kChoice = 1000;
    constexpr int kHighest = 65535;
    constexpr int kLowestUnregistered = 10000;
    int lowest = ephemeralLast + 1;
    int highest = kHighest;
    if (highest - lowest < kChoice) {
        lowest = kLowestUnregistered;
        highest = ephemeralFirst - 1;
    }
    if (highest - lowest < kChoice) return 0;
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = lowest + static_cast<int>(QRandomGenerator::global()->bounded(highest - lowest + 1));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, static_cast<quint16>(port))) return port;
    }
    return 0;
}

}  // namespace test
