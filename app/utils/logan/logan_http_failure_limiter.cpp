/*
 * Decides for each incoming HTTP event whether it is written now, counted for later or turned into
 * another event. record() projects the event first, so the stored copy and the signature use
 * admitted members alone, and then branches on the outcome. A failing key has one entry in
 * _failures, taken out and put back at each failure, which keeps the table ordered by latest
 * failure. _summary() both writes and resets an entry's counts; record() calls it before dropping
 * or replacing an entry, and the timer reaches it through flush().
 */
#include "app/utils/logan/logan_http_failure_limiter.h"

#include "app/utils/logan/logan_format.h"
#include "app/utils/logan/logan_http_event.h"

#include <algorithm>

namespace lumvale {

namespace {

// A member of a projected event as text for a signature; "null" when missing.
std::string signaturePart(const base::Json& event, const char* key) {
    const auto it = event.find(key);
    if (it == event.end() || it->is_null()) return "null";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// Error type "badResponse" with status 500 and no business code gives "badResponse|500|null".
// Duration takes no part, so repeats that differ only in it still fold together.
std::string signatureOf(const base::Json& event) {
    return signaturePart(event, "errorType") + "|" + signaturePart(event, "httpStatus") + "|" +
           signaturePart(event, "businessCode");
}

base::Json member(const base::Json& event, const char* key) {
    const auto it = event.find(key);
    return it == event.end() ? base::Json() : *it;
}

std::string outcomeOf(const base::Json& event) {
    const auto it = event.find("outcome");
    return it != event.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

void LoganHttpFailureLimiter::_Failure::add(base::Clock::WallTime time, const base::Json& duration) {
    // True again after each reset, so firstFailureAt marks the start of the current counts, not
    // the key's first failure ever.
    if (failureCount == 0) firstFailureAt = time;
    ++failureCount;
    lastFailureAt = time;
    // A missing or non-integer duration leaves the extremes alone, though the failure still
    // counts.
    if (duration.is_number_integer()) {
        const auto ms = duration.get<std::int64_t>();
        minDurationMs = minDurationMs ? std::min(*minDurationMs, ms) : ms;
        maxDurationMs = maxDurationMs ? std::max(*maxDurationMs, ms) : ms;
    }
}

LoganHttpFailureLimiter::LoganHttpFailureLimiter(Output output) : _output(std::move(output)) {}

void LoganHttpFailureLimiter::record(const std::string& key, const base::Json& event, bool writeSuccess) {
    const base::Json projected = HttpLogEvent::project(event);
    const auto now = base::clock().now();

    // Keys idle for too long are summarised and forgotten, whatever key this call is for.
    _failures.removeIf([&](const std::string&, const _Failure& f) { return now - f.lastFailureAt >= kIdleLimit; },
                       [this](const std::string&, _Failure& f) { _summary(f); });

    const std::string outcome = outcomeOf(projected);
    if (outcome == "cancelled") {
        _output(projected);
        return;
    }
    if (outcome == "success") {
        auto failure = _failures.take(key);
        if (!failure) {
            if (writeSuccess) _output(projected);
            return;
        }
        // Pending repeats go out before the recovery event, which is written even when
        // writeSuccess is false.
        _summary(*failure);
        base::Json recovered = projected;
        recovered["event"] = "http_recovered";
        recovered["previousErrorType"] = member(failure->firstEvent, "errorType");
        _output(recovered);
        return;
    }

    // A failure (an event without an outcome counts as one).
    auto failure = _failures.take(key);
    const std::string signature = signatureOf(projected);
    if (failure && failure->signature != signature) {
        _summary(*failure);
        failure.reset();
    }
    if (!failure) {
        // The key's own entry is already out, so room is made only for a new one, at the cost of
        // the key that has gone longest without a failure.
        if (_failures.size() >= kMaxKeys) _summary(_failures.takeOldest()->second);
        failure = _Failure{projected, signature, now, now, now};
        _output(projected);  // the first failure of a key or of a new signature is always written
    } else {
        // Summarised before this repeat is counted, so the repeat belongs to the next counts.
        // Three failures within a window give failureCount 3 and suppressedCount 2, since the
        // first was written itself.
        if (now - failure->windowStart >= kWindow) _summary(*failure);
        ++failure->suppressedCount;
    }
    failure->add(now, member(projected, "durationMs"));
    _failures.put(key, std::move(*failure));

    // One timer serves all keys; arming it only when idle keeps steady failures from pushing the
    // flush back.
    if (!_flushTimer.isActive()) _flushTimer = base::clock().oneShot(kWindow, [this] { flush(); });
}

void LoganHttpFailureLimiter::_summary(_Failure& failure) {
    if (failure.failureCount == 0) return;
    if (failure.suppressedCount > 0) {
        const base::Json& first = failure.firstEvent;
        base::Json summary = {{"schemaVersion", 1},
                              {"event", "http_error_summary"},
                              {"endpoint", member(first, "endpoint")},
                              {"method", member(first, "method")},
                              {"transport", member(first, "transport")}};
        // Left out when absent, unlike the members around it, which become null.
        if (first.contains("diagnostic")) summary["diagnostic"] = first["diagnostic"];
        summary["errorType"] = member(first, "errorType");
        summary["httpStatus"] = member(first, "httpStatus");
        summary["businessCode"] = member(first, "businessCode");
        summary["failureCount"] = failure.failureCount;
        summary["suppressedCount"] = failure.suppressedCount;
        summary["firstAt"] = loganUtcIsoTimestamp(failure.firstFailureAt);
        summary["lastAt"] = loganUtcIsoTimestamp(failure.lastFailureAt);
        summary["minDurationMs"] = failure.minDurationMs ? base::Json(*failure.minDurationMs) : base::Json();
        summary["maxDurationMs"] = failure.maxDurationMs ? base::Json(*failure.maxDurationMs) : base::Json();
        _output(summary);
    }
    // Done even when nothing was written: after a lone failure is flushed, the next repeat starts
    // at failureCount 1 and suppressedCount 1.
    failure.suppressedCount = 0;
    failure.failureCount = 0;
    failure.minDurationMs.reset();
    failure.maxDurationMs.reset();
    failure.windowStart = base::clock().now();
}

// Entries keep firstEvent and signature, so a later repeat is counted rather than written in full,
// and a success still reports recovery.
void LoganHttpFailureLimiter::flush() {
    _flushTimer.cancel();
    _flushTimer = base::Timer();
    for (auto& entry : _failures) _summary(entry.second);
}

void LoganHttpFailureLimiter::close() {
    _flushTimer.cancel();
    _flushTimer = base::Timer();
    _failures.clear();
}

}  // namespace lumvale
