#pragma once
// Counts the purely periodic tunnel observations (stage polls, handshake and
// foreground checks) per tunnel session and writes one "VPN observation summary"
// line instead of them.
#include "app/utils/logan/logan_vpn_repetition.h"
#include "base/async/clock.h"
#include "base/insertion_ordered_map.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

class LoganVpnSummary {
public:
    using Output = LoganVpnRepetition::Output;

    static constexpr base::Duration kSummaryDelay = std::chrono::seconds(300);

    explicit LoganVpnSummary(Output output);

    // True when the record is to be written, false when it is counted instead.
    bool keep(std::string_view message);

    // Writes the pending counts now and clears them.
    void flush();
    // Stops the timer and forgets everything without writing.
    void close();

private:
    static std::optional<std::string_view> _observationKind(std::string_view message);

    Output _output;
    std::string _sessionHash = "none";
    std::string _counters = "notObserved";
    std::string _probeResult = "notObserved";
    std::optional<base::Clock::WallTime> _probeTime;
    std::string _lastObservedRoute = "notObserved";
    bool _recoveryActive = false;
    base::InsertionOrderedMap<std::string, int> _counts;
    base::Timer _summaryTimer;
};

}  // namespace lumvale
