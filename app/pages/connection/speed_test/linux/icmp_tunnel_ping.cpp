/*
 * Sends ICMP echo requests one after another and publishes a round-trip time, or a loss, for each
 * on an event stream. After start has sent the first request, either readReplies or the time-out
 * timer calls finishRequest, which emits the event and sends the next. _awaitingReply makes sure a
 * request is finished once, whichever comes first. sendNext closes everything when the count is
 * reached, and a socket error ends the ping early through fail. An _fd of -1 marks a ping without
 * an open socket.
 */
#include "app/pages/connection/speed_test/linux/icmp_tunnel_ping.h"

#include "app/pages/connection/speed_test/linux/icmp_echo_reply.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/ip_icmp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <stdexcept>
#include <system_error>

namespace lumvale {

namespace {

constexpr int kTimeToLive = 255;
constexpr std::size_t kPayloadBytes = 56;

// Sums big-endian byte pairs, padding an odd last byte with a zero low byte, then folds the
// carries back in and inverts. Folding loops because one pass can carry again: 0x1ffff becomes
// 0x10000, then 1, giving 0xfffe.
std::uint16_t checksum(const unsigned char* data, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2) sum += static_cast<std::uint32_t>(data[i] << 8 | data[i + 1]);
    if (length % 2 == 1) sum += static_cast<std::uint32_t>(data[length - 1] << 8);
    while (sum >> 16) sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

std::uint16_t randomIdentifier() {
    std::random_device device;
    return static_cast<std::uint16_t>(device());
}

}  // namespace

std::optional<in_addr> IcmpTunnelPing::parseIpv4Literal(const std::string& host) {
    // inet_pton takes exactly four dotted decimal parts, without blanks, signs or
    // leading zeros; a length check keeps an embedded NUL out.
    if (host.empty() || host.size() > 15 || host.find('\0') != std::string::npos) return std::nullopt;
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return std::nullopt;
    return address;
}

std::shared_ptr<IcmpTunnelPing> IcmpTunnelPing::start(const std::string& host, int count, int timeoutSeconds,
                                                      base::Clock& clock) {
    const std::optional<in_addr> target = parseIpv4Literal(host);
    if (!target) throw std::invalid_argument("Ping target is not an IPv4 address: " + host);
    if (count < 1 || timeoutSeconds < 1) throw std::invalid_argument("Ping count and time-out must be positive");
    // sendNext calls weak_from_this, so the object must belong to a shared_ptr before the first
    // send. If openSocket throws, releasing that pointer runs the destructor, which closes a
    // socket already opened.
    auto ping = std::make_shared<IcmpTunnelPing>(Key{}, *target, count, timeoutSeconds, clock);
    ping->openSocket();
    ping->sendNext();
    return ping;
}

IcmpTunnelPing::IcmpTunnelPing(Key, in_addr target, int count, int timeoutSeconds, base::Clock& clock)
    : _target(target), _count(count), _timeoutSeconds(timeoutSeconds), _clock(clock), _identifier(randomIdentifier()) {}

IcmpTunnelPing::~IcmpTunnelPing() {
    releaseNotifier();
    if (_fd >= 0) ::close(_fd);
}

// The notifier may be the one whose signal is being handled: it goes on a later turn.
void IcmpTunnelPing::releaseNotifier() {
    if (!_notifier) return;
    _notifier->setEnabled(false);
    _notifier.release()->deleteLater();
}

void IcmpTunnelPing::openSocket() {
    _fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (_fd < 0) throw std::system_error(errno, std::generic_category(), "Raw ICMP socket");
    const int ttl = kTimeToLive;
    if (::setsockopt(_fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl) != 0) {
        throw std::system_error(errno, std::generic_category(), "Setting the ICMP time-to-live");
    }
    _notifier = std::make_unique<QSocketNotifier>(_fd, QSocketNotifier::Read);
    QObject::connect(_notifier.get(), &QSocketNotifier::activated, [this] { readReplies(); });
}

void IcmpTunnelPing::sendNext() {
    if (_fd < 0) return;
    // With a count of 3, the first three calls send sequences 1 to 3 and the fourth closes the
    // stream.
    if (_sent >= _count) {
        close();
        return;
    }
    ++_sent;
    ++_sequence;
    std::array<unsigned char, sizeof(icmphdr) + kPayloadBytes> packet{};
    icmphdr header{};
    header.type = ICMP_ECHO;
    header.code = 0;
    header.un.echo.id = htons(_identifier);
    header.un.echo.sequence = htons(_sequence);
    std::memcpy(packet.data(), &header, sizeof header);
    // The checksum is taken while its own field is still zero, then written there in network
    // order. Identifier 0x1234 and sequence 1 sum to 0x0800 + 0x1234 + 0x0001 = 0x1a35, stored as
    // 0xe5ca; the zero payload adds nothing.
    const std::uint16_t sum = htons(checksum(packet.data(), packet.size()));
    std::memcpy(packet.data() + offsetof(icmphdr, checksum), &sum, sizeof sum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr = _target;
    _sentAt = std::chrono::steady_clock::now();
    if (::sendto(_fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) < 0) {
        fail(std::make_exception_ptr(std::system_error(errno, std::generic_category(), "Sending an ICMP echo")));
        return;
    }
    _awaitingReply = true;
    // A weak pointer keeps a pending time-out from extending the ping's life.
    const std::weak_ptr<IcmpTunnelPing> weak = weak_from_this();
    _replyTimer = _clock.oneShot(std::chrono::seconds(_timeoutSeconds), [weak] {
        if (const auto ping = weak.lock()) ping->finishRequest(std::nullopt);
    });
}

void IcmpTunnelPing::readReplies() {
    std::array<unsigned char, 1500> buffer{};
    while (_fd >= 0) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t length =
            ::recvfrom(_fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (length < 0) {
            // The queue is drained, or a signal broke the read; the notifier fires again while
            // data waits.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            fail(std::make_exception_ptr(std::system_error(errno, std::generic_category(), "Reading ICMP replies")));
            return;
        }
        // A raw socket hands over every ICMP packet with its IP header: keep only
        // the echo reply to this ping's request in flight, from its target.
        const std::optional<IcmpEchoReplyId> reply =
            readIcmpEchoReply(std::span(buffer.data(), static_cast<std::size_t>(length)));
        if (!reply || from.sin_addr.s_addr != _target.s_addr) continue;
        // A late reply to an earlier request carries an older sequence and is dropped here.
        if (*reply != IcmpEchoReplyId{_identifier, _sequence} || !_awaitingReply) continue;
        finishRequest(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - _sentAt));
    }
}

void IcmpTunnelPing::finishRequest(std::optional<std::chrono::microseconds> roundTrip) {
    if (!_awaitingReply) return;
    _awaitingReply = false;
    _replyTimer.cancel();
    // The event goes out before sendNext, which closes the stream after the last request.
    _events.add(TunnelPingEvent{roundTrip});
    sendNext();
}

void IcmpTunnelPing::fail(std::exception_ptr error) {
    _events.addError(error);
    close();
}

void IcmpTunnelPing::stop() { close(); }

void IcmpTunnelPing::close() {
    _awaitingReply = false;
    _replyTimer.cancel();
    // The notifier is disabled before the descriptor is closed, since the system may hand the same
    // number to another file.
    releaseNotifier();
    if (_fd >= 0) {
        ::close(_fd);
        _fd = -1;
    }
    _events.close();
}

TunnelPingFactory systemTunnelPingFactory(base::Clock& clock) {
    // The factory holds the clock by reference, so the clock must outlive it.
    return [&clock](const std::string& host, int count, int timeoutSeconds) -> std::shared_ptr<TunnelPing> {
        return IcmpTunnelPing::start(host, count, timeoutSeconds, clock);
    };
}

}  // namespace lumvale
