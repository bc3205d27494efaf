/*
 * Feeds a latency sampler with scripted ping events and checks the median it returns and the lines
 * it logs. measureMedian() gets its ping through the factory in `pings`; the test plays replies
 * and losses into the last one made, ends it or lets it hang, and outcome() then turns the run
 * loop and flushes the fake clock until the sample completes. A sample that cannot be had is an
 * empty optional, not an error.
 */
#include "app/pages/connection/speed_test/tunnel_latency_service.h"

#include "app/utils/logan/logan.h"
#include "base/async/fake_clock.h"
#include "tests/app/pages/connection/speed_test/scripted_ping.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace lumvale {
namespace {

using namespace std::chrono_literals;
using Micros = std::chrono::microseconds;

class TunnelLatencyTest : public testing::Test {
protected:
    void SetUp() override {
        _previousSink = Logan::setSink([this](const LoganRecord& record) {
            if (record.tag == "SpeedTest") lines.push_back(record.message);
        });
    }
    void TearDown() override { Logan::setSink(std::move(_previousSink)); }

    // The sample's outcome once the loop has run what is queued.
    std::optional<Micros> outcome(const base::Future<std::optional<Micros>>& sample) {
        // Flushing on each turn keeps work queued on the fake clock going without advancing time,
        // so waiting here does not set off the timeout.
        EXPECT_TRUE(test::runUntil([&] {
            clock.flush();
            return sample.isCompleted();
        }));
        return sample.result();
    }

    base::FakeClock clock;
    test::ScriptedPings pings;
    TunnelLatencyService service{pings.factory(), clock};
    std::vector<std::string> lines;

private:
    Logan::Sink _previousSink;
};

// An event of the scripted ping: a reply's round-trip time, or a lost request.
struct Event {
    std::optional<Micros> roundTrip;
};

// `end` says how the ping finishes after its events; `never` leaves it open so that the sampler's
// own limit has to act. `log` holds beginnings of lines, as a stack trace may follow.
struct SampleRow {
    const char* name;
    std::vector<Event> events;
    enum class End { normally, withError, never } end;
    std::optional<Micros> median;
    std::vector<std::string> log;
};

class TunnelLatencySamples : public TunnelLatencyTest, public testing::WithParamInterface<SampleRow> {};

TEST_P(TunnelLatencySamples, DropTheFirstReplyAndTakeTheMedian) {
    const auto sample = service.measureMedian(" 10.0.0.1 ");
    // The ping is asked for within the call itself, before the loop turns, and for the trimmed
    // host.
    ASSERT_EQ(pings.requests.size(), 1u);
    EXPECT_EQ(pings.requests[0].host, "10.0.0.1");
    EXPECT_EQ(pings.requests[0].count, 5);
    EXPECT_EQ(pings.requests[0].timeoutSeconds, 1);
    for (const Event& event : GetParam().events) {
        if (event.roundTrip) {
            pings.last().reply(*event.roundTrip);
        } else {
            pings.last().lost();
        }
    }
    switch (GetParam().end) {
        case SampleRow::End::normally:
            pings.last().end();
            break;
        case SampleRow::End::withError:
            pings.last().controller.addError(std::make_exception_ptr(std::runtime_error("unreachable")));
            break;
        case SampleRow::End::never:
            // The limit must be armed before time moves; one pending timer shows that it is.
            ASSERT_TRUE(test::runUntil([&] {
                clock.flush();
                return clock.pendingTimers() == 1;
            }));
            clock.advance(7999ms);
            EXPECT_FALSE(sample.isCompleted());
            clock.advance(1ms);
            break;
    }
    EXPECT_EQ(outcome(sample), GetParam().median);
    ASSERT_EQ(lines.size(), GetParam().log.size());
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(GetParam().log[i])) << lines[i];
    // A ping that ran to its end, or ran out of time, is not stopped.
    EXPECT_EQ(pings.last().stops, 0);
}

// The first reply is dropped and the median taken of the rest. Five replies leave 12, 13, 14, 15
// and the mean of the middle two, 13.5 ms; four leave 12, 13, 14 and give 13. Three leave 12001
// and 12002, whose sum 24003 halves to 12001 in whole microseconds. Two leave a single value,
// which is too few. A reply of zero is not counted: 20, 12, 14 count as three and give 13. A
// timeout logs one line and discards even five replies, while an error goes on to the count check
// and logs two.
INSTANTIATE_TEST_SUITE_P(
    Replies, TunnelLatencySamples,
    testing::Values(
        SampleRow{"FiveReplies",
                  {{20ms}, {12ms}, {14ms}, {13ms}, {15ms}},
                  SampleRow::End::normally,
                  13500us,
                  {"TunnelLatencyService: ping success host=10.0.0.1 received=5 medianUs=13500"}},
        SampleRow{"FourRepliesTakeTheMiddleOne",
                  {{20ms}, {12ms}, {14ms}, {13ms}, {}},
                  SampleRow::End::normally,
                  13ms,
                  {"TunnelLatencyService: ping success host=10.0.0.1 received=4 medianUs=13000"}},
        SampleRow{"ThreeRepliesTakeTheMeanRoundedDown",
                  {{20ms}, {}, {12001us}, {}, {12002us}},
                  SampleRow::End::normally,
                  12001us,
                  {"TunnelLatencyService: ping success host=10.0.0.1 received=3 medianUs=12001"}},
        SampleRow{"TwoRepliesGiveNothing",
                  {{20ms}, {}, {12ms}, {}, {}},
                  SampleRow::End::normally,
                  std::nullopt,
                  {"TunnelLatencyService: insufficient replies host=10.0.0.1 received=2 expected=5"}},
        SampleRow{"AZeroReplyIsNotCounted",
                  {{20ms}, {0us}, {12ms}, {}, {14ms}},
                  SampleRow::End::normally,
                  13ms,
                  {"TunnelLatencyService: ping success host=10.0.0.1 received=3 medianUs=13000"}},
        SampleRow{"StillRunningAtEightSecondsGivesNothing",
                  {{20ms}, {12ms}, {14ms}, {13ms}, {15ms}},
                  SampleRow::End::never,
                  std::nullopt,
                  {"TunnelLatencyService: ping failed host=10.0.0.1 error=TimeoutException"}},
        SampleRow{"AnErrorOfThePingGivesNothing",
                  {{20ms}, {12ms}},
                  SampleRow::End::withError,
                  std::nullopt,
                  {"TunnelLatencyService: ping failed host=10.0.0.1 error=runtime_error: unreachable stack=",
                   "TunnelLatencyService: insufficient replies host=10.0.0.1 received=2 expected=5"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TunnelLatencyTest, CancelMidSampleGivesNothingAndLogsNothingMore) {
    const auto sample = service.measureMedian("10.0.0.1");
    pings.last().reply(20ms);
    pings.last().reply(12ms);
    service.cancel();
    // The stop happens within cancel() itself, before the loop turns.
    EXPECT_EQ(pings.last().stops, 1);
    EXPECT_EQ(outcome(sample), std::nullopt);
    EXPECT_EQ(lines, std::vector<std::string>{});
}

TEST_F(TunnelLatencyTest, ANewerSampleMakesTheOlderOneStale) {
    const auto older = service.measureMedian("10.0.0.1");
    const auto newer = service.measureMedian("10.0.0.2");
    // Starting a sample stops the ping of the one before it; from here last() is the newer ping.
    EXPECT_EQ(pings.made[0]->stops, 1);
    for (Micros rtt : {20ms, 12ms, 14ms}) pings.last().reply(rtt);
    pings.last().end();
    // The stale sample still completes, with nothing, and leaves no log line of its own.
    EXPECT_EQ(outcome(older), std::nullopt);
    EXPECT_EQ(outcome(newer), 13ms);
    EXPECT_EQ(lines, std::vector<std::string>{"TunnelLatencyService: ping success host=10.0.0.2 received=3 medianUs=13000"});
}

TEST_F(TunnelLatencyTest, AnEmptyHostOrAPingThatCannotStartGivesNothing) {
    EXPECT_EQ(outcome(service.measureMedian("  ")), std::nullopt);
    EXPECT_TRUE(pings.requests.empty());
    EXPECT_TRUE(lines.empty());

    pings.refuse = true;
    EXPECT_EQ(outcome(service.measureMedian("10.0.0.1")), std::nullopt);
    // A refused start is logged and then handled like a ping that ended with no replies, hence the
    // second line.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("TunnelLatencyService: ping failed host=10.0.0.1 error=runtime_error: Ping refused"));
    EXPECT_EQ(lines[1], "TunnelLatencyService: insufficient replies host=10.0.0.1 received=0 expected=5");
}

TEST_F(TunnelLatencyTest, DestroyedWhileSamplingCompletesWithNothing) {
    auto owned = std::make_unique<TunnelLatencyService>(pings.factory(), clock);
    const auto sample = owned->measureMedian("10.0.0.1");
    owned.reset();
    // The future outlives its service and has to complete, or a caller awaiting it would hang.
    EXPECT_EQ(outcome(sample), std::nullopt);
    EXPECT_EQ(pings.last().stops, 1);
}

}  // namespace
}  // namespace lumvale
