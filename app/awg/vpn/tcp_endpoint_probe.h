#pragma once
// Proves that addresses outside the tunnel are still reachable: a TCP connect
// to port 443 of each IPv4 address at once, the first success wins.
#include "base/async/clock.h"
#include "base/async/future.h"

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

// True when a TCP connection to `port` of `host` (an address or a name)
// succeeds within `limit`; the socket is closed at once and nothing is sent.
// A blank host answers false. UI thread only.
base::Future<bool> probeTcpPort(const std::string& host, int port, base::Duration limit, base::Clock& clock);

}  // namespace lumvale
