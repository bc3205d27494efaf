#pragma once
// The log lines of one kind of event whose pace someone else sets (another
// local account opening engine streams, a peer agent sending replies), bounded:
// one line each would push every useful line out of the rotating log. Within an
// interval (opened by an event) the first kLinesPerInterval events are written
// one by one and the rest only counted; the count is written when the interval
// ends, or at once by flush. So at most kLinesPerInterval + 1 lines per
// kInterval, whatever the rate.
//
// Thread rule: the one thread whose loop runs the clock's timers. Not
// guaranteed: the count of an interval still open when this object goes
// without a flush is not written.
#include "base/async/clock.h"

#include <chrono>
#include <functional>
#include <string>

namespace lumvale {

class BoundedLogLines {
public:
    using LogSink = std::function<void(const std::string& line)>;
    // The line that tells how many events of an interval were only counted.
    using CountLine = std::function<std::string(int unlogged)>;

    static constexpr int kLinesPerInterval = 5;
    static constexpr std::chrono::seconds kInterval{60};

    BoundedLogLines(base::Clock& clock, LogSink log, CountLine countLine)
        : _clock(clock), _log(std::move(log)), _countLine(std::move(countLine)) {}

    // One event; `line` says which.
    void event(const std::string& line) {
        if (!_intervalEnd.isActive()) {
            _events = 0;
            _intervalEnd = _clock.oneShot(kInterval, [this] { flush(); });
        }
        if (++_events <= kLinesPerInterval) _log(line);
    }

    // Ends the open interval now, with its count when there is one.
    void flush() {
        _intervalEnd.cancel();
        const int unlogged = _events - kLinesPerInterval;
        _events = 0;
        if (unlogged > 0) _log(_countLine(unlogged));
    }

private:
    base::Clock& _clock;
    LogSink _log;
    CountLine _countLine;
    int _events = 0;  // in the open interval
    base::Timer _intervalEnd;
};

}  // namespace lumvale
