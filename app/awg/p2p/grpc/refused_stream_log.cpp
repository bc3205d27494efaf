/*
 * Counts refusals against a one-shot timer that the first refusal starts, logging the early ones
 * directly and the surplus as a single line when the timer fires.
 */
#include "app/awg/p2p/grpc/refused_stream_log.h"

namespace lumvale {

void RefusedStreamLog::refused(const std::string& line) {
    if (!_intervalEnd.isActive()) {
        _refusals = 0;
        _intervalEnd = _clock.oneShot(kInterval, [this] { _endInterval(); });
    }
    if (++_refusals <= kLinesPerInterval) _log(line);
}

void RefusedStreamLog::_endInterval() {
    // With 12 refusals, 5 were logged and this reports 7; with 5 or fewer nothing is written.
    const int unlogged = _refusals - kLinesPerInterval;
    if (unlogged > 0) {
        _log("chat stream refused " + std::to_string(unlogged) + " more times within " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kInterval).count()) + " s");
    }
    _refusals = 0;
}

}  // namespace lumvale
