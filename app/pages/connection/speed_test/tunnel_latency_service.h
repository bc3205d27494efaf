#pragma once
// Samples the round-trip latency to the gateway device through the running tunnel
// by ICMP echo: five requests, the first reply left out, the median of the rest.
// The sample is optional: too few replies, an error of the ping, the overall limit
// or a cancel all give nothing, which only the log tells apart.
//
// Thread rule: UI thread only. A newer sample or `cancel` makes an older one stale:
// it completes with nothing and logs nothing more. The service may be destroyed
// while a sample waits (the sample then completes with nothing). Not guaranteed:
// that a ping cut off by the overall limit sends no further request before it is
// dropped.
#include "app/pages/connection/speed_test/tunnel_ping.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

struct TunnelLatencySettings {
    int count = 5;
    int timeoutSeconds = 1;
    base::Duration overallLimit{8000};
    // Fewer replies than this (the dropped first one included) give nothing.
    int minimumReplies = 3;
};

class TunnelLatencyService {
public:
    TunnelLatencyService(TunnelPingFactory createPing, base::Clock& clock, TunnelLatencySettings settings = {});
    ~TunnelLatencyService();
    TunnelLatencyService(const TunnelLatencyService&) = delete;
    TunnelLatencyService& operator=(const TunnelLatencyService&) = delete;

    // The median round-trip time to `host`, or nothing; never fails.
    base::Future<std::optional<std::chrono::microseconds>> measureMedian(std::string host);
    // Stops the running sample, if any; its `measureMedian` completes with nothing.
    void cancel();

    // The median of `samples` after dropping the first; the mean of the two middle
    // ones (rounded toward zero) for an even count. Needs two samples or more.
    static std::chrono::microseconds medianAfterFirst(std::vector<std::chrono::microseconds> samples);

private:
    struct Sample;

    TunnelPingFactory _createPing;
    base::Clock& _clock;
    TunnelLatencySettings _settings;
    std::int64_t _generation = 0;
    std::shared_ptr<Sample> _active;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
