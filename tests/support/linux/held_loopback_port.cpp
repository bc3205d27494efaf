#include "tests/support/linux/held_loopback_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace test {

namespace {

// Enough for a crowded machine: a port is given up only when another socket
// already has it on one of the other addresses.
constexpr int kAttempts = 200;

sockaddr_in socketAddress(const QHostAddress& address, quint16 port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    result.sin_addr.s_addr = htonl(address.toIPv4Address());
    return result;
}

// A socket bound to `address`:`port` (0: a port the kernel picks), or -1. It is
// bound without reuse, so that it shares the port with no one, and allows reuse
// afterwards, so that the test's listeners can join it.
int holdingSocket(const QHostAddress& address, quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const sockaddr_in bound = socketAddress(address, port);
    const int on = 1;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

quint16 boundPort(int fd) {
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
    return ntohs(bound.sin_port);
}

}  // namespace

HeldLoopbackPort::HeldLoopbackPort(const std::vector<QHostAddress>& addresses) {
    if (addresses.empty()) throw std::invalid_argument("HeldLoopbackPort needs an address");
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        for (const QHostAddress& address : addresses) {
            const int fd = holdingSocket(address, _port);
            if (fd < 0) break;
            _sockets.push_back(fd);
            if (_port == 0 && (_port = boundPort(fd)) == 0) break;
        }
        if (_port != 0 && _sockets.size() == addresses.size()) return;
        release();
    }
    throw std::runtime_error("no loopback port free on all of " + std::to_string(addresses.size()) + " addresses");
}

HeldLoopbackPort::~HeldLoopbackPort() { release(); }

void HeldLoopbackPort::release() {
    for (const int fd : _sockets) ::close(fd);
    _sockets.clear();
    _port = 0;
}

}  // namespace test
