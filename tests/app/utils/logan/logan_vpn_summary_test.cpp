/*
 * Checks how status lines of the tunnel are counted into one observation summary. keep returns
 * false for a line that is counted and true for one to be written, and along the way the filter
 * remembers the session, route, probe result and start counters that the summary repeats.
 * Summaries reach the fixture's callback after 300 s, on flush, at the end of a recovery or when
 * the session changes. The last test goes through the Logan facade instead and reads the captured
 * records.
 */
#include "app/utils/logan/logan_vpn_summary.h"

#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_format.h"
#include "base/async/fake_clock.h"
#include "tests/app/utils/logan/logan_capture.h"
#include "tests/support/closed_log.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumvale;

namespace {

using namespace std::chrono_literals;

class LoganVpnSummaryTest : public ::testing::Test {
protected:
    base::ScopedFakeClock clock;
    std::vector<std::string> written;
    // The tag is checked inside the callback, so a test that looks at the text alone still covers
    // it.
    LoganVpnSummary filter{[this](const std::string& line, const std::optional<std::string>& tag) {
        EXPECT_EQ(tag, "wireguard_util");
        written.push_back(line);
    }};
};

TEST_F(LoganVpnSummaryTest, StagePollsAreCountedIntoOneLineAfterThreeHundredSeconds) {
    EXPECT_TRUE(filter.keep("VPN event=vpnSessionStarted vpnSessionHash=s1 appStartCount=1 route=x sessionStartCount=2"));
    // 150 rounds of 2 s end at exactly 300 s, so the timer fires in the last advance, when both
    // counts have reached 150.
    for (int i = 0; i < 150; ++i) {
        // Leading blanks and the line break do not keep the line from being recognised.
        EXPECT_FALSE(filter.keep("  Getting stage\n"));
        EXPECT_FALSE(filter.keep("Stage:VpnStage.connected"));
        clock->advance(2s);
    }
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0],
              "VPN observation summary vpnSessionHash=s1 lastObservedRoute=notObserved "
              R"(observations={"stageQuery":150,"connectedObserved":150} )"
              "probeResult=notObserved probeObservedAt=notObserved probeAgeSeconds=notObserved "
              "appStartCount=1 sessionStartCount=2");
    EXPECT_EQ(clock->pendingTimers(), 0u);
    filter.flush();
    EXPECT_EQ(written.size(), 1u) << "nothing pending, nothing written";
}

TEST_F(LoganVpnSummaryTest, ProbeRouteAndKindsAreReported) {
    filter.keep("P2P round=3 P2P outcome success=true x");
    const auto probedAt = clock->now();
    filter.keep("Cloud verification event=done completionReason=timeout probeResult=reachable");
    clock->advance(10s);
    filter.keep("Cloud foreground validation event=ignored reason=x");
    filter.keep("P2P recovery cloudHandshakeObserved=true peer=x");
    clock->advance(7s);
    filter.flush();
    ASSERT_EQ(written.size(), 1u);
    // The probe is 10 s + 7 s = 17 s old at the flush. The outcome and verification lines set the
    // route and probe fields and are not counted as observations. With no session line seen, the
    // hash is none and the start counters shrink to a single notObserved.
    EXPECT_EQ(written[0], "VPN observation summary vpnSessionHash=none lastObservedRoute=p2p "
                          R"(observations={"foregroundIgnored":1,"cloudHandshake":1} )"
                          "probeResult=reachable probeObservedAt=" +
                              loganIsoTimestamp(probedAt) + " probeAgeSeconds=17 notObserved");
}

TEST_F(LoganVpnSummaryTest, EveryLineOfARecoveryIsWritten) {
    filter.keep("Getting stage");
    EXPECT_TRUE(filter.keep("Recovery event=recoveryAccepted"));
    // The same text that was counted before the recovery is let through during it, so the summary
    // below holds 1 and not 2.
    EXPECT_TRUE(filter.keep("Getting stage"));
    EXPECT_TRUE(filter.keep("Recovery event=recoveryCompleted state=cloudActive"));
    ASSERT_EQ(written.size(), 1u) << "the end of a recovery writes the counts before it";
    EXPECT_NE(written[0].find(R"(observations={"stageQuery":1})"), std::string::npos);
    EXPECT_FALSE(filter.keep("Getting stage"));
    filter.flush();
    EXPECT_NE(written[1].find("lastObservedRoute=relay"), std::string::npos) << written[1];
}

TEST_F(LoganVpnSummaryTest, ANewSessionWritesThePreviousSessionsCountsFirst) {
    filter.keep("VPN event=vpnSessionStarted vpnSessionHash=s1 appStartCount=4");
    filter.keep("Getting stage");
    // Repeating the hash keeps the pending count and replaces appStartCount 4 with 5, so nothing
    // is written until s2 arrives.
    filter.keep("VPN event=vpnSessionStarted vpnSessionHash=s1 appStartCount=5");  // same session
    EXPECT_TRUE(written.empty());
    filter.keep("VPN event=vpnSessionStarted vpnSessionHash=s2");
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].starts_with("VPN observation summary vpnSessionHash=s1 ")) << written[0];
    EXPECT_TRUE(written[0].ends_with(" appStartCount=5")) << written[0];
    filter.keep("Getting stage");
    filter.flush();
    EXPECT_TRUE(written[1].starts_with("VPN observation summary vpnSessionHash=s2 ")) << written[1];
    EXPECT_TRUE(written[1].ends_with(" notObserved")) << "a new session forgets the counters";
}

// The facade runs the summary, then the repetition filter, on awg lines and the
// repetition filter on control-socket code lines; summaries come back as routine
// awg records.
TEST(LoganTunnelFilters, TheFacadeFoldsAndFlushesTunnelLines) {
    // The filters are the process's: they start closed, whatever an earlier test counted.
    ASSERT_TRUE(test::closeLog());
    base::ScopedFakeClock clock;
    logan_test::LoganCapture capture;
    for (int i = 0; i < 10; ++i) {
        Logan::awg("Cloud liveness event=failure endpointHash=e1 reason=timeout", std::string("p2p_runtime"));
        Logan::awg("Getting stage", std::string("wireguard_util"));
        Logan::code("Control plane socket stage=connect outcome=failure remoteHash=r", true);
        Logan::code("Control plane socket stage=connect outcome=failure remoteHash=r");  // not written at all
    }
    // The first cloud failure and the first control-socket line get through. Their later repeats
    // are held back, and the stage lines are counted from the first one on.
    ASSERT_EQ(capture.records.size(), 2u);
    EXPECT_EQ(capture.records[1].type, LoganLogType::code);

    test::await(Logan::flush());
    ASSERT_EQ(capture.records.size(), 5u);
    EXPECT_TRUE(capture.records[2].message.starts_with("VPN observation summary "));
    EXPECT_TRUE(capture.records[3].message.starts_with("VPN repeat summary family=cloudFailure "));
    EXPECT_EQ(capture.records[3].tag, "p2p_runtime");
    EXPECT_TRUE(capture.records[4].message.starts_with("VPN repeat summary family=controlSocket "));
    EXPECT_EQ(capture.records[4].tag, std::nullopt);
    for (std::size_t i = 2; i < 5; ++i) {
        EXPECT_EQ(capture.records[i].type, LoganLogType::awg);
        EXPECT_FALSE(capture.records[i].critical);
    }

    // One counted line leaves a timer running; dispose must write its summary, the sixth record,
    // and cancel the timer.
    Logan::awg("Getting stage", std::nullopt);
    EXPECT_EQ(clock->pendingTimers(), 1u);
    test::await(Logan::dispose());
    EXPECT_EQ(clock->pendingTimers(), 0u) << "disposed filters keep no timer";
    EXPECT_EQ(capture.records.size(), 6u) << "the dispose flushed first";
}

}  // namespace
