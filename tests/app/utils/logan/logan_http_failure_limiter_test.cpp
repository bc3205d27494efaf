/*
 * Drives LoganHttpFailureLimiter under a fake clock and checks which JSON events reach its sink,
 * and in what order. The fixture's callback appends each event to `written`, so a test is a series
 * of record, flush, close and clock steps followed by a look at that list. The expected behaviour
 * is that the first failure under a key is written at once and repeats are only counted. The count
 * then comes out as a summary at the end of the window, on flush, on a different failure, on
 * eviction or before a recovery. State builds up from call to call, so the order of steps within a
 * test matters.
 */
#include "app/utils/logan/logan_http_failure_limiter.h"

#include "base/async/fake_clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace lumvale;

namespace {

using namespace std::chrono_literals;

// With the default arguments two calls give equal events, which the tests use as repeats. Changing
// only the duration still gives a repeat; changing the error type or the status does not.
base::Json failure(std::string errorType = "connectionError", base::Json status = nullptr, int durationMs = 100) {
    base::Json event = {{"schemaVersion", 1},     {"event", "http_diagnostic"}, {"diagnostic", "dnsConnectionFailed"},
                        {"endpoint", "cloud-login"}, {"outcome", "failure"},    {"errorType", std::move(errorType)}};
    // A null status leaves the member out altogether instead of writing a JSON null.
    if (!status.is_null()) event["httpStatus"] = std::move(status);
    event["durationMs"] = durationMs;
    return event;
}

// Holds no schemaVersion and no errorType, so when the recovery test finds such values in the
// output they did not come from this event.
base::Json withOutcome(std::string outcome) {
    return {{"event", "http_diagnostic"}, {"diagnostic", "dnsConnected"}, {"outcome", std::move(outcome)}};
}

class LoganHttpFailureLimiterTest : public ::testing::Test {
protected:
    std::vector<std::string> events() const {
        std::vector<std::string> names;
        for (const auto& e : written) names.push_back(e.value("event", ""));
        return names;
    }

    // Members are built in this order and destroyed in reverse. The fake clock is therefore in
    // place before the limiter starts a timer, and both the clock and `written` outlive the
    // limiter whose callback uses them.
    base::ScopedFakeClock clock;
    std::vector<base::Json> written;
    LoganHttpFailureLimiter limiter{[this](const base::Json& e) { written.push_back(e); }};
};

TEST_F(LoganHttpFailureLimiterTest, RepeatsAreCountedAndSummarisedWhenTheWindowEnds) {
    limiter.record("k", failure("connectionError", nullptr, 120), true);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]["event"], "http_diagnostic");

    // The repeat at 10 s does not restart the timer. 10 s + 50 s reaches the 60 s window of the
    // first failure; a restarted timer would not be due until 70 s.
    clock->advance(10s);
    limiter.record("k", failure("connectionError", nullptr, 80), true);
    EXPECT_EQ(written.size(), 1u);

    clock->advance(50s);  // the timer started by the first failure
    ASSERT_EQ(written.size(), 2u);
    const base::Json& summary = written[1];
    EXPECT_EQ(summary["event"], "http_error_summary");
    // The count includes the failure that was already written: 2 failures, of which 1 was
    // suppressed. The durations likewise cover both, giving 80 and 120.
    EXPECT_EQ(summary["failureCount"], 2);
    EXPECT_EQ(summary["suppressedCount"], 1);
    EXPECT_EQ(summary["minDurationMs"], 80);
    EXPECT_EQ(summary["maxDurationMs"], 120);
    EXPECT_EQ(summary["diagnostic"], "dnsConnectionFailed");
    EXPECT_EQ(summary["endpoint"], "cloud-login");
    EXPECT_NE(summary["firstAt"], summary["lastAt"]);
    EXPECT_TRUE(summary["lastAt"].get<std::string>().ends_with("Z"));
    EXPECT_EQ(clock->pendingTimers(), 0u);

    // Nothing new: the next window writes nothing.
    clock->advance(120s);
    EXPECT_EQ(written.size(), 2u);
}

TEST_F(LoganHttpFailureLimiterTest, ANewSignatureSummarisesTheOldAndIsWrittenAtOnce) {
    // Each case changes one thing against the plain failure: the error type, the HTTP status or
    // the business code. Any one of them is enough to make it a different failure.
    const base::Json cases[] = {failure("receiveTimeout"), failure("connectionError", 502),
                                [] {
                                    auto e = failure();
                                    e["businessCode"] = 40001;
                                    return e;
                                }()};
    for (const auto& changed : cases) {
        written.clear();
        // Forgets the key left by the previous case, so that the first failure below is written
        // again instead of being compared with the last `changed` event.
        limiter.close();
        limiter.record("k", failure(), true);
        limiter.record("k", failure(), true);
        limiter.record("k", changed, true);
        ASSERT_EQ(events(), (std::vector<std::string>{"http_diagnostic", "http_error_summary", "http_diagnostic"}))
            << changed.dump();
        EXPECT_EQ(written[2], changed);
    }

    // Without suppressed repeats there is nothing to summarise.
    written.clear();
    limiter.close();
    limiter.record("k", failure(), true);
    limiter.record("k", failure("receiveTimeout"), true);
    EXPECT_EQ(events(), (std::vector<std::string>{"http_diagnostic", "http_diagnostic"}));
}

TEST_F(LoganHttpFailureLimiterTest, SuccessAfterFailuresIsARecovery) {
    // False as the third argument does not hold back a failure. It matters for a success with no
    // failure before it, as the end of this test shows.
    limiter.record("k", failure(), false);
    limiter.record("k", failure(), false);
    limiter.record("k", withOutcome("success"), false);
    // The suppressed second failure is summarised before the recovery is written, so its count is
    // not lost when the key is forgotten.
    ASSERT_EQ(events(), (std::vector<std::string>{"http_diagnostic", "http_error_summary", "http_recovered"}));
    const base::Json& recovered = written[2];
    // Member order is part of the expected output: schemaVersion and event lead, and the previous
    // error type comes last.
    EXPECT_EQ(recovered.begin().key(), "schemaVersion");
    EXPECT_EQ(std::next(recovered.begin()).key(), "event");
    EXPECT_EQ(std::prev(recovered.end()).key(), "previousErrorType");
    EXPECT_EQ(recovered["previousErrorType"], "connectionError");

    // The key is forgotten: a later success counts as one without failure.
    written.clear();
    limiter.record("k", withOutcome("success"), false);
    EXPECT_TRUE(written.empty());
    limiter.record("k", withOutcome("success"), true);
    EXPECT_EQ(events(), std::vector<std::string>{"http_diagnostic"});
}

TEST_F(LoganHttpFailureLimiterTest, CancelledIsAlwaysWrittenAndChangesNothing) {
    limiter.record("k", failure(), true);
    limiter.record("k", withOutcome("cancelled"), false);
    limiter.record("k", withOutcome("cancelled"), false);
    limiter.record("k", failure(), true);  // still the same failure: counted, not written
    EXPECT_EQ(events(), (std::vector<std::string>{"http_diagnostic", "http_diagnostic", "http_diagnostic"}));
    limiter.flush();
    ASSERT_EQ(written.size(), 4u);
    // Two failures are counted although two cancellations came between them, so a cancellation
    // neither ends the run of failures nor joins its count.
    EXPECT_EQ(written[3]["failureCount"], 2);
}

TEST_F(LoganHttpFailureLimiterTest, TheOldestKeyMakesRoomForThe129th) {
    // Two failures per key leave one suppressed for each, so dropping a key shows up as a summary.
    // With a single failure the eviction would leave no trace in `written`.
    for (std::size_t i = 0; i < LoganHttpFailureLimiter::kMaxKeys; ++i) {
        limiter.record("key" + std::to_string(i), failure(), true);
        limiter.record("key" + std::to_string(i), failure(), true);
    }
    written.clear();
    limiter.record("new", failure(), true);
    ASSERT_EQ(events(), (std::vector<std::string>{"http_error_summary", "http_diagnostic"}));

    // key0 is gone: its next failure is a first failure again, and key1 makes room.
    written.clear();
    limiter.record("key0", failure(), true);
    EXPECT_EQ(events(), (std::vector<std::string>{"http_error_summary", "http_diagnostic"}));
}

TEST_F(LoganHttpFailureLimiterTest, AKeyIdleForFifteenMinutesIsForgottenAtTheNextRecord) {
    limiter.record("idle", failure(), true);
    limiter.record("idle", failure(), true);
    limiter.flush();  // resets the counters; the key stays
    written.clear();

    // Exactly fifteen minutes is already enough for the key to be dropped; the limit is inclusive.
    clock->advance(15min);
    limiter.record("other", failure(), true);
    EXPECT_EQ(events(), std::vector<std::string>{"http_diagnostic"});

    // "idle" was dropped: its next failure is written again.
    written.clear();
    limiter.record("idle", failure(), true);
    EXPECT_EQ(events(), std::vector<std::string>{"http_diagnostic"});
}

TEST_F(LoganHttpFailureLimiterTest, ARepeatAfterTheWindowStartsANewOne) {
    limiter.record("k", failure(), true);
    limiter.record("k", failure(), true);
    limiter.close();  // drops the counters and the timer without writing
    EXPECT_EQ(clock->pendingTimers(), 0u);
    EXPECT_EQ(written.size(), 1u);

    limiter.record("k", failure(), true);
    limiter.flush();  // nothing suppressed yet
    // 61 s is just past the 60 s window, but far from the idle limit, so the key is still known.
    // The next failure is therefore counted and not written.
    clock->advance(61s);
    limiter.record("k", failure(), true);  // the window has passed: a new one starts
    limiter.flush();
    ASSERT_EQ(events(), (std::vector<std::string>{"http_diagnostic", "http_diagnostic", "http_error_summary"}));
    // Both counts are 1 because the failure that opened this window was itself suppressed. In a
    // key's first window the total is one higher than the suppressed count, since its first
    // failure is written.
    EXPECT_EQ(written[2]["failureCount"], 1);
    EXPECT_EQ(written[2]["suppressedCount"], 1);
}

}  // namespace
