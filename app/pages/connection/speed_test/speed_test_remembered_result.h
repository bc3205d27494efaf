#pragma once
// A successful speed-test result as the controller remembers it for one network,
// and the stored record that keeps it across restarts for an hour.
#include "base/async/clock.h"
#include "base/json.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace lumvale {

struct SpeedTestRememberedResult {
    static constexpr int kResultVersion = 2;
    static constexpr std::chrono::milliseconds kLifetime{3'600'000};
    // How far past now a completion time may lie and still count: the wall clock
    // may have been set back a little since. A record further in the future would
    // otherwise count as recent for ever.
    static constexpr std::chrono::milliseconds kFutureSkew{120'000};

    std::optional<std::string> networkId;
    base::Clock::WallTime completedAt;
    std::string speedText;
    std::string latencyText;
    std::string finishedAtText;

    // The speed and finished-at texts are present and the completion lies at most
    // an hour before `now` (and at most the skew after it).
    bool isRecent(base::Clock::WallTime now) const;

    // The stored record: "resultVersion", "networkId", "completedAtMillisecondsSinceEpoch",
    // "speedMbpsText", "latencyMsText", "finishedAtText", in this order.
    base::Json toRecord() const;
    // The record's result for `networkId` when its version is the integer 2 and its
    // completion time is an integer (or a text holding one) the clock can hold; its
    // recency is not judged here.
    static std::optional<SpeedTestRememberedResult> fromRecord(const base::Json& record,
                                                               const std::optional<std::string>& networkId);

    // Local time as "yyyy-MM-dd HH:mm".
    static std::string formatFinishedAt(base::Clock::WallTime time);
};

}  // namespace lumvale
