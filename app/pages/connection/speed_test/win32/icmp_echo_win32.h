#pragma once
// One ICMP echo exchange at a time over the IP Helper API (IcmpSendEcho2), with a
// time-to-live of 255, for the latency sample on Windows. Free of Qt: the caller
// runs it off the UI thread, since each exchange blocks until its reply or its
// time-out.
//
// Thread rule: one thread at a time per sender. It only takes a strictly parsed
// IPv4 literal and never runs a program. Not guaranteed: a round-trip time finer
// than the system's timer (it is measured around the call).
#include <chrono>
#include <optional>
#include <string>

namespace lumvale::win32 {

class IcmpEchoSender {
public:
    // Throws std::system_error when the ICMP handle cannot be opened.
    IcmpEchoSender();
    ~IcmpEchoSender();
    IcmpEchoSender(const IcmpEchoSender&) = delete;
    IcmpEchoSender& operator=(const IcmpEchoSender&) = delete;

    // Sends one echo request to `ipv4` and waits at most `timeout` for its reply:
    // the round-trip time, or none when no reply came in time. Throws
    // std::invalid_argument for a host that is not an IPv4 literal and
    // std::system_error for a failure other than a lost reply.
    std::optional<std::chrono::microseconds> echo(const std::string& ipv4, std::chrono::milliseconds timeout);

    // Four dotted decimal parts only, as the sender takes them.
    static bool isIpv4Literal(const std::string& host);

private:
    void* _handle;
};

}  // namespace lumvale::win32
