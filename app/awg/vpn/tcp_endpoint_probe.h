#pragma once
// Proves that addresses outside the tunnel are still reachable: a TCP connect
// to port 443 of each IPv4 address at once, the first success wins.
#include "base/async/clock.h"
#include "base/async/future.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {

inline constexpr int kTcpProbePort = 443;
inline constexpr base::Duration kTcpProbeLimit{5000};

// True as soon as one connection succeeds (the socket is closed at once,
// nothing is sent); false when none did within 5 s, when every attempt
// failed, or when no text is an IPv4 address. Once answered, every attempt
// still running is aborted and the timer is cancelled. UI thread only.
base::Future<bool> probeTcpEndpoints(const std::vector<std::string>& addresses, base::Clock& clock);

// Why a single TCP connection did not open: the socket's own error text.
class TcpConnectException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Completes when a TCP connection to `port` of `host` (an address or a name)
// opens within `limit`; the socket is closed at once and nothing is sent.
// Otherwise fails with TcpConnectException (refused, unreachable, a blank
// host) or, past the limit, base::TimeoutException. UI thread only.
base::Future<void> connectTcpPort(const std::string& host, int port, base::Duration limit, base::Clock& clock);

}  // namespace lumvale
