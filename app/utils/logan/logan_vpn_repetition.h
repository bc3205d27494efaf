#pragma once
// Folds the tunnel lines that repeat every few seconds: the first line of each
// repeating family is written, exact repeats (same family, identity and state) are
// counted, and a "VPN repeat summary" line reports the count later.
#include "base/async/clock.h"
#include "base/insertion_ordered_map.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

class LoganVpnRepetition {
public:
    // Writes a summary line with a tag, past both tunnel-line filters.
    using Output = std::function<void(const std::string& line, const std::optional<std::string>& tag)>;

    static constexpr std::size_t kMaxObservations = 32;
    static constexpr base::Duration kSummaryDelay = std::chrono::seconds(300);
    static constexpr auto kIdle = std::chrono::minutes(30);
    static constexpr std::size_t kMaxMessageChars = 16384;
    static constexpr int kMaxValueChars = 160;

    explicit LoganVpnRepetition(Output output);

    // True when the record is to be written, false when it is counted instead.
    bool keep(std::string_view message, const std::optional<std::string>& tag);

    // The family of a repeating line, or none.
    static std::optional<std::string_view> family(std::string_view message);

    // Writes the pending summaries now; the observations stay, their counts at 0.
    void flush();
    // Stops the timer and forgets everything without writing.
    void close();

private:
    struct _Observation {
        std::string family;
        std::string state;
        std::string fields;
        std::optional<std::string> tag;
        base::Clock::WallTime firstTime;
        base::Clock::WallTime lastTime;
        int suppressedCount = 0;
    };

    static bool _isBoundary(std::string_view message);
    void _summary(_Observation& observation);
    // Summaries written outside a flush may leave nothing for the timer to do.
    void _stopTimerWhenNothingPending();

    Output _output;
    base::InsertionOrderedMap<std::string, _Observation> _observations;
    base::Timer _summaryTimer;
};

}  // namespace lumvale
