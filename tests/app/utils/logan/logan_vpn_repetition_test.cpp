/*
 * Checks how repeated tunnel log lines are folded into summaries. A test passes lines to keep,
 * which returns true when the line is to be written and false when it repeats an observation
 * already held. Suppressed repeats are counted and later handed to the filter's callback as one
 * summary line, which the fixture collects. A timer, a changed state, a boundary line, a recovered
 * socket or an eviction can bring that summary, and a fake clock lets the deadlines be hit to the
 * millisecond. The last test checks only the mapping from message text to family name.
 */
#include "app/utils/logan/logan_vpn_repetition.h"

#include "app/utils/logan/logan_format.h"
#include "base/async/fake_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lumvale;

namespace {

using namespace std::chrono_literals;

struct Written {
    std::string line;
    std::optional<std::string> tag;
};

class LoganVpnRepetitionTest : public ::testing::Test {
protected:
    bool keep(const std::string& message, std::optional<std::string> tag = "wireguard_util") {
        return filter.keep(message, tag);
    }
    std::string at(base::Clock::WallTime time) const { return loganIsoTimestamp(time); }

    // Declaration order matters: the clock must be in place before the filter that sets timers is
    // built, and it and written must outlive the filter, whose callback appends to written.
    base::ScopedFakeClock clock;
    std::vector<Written> written;
    LoganVpnRepetition filter{[this](const std::string& line, const std::optional<std::string>& tag) {
        written.push_back({line, tag});
    }};
};

const std::string kFailure = "Cloud liveness event=failure endpointHash=e1 reason=timeout failures=3";

TEST_F(LoganVpnRepetitionTest, RepeatsAreCountedAndSummarisedOnceAfterThreeHundredSeconds) {
    // The summary's firstAt is the time of the line that was written, not of the first suppressed
    // repeat, so it is taken before the first keep.
    const auto first = clock->now();
    EXPECT_TRUE(keep(kFailure));
    EXPECT_EQ(clock->pendingTimers(), 0u) << "a written line starts no timer";
    for (int i = 0; i < 9; ++i) {
        clock->advance(5s);
        EXPECT_FALSE(keep(kFailure));
    }
    const auto last = clock->now();
    // Nine steps of 5 s have put the clock at 45 s. Later repeats do not extend the wait, so the
    // summary is due at 305 s and not at 345 s.
    clock->advance(305s - 45s - 1ms);  // 300 s after the first suppressed repeat (at 5 s), less 1 ms
    EXPECT_TRUE(written.empty());
    clock->advance(1ms);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].line, "VPN repeat summary family=cloudFailure endpointHash=e1 reason=timeout suppressedCount=9 "
                               "firstAt=" + at(first) + " lastAt=" + at(last));
    EXPECT_EQ(written[0].tag, "wireguard_util");
    EXPECT_EQ(clock->pendingTimers(), 0u);
    EXPECT_FALSE(keep(kFailure)) << "the observation stays after its summary";
}

TEST_F(LoganVpnRepetitionTest, AChangedStateSummarisesTheOldOneFirstAndIsWritten) {
    EXPECT_TRUE(keep(kFailure));
    EXPECT_FALSE(keep(kFailure));
    // The reason differs while the endpoint is the same, so this is a new state of one
    // observation: the old count goes out first and the line itself is let through.
    EXPECT_TRUE(keep("Cloud liveness event=failure endpointHash=e1 reason=refused failures=4"));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].line.starts_with("VPN repeat summary family=cloudFailure endpointHash=e1 reason=timeout "
                                            "suppressedCount=1 "));
    EXPECT_EQ(clock->pendingTimers(), 0u) << "nothing is pending any more";
    // Another identity or another tag is another observation.
    EXPECT_TRUE(keep("Cloud liveness event=failure endpointHash=e2 reason=refused"));
    EXPECT_TRUE(keep("Cloud liveness event=failure endpointHash=e1 reason=refused", "p2p_runtime"));
}

TEST_F(LoganVpnRepetitionTest, ABoundaryWritesThePendingSummariesAndForgetsEverything) {
    keep(kFailure);
    keep(kFailure);
    // This line has no repeat, so the boundary forgets it without a summary and written ends with
    // one entry rather than two.
    keep("P2P active action=failure peerKeyHash=p reason=x");
    EXPECT_TRUE(keep("VPN event=userDisconnected vpnSessionHash=s "));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].line.starts_with("VPN repeat summary family=cloudFailure "));
    EXPECT_EQ(clock->pendingTimers(), 0u);
    EXPECT_TRUE(keep(kFailure)) << "forgotten at the boundary";
    EXPECT_TRUE(keep("P2P active action=failure peerKeyHash=p reason=x"));
}

TEST_F(LoganVpnRepetitionTest, AWorkingControlSocketEndsTheFailedOnes) {
    const std::string failed = "Control plane socket stage=connect outcome=failure error=refused remoteHash=r1";
    keep(failed, std::nullopt);
    keep(failed, std::nullopt);
    keep(kFailure);
    keep(kFailure);
    // Success for the same remoteHash ends the failed observation. The cloud failure has a
    // suppressed repeat too, but its count stays pending, which is why one summary is expected.
    EXPECT_TRUE(keep("Control plane socket stage=connect outcome=success remoteHash=r1", std::nullopt));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].line.starts_with("VPN repeat summary family=controlSocket stage=connect outcome=failure "
                                            "error=refused remoteHash=r1 suppressedCount=1 "))
        << written[0].line;
    EXPECT_EQ(written[0].tag, std::nullopt);
    EXPECT_TRUE(keep(failed, std::nullopt)) << "the failed observation is gone";
    EXPECT_FALSE(keep(kFailure)) << "other families stay";
}

TEST_F(LoganVpnRepetitionTest, IdleObservationsAreSummarisedAtTheNextLineWhateverItsKey) {
    keep(kFailure);
    keep(kFailure);
    // Thirty minutes also cover the 300 s wait started by the repeat, so the summary may be out
    // before the next line arrives. Dropping the idle observation must not write it a second time.
    clock->advance(30min);
    EXPECT_TRUE(keep("P2P active action=failure peerKeyHash=p reason=x"));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].line.starts_with("VPN repeat summary family=cloudFailure "));
    EXPECT_TRUE(keep(kFailure)) << "dropped after its summary";
}

TEST_F(LoganVpnRepetitionTest, TheThirtyThirdKeyEvictsTheLeastRecentlyUsed) {
    const auto line = [](int n) {
        return "P2P round=7 P2P TCP connect failed candidateHash=c" + std::to_string(n) + " reason=refused ";
    };
    keep(line(0));
    keep(line(1));
    EXPECT_FALSE(keep(line(0)));  // repeated: now the most recently used
    for (int n = 2; n < 32; ++n) keep(line(n));
    EXPECT_TRUE(keep(line(32)));
    EXPECT_TRUE(written.empty()) << "line 1 went without a summary: it had no repeat";
    EXPECT_FALSE(keep(line(0))) << "still held";
    EXPECT_TRUE(keep(line(1))) << "evicted";

    // An evicted observation with repeats is summarised.
    LoganVpnRepetition fresh([this](const std::string& l, const std::optional<std::string>& t) { written.push_back({l, t}); });
    // The clock has not moved, so repeats still pending in the fixture's filter cannot reach
    // written; the one summary comes from fresh.
    fresh.keep(line(0), "p2p_runtime");
    fresh.keep(line(0), "p2p_runtime");
    for (int n = 1; n < 32; ++n) fresh.keep(line(n), "p2p_runtime");
    EXPECT_TRUE(fresh.keep(line(32), "p2p_runtime"));
    ASSERT_EQ(written.size(), 1u);
    EXPECT_TRUE(written[0].line.starts_with("VPN repeat summary family=p2pConnectFailure candidateHash=c0 "
                                            "reason=refused suppressedCount=1 "));
}

TEST_F(LoganVpnRepetitionTest, LinesTooLongToFoldAndUnknownLinesAreAlwaysWritten) {
    // One character over the limit for a value: 160 still folds, as the pair at the end of the
    // test shows.
    const std::string longValue = "Cloud liveness event=failure endpointHash=" + std::string(161, 'a');
    const std::string longLine = kFailure + " " + std::string(16384, 'x');
    for (const std::string& message : {longValue, longLine, std::string("Getting stage"), std::string("P2P round=1 idle")}) {
        EXPECT_TRUE(keep(message));
        EXPECT_TRUE(keep(message)) << message.substr(0, 60);
    }
    EXPECT_TRUE(keep("Cloud liveness event=failure endpointHash=" + std::string(160, 'a')));
    EXPECT_FALSE(keep("Cloud liveness event=failure endpointHash=" + std::string(160, 'a')));
}

TEST(LoganVpnRepetitionFamily, FamiliesInTheirOrder) {
    // Order matters where a message fits two families: the line with both connect failed and
    // connectTimeout counts as the timeout, although the other text comes first in it.
    const std::vector<std::pair<std::string, std::optional<std::string_view>>> cases = {
        {"Cloud liveness event=failure x", "cloudFailure"},
        {"Cloud liveness event=handshakeObserved x", "cloudHandshake"},
        {"P2P controller state=relay action=schedule delayMs=5", "p2pRetry"},
        {"P2P active action=failure x", "p2pActiveFailure"},
        {"Control plane socket stage=tls", "controlSocket"},
        {"P2P round=1 P2P TCP worker event=connectTimeout x", "p2pWorkerConnectTimeout"},
        {"P2P round=1 P2P outcome success=false reason=connectError needsRecovery=false x", "p2pConnectOutcome"},
        {"P2P round=1 P2P outcome success=false reason=connectError needsRecovery=true x", std::nullopt},
        {"P2P round=1 P2P TCP connect failed x", "p2pConnectFailure"},
        {"P2P round=1 P2P TCP worker event=rpcError x", "p2pRpcFailure"},
        {"P2P round=1 action=complete outcome=relay x", "p2pRelayResult"},
        {"P2P round=1 P2P TCP connect failed  P2P TCP worker event=connectTimeout ", "p2pWorkerConnectTimeout"},
        {"Cloud liveness event=failure", std::nullopt},  // no trailing blank
        {"x P2P round=1 P2P TCP connect failed x", std::nullopt},
    };
    for (const auto& [message, expected] : cases) EXPECT_EQ(LoganVpnRepetition::family(message), expected) << message;
}

}  // namespace
