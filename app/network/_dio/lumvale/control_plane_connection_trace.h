#pragma once
// The course of one control-plane connection race, written to the log line by
// line. Traces are sampled: at most one race in 30 s is traced.
#include "base/async/clock.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

class ControlPlaneConnectionTrace {
public:
    static constexpr base::Duration kSamplingInterval{30000};
    static constexpr base::Duration kPendingAfter{3000};

    // A new trace, or none when the last one was made less than 30 s ago.
    static std::shared_ptr<ControlPlaneConnectionTrace> sampled();
    // Forgets when the last trace was made, as at the start of the process.
    static void _resetSampling();

    ControlPlaneConnectionTrace();
    ControlPlaneConnectionTrace(const ControlPlaneConnectionTrace&) = delete;
    ControlPlaneConnectionTrace& operator=(const ControlPlaneConnectionTrace&) = delete;

    std::int64_t id() const { return _id; }
    // Moves to `stage` and records "begin".
    void stage(std::string_view stage);
    // One line, unless the trace is closed.
    void event(std::string_view outcome, std::exception_ptr error = nullptr,
               const std::optional<std::string>& ip = std::nullopt, std::optional<bool> cached = std::nullopt);
    void close();

private:
    std::int64_t _id;
    std::string _stage = "domainConnect";
    base::Clock::MonotonicTime _madeAt;
    bool _closed = false;
    base::Timer _pendingTimer;
};

}  // namespace lumvale
