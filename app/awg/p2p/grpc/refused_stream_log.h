#pragma once
// The log lines of refused engine streams, bounded: any local account can open
// streams as fast as it likes, and one line each would push every useful line
// out of the rotating log. Within an interval (opened by a refusal) the first
// kLinesPerInterval refusals are written one by one and the rest only counted;
// the count is written when the interval ends. So at most kLinesPerInterval + 1
// lines per kInterval, whatever the rate.
//
// Thread rule: UI thread only. Not guaranteed: the count of an interval still
// open when this object goes is not written.
#include "base/async/clock.h"

#include <chrono>
#include <functional>
#include <string>

namespace lumvale {

class RefusedStreamLog {
public:
    using LogSink = std::function<void(const std::string& line)>;

    static constexpr int kLinesPerInterval = 5;
    static constexpr base::Duration kInterval = std::chrono::seconds(60);

    RefusedStreamLog(base::Clock& clock, LogSink log) : _clock(clock), _log(std::move(log)) {}

    // One refused stream; `line` says which.
    void refused(const std::string& line);

private:
    void _endInterval();

    base::Clock& _clock;
    LogSink _log;
    int _refusals = 0;  // in the open interval
    base::Timer _intervalEnd;
};

}  // namespace lumvale
