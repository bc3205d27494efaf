#pragma once
// The address mapping exchange with the cloud relay: one JSON datagram to UDP
// port 62000 of the relay, one JSON reply naming the public address and port
// the relay saw this host come from.
//
// Thread rule: the calling thread's loop (the P2P control worker's). Only a
// datagram from the relay's address and port counts; others are ignored.
#include "app/awg/p2p/stun_messages.h"
#include "app/network/host_resolver.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <functional>
#include <string>
#include <string_view>

namespace lumvale {

// A log line with its module, written to the tunnel log; callable from any thread.
using P2PModuleLog = std::function<void(std::string_view message, std::string_view module)>;

// What the exchange uses; `stopping` ends every wait at once (the worker ends).
struct StunExchange {
    HostResolver& resolver;
    base::Clock& clock;
    P2PModuleLog log;
    base::Future<void> stopping;
};

constexpr int kStunRelayPort = 62000;
constexpr base::Duration kStunReadLimit{5000};

// (clientIP, clientPort); any failure is logged ("StunHelper: error: ...") and raised.
base::Future<StunResponse> getPublicIPAndPort(StunExchange exchange, std::string relayHost, std::string publicKey,
                                              std::string relayPort);

}  // namespace lumvale
