#pragma once
// The platform's ping as the latency sample drives it: made for one host with a
// count and a per-reply time-out, it sends IPv4 echo requests one after another
// at its own pace, reports one event per request (with the round-trip time when a
// reply came), and ends its events after the last one. `stop` ends it early.
//
// Thread rule: made, listened to and stopped on the UI thread. Not guaranteed:
// that a stopped ping reports no event already on its way.
#include "base/async/clock.h"
#include "base/async/stream.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

struct TunnelPingEvent {
    // The reply's round-trip time; none for a lost request.
    std::optional<std::chrono::microseconds> roundTrip;
};

class TunnelPing {
public:
    virtual ~TunnelPing() = default;
    // Ends (done) after the last request; an error of the facility arrives as the
    // stream's error.
    virtual base::Stream<TunnelPingEvent> events() const = 0;
    virtual void stop() = 0;
};

// Makes a ping of `host` sending `count` requests, each waiting `timeoutSeconds`
// for its reply. Throws when the ping cannot be made (an address that is not an
// IPv4 literal, no permission).
using TunnelPingFactory =
    std::function<std::shared_ptr<TunnelPing>(const std::string& host, int count, int timeoutSeconds)>;

}  // namespace lumvale

namespace lumvale {

// This platform's ping facility, its time-outs on `clock` (an OS variant file
// defines it).
TunnelPingFactory systemTunnelPingFactory(base::Clock& clock);

}  // namespace lumvale
