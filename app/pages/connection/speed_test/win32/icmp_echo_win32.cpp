/*
 * Sends a single ICMP echo to a strictly parsed IPv4 address and times it with the steady clock.
 * The constructor opens the handle that `echo` uses, and the destructor closes it. `echo`
 * separates three outcomes: a matching reply gives a time, a lost or foreign reply gives none, and
 * other failures throw.
 */
#include "app/pages/connection/speed_test/win32/icmp_echo_win32.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <array>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace lumvale::win32 {

namespace {

constexpr UCHAR kTimeToLive = 255;
constexpr std::size_t kPayloadBytes = 32;

std::optional<IN_ADDR> parse(const std::string& host) {
    // The same strict form on every platform: digits and three dots, each part
    // 0..255 without a leading zero.
    if (host.empty() || host.size() > 15) return std::nullopt;
    int parts = 0;
    std::size_t start = 0;
    std::array<unsigned, 4> values{};
    while (true) {
        const std::size_t end = host.find('.', start);
        const std::string part = host.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Checking for a fifth part here keeps the store below inside `values`, and three digits
        // at most keep `value` under 1000. A trailing dot yields an empty part and is refused.
        if (parts == 4 || part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return std::nullopt;
        unsigned value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 255) return std::nullopt;
        values[static_cast<std::size_t>(parts++)] = value;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (parts != 4) return std::nullopt;
    IN_ADDR address{};
    // Filling the bytes in written order gives the network byte order the API expects, with no
    // swap.
    address.S_un.S_un_b = {static_cast<UCHAR>(values[0]), static_cast<UCHAR>(values[1]),
                           static_cast<UCHAR>(values[2]), static_cast<UCHAR>(values[3])};
    return address;
}

}  // namespace

bool IcmpEchoSender::isIpv4Literal(const std::string& host) { return parse(host).has_value(); }

IcmpEchoSender::IcmpEchoSender() : _handle(IcmpCreateFile()) {
    // The API reports failure with this value, not with null. Throwing here means the destructor
    // never runs on an unopened handle.
    if (_handle == INVALID_HANDLE_VALUE) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "IcmpCreateFile");
    }
}

IcmpEchoSender::~IcmpEchoSender() { IcmpCloseHandle(_handle); }

std::optional<std::chrono::microseconds> IcmpEchoSender::echo(const std::string& ipv4,
                                                              std::chrono::milliseconds timeout) {
    const std::optional<IN_ADDR> target = parse(ipv4);
    if (!target) throw std::invalid_argument("Ping target is not an IPv4 address: " + ipv4);
    std::array<char, kPayloadBytes> payload{};
    payload.fill('L');
    // Room for one reply, its echoed payload, an ICMP error message and the API's own
    // status block, as the API asks.
    std::vector<unsigned char> replies(sizeof(ICMP_ECHO_REPLY) + kPayloadBytes + 8 + 64);
    IP_OPTION_INFORMATION options{};
    options.Ttl = kTimeToLive;

    const auto sent = std::chrono::steady_clock::now();
    // With no event and no completion routine the call is synchronous, and its result is the
    // number of replies stored in the buffer.
    const DWORD count = IcmpSendEcho2(_handle, nullptr, nullptr, nullptr, target->S_un.S_addr, payload.data(),
                                      static_cast<WORD>(payload.size()), &options, replies.data(),
                                      static_cast<DWORD>(replies.size()), static_cast<DWORD>(timeout.count()));
    // Timed around the call because the reply's own round-trip field holds whole milliseconds.
    const auto roundTrip =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - sent);
    if (count == 0) {
        const DWORD error = GetLastError();
        // A time-out is an ordinary lost request, so the caller can go on to the next one.
        if (error == IP_REQ_TIMED_OUT || error == WAIT_TIMEOUT) return std::nullopt;
        throw std::system_error(static_cast<int>(error), std::system_category(), "IcmpSendEcho2");
    }
    const auto* reply = reinterpret_cast<const ICMP_ECHO_REPLY*>(replies.data());
    // A stored reply can still be an error report, such as an expired time-to-live answered by a
    // router on the way. It counts as lost.
    if (reply->Status != IP_SUCCESS || reply->Address != target->S_un.S_addr) return std::nullopt;
    return roundTrip;
}

}  // namespace lumvale::win32
