#pragma once
// The ping facility on Linux: ICMP echo over a raw IPv4 socket (it needs
// CAP_NET_RAW), a time-to-live of 255, one request at a time, each waiting its
// per-reply time-out before the next is sent. Round-trip times are measured on
// the monotonic system clock; the time-outs run on the given clock.
//
// Thread rule: UI thread only (a socket notifier of its event loop). It only takes
// a strictly parsed IPv4 literal as its host and never runs a program. Not
// guaranteed: that a reply arriving after its time-out is counted (it is not).
#include "app/pages/connection/speed_test/tunnel_ping.h"
#include "base/async/clock.h"

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class QSocketNotifier;

namespace lumvale {

class IcmpTunnelPing final : public TunnelPing, public std::enable_shared_from_this<IcmpTunnelPing> {
public:
    // Starts sending at once. Throws std::invalid_argument for a host that is not
    // an IPv4 literal and std::system_error when the socket cannot be made.
    static std::shared_ptr<IcmpTunnelPing> start(const std::string& host, int count, int timeoutSeconds,
                                                 base::Clock& clock);
    ~IcmpTunnelPing() override;
    IcmpTunnelPing(const IcmpTunnelPing&) = delete;
    IcmpTunnelPing& operator=(const IcmpTunnelPing&) = delete;

    base::Stream<TunnelPingEvent> events() const override { return _events.stream(); }
    void stop() override;

    // The host as an IPv4 address, or none: four dotted decimal parts only.
    static std::optional<in_addr> parseIpv4Literal(const std::string& host);

private:
    struct Key {};

public:
    IcmpTunnelPing(Key, in_addr target, int count, int timeoutSeconds, base::Clock& clock);

private:
    void openSocket();
    void sendNext();
    void readReplies();
    // Ends the request in flight with `roundTrip` (none: lost) and sends the next.
    void finishRequest(std::optional<std::chrono::microseconds> roundTrip);
    void fail(std::exception_ptr error);
    void close();
    void releaseNotifier();

    in_addr _target;
    int _count;
    int _timeoutSeconds;
    base::Clock& _clock;
    int _fd = -1;
    std::unique_ptr<QSocketNotifier> _notifier;
    std::uint16_t _identifier;
    std::uint16_t _sequence = 0;
    int _sent = 0;
    bool _awaitingReply = false;
    std::chrono::steady_clock::time_point _sentAt;
    base::Timer _replyTimer;
    base::StreamController<TunnelPingEvent> _events;
};

}  // namespace lumvale
