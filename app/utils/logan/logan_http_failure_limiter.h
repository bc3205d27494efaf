#pragma once
// Folds repeated HTTP failures of one kind into summaries: the first failure of a
// key is written at once, repeats with the same signature are counted and written
// as one "http_error_summary" per 60 s window, and the first success after
// failures is written as "http_recovered". UI thread only.
#include "base/async/clock.h"
#include "base/insertion_ordered_map.h"
#include "base/json.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class LoganHttpFailureLimiter {
public:
    using Output = std::function<void(const base::Json& event)>;

    static constexpr std::size_t kMaxKeys = 128;
    static constexpr base::Duration kWindow = std::chrono::seconds(60);
    static constexpr base::Duration kIdleLimit = std::chrono::minutes(15);

    explicit LoganHttpFailureLimiter(Output output);

    // Takes one event under `key`. `writeSuccess`: write a success that follows no failure.
    void record(const std::string& key, const base::Json& event, bool writeSuccess);
    // Writes the summaries that are due and resets every counter; the failures stay.
    void flush();
    // Stops the timer and forgets every failure without writing anything.
    void close();

private:
    struct _Failure {
        base::Json firstEvent;
        std::string signature;
        base::Clock::WallTime windowStart;
        base::Clock::WallTime firstFailureAt;
        base::Clock::WallTime lastFailureAt;
        int failureCount = 0;
        int suppressedCount = 0;
        std::optional<std::int64_t> minDurationMs;
        std::optional<std::int64_t> maxDurationMs;

        void add(base::Clock::WallTime time, const base::Json& duration);
    };
    void _summary(_Failure& failure);

    Output _output;
    base::InsertionOrderedMap<std::string, _Failure> _failures;  // oldest first
    base::Timer _flushTimer;
};

}  // namespace lumvale
