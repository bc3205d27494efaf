/*
 * Checks the bookkeeping around a recovery: how a request is described, how concurrent requests
 * share one run, and how attempts and outcomes are counted. The single flight gives its slot to
 * the first request; later ones join it and receive the same result until the run ends and frees
 * the slot. The diagnostics count by recovery id, so a recovery must be accepted before its
 * outcome or rebuild is recorded. They keep two windows, one for the process and one for the VPN
 * session.
 */
#include "app/awg/p2p/awg_recovery_single_flight.h"
#include "app/awg/p2p/p2p_recovery.h"
#include "app/awg/p2p/p2p_recovery_diagnostics.h"
#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "base/async/fake_clock.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {
namespace {

// The trigger is the same in every request made here, because the single-flight tests tell
// requests apart by id and source.
AwgRecoveryRequest request(const std::string& id, AwgRecoverySource source = AwgRecoverySource::p2pFallback) {
    return AwgRecoveryRequest{.recoveryId = id, .source = source, .trigger = "negotiationFailure"};
}

TEST(AwgRecoveryRequest, FromP2PKeepsTheIdsAndNamesTheTrigger) {
    const P2PRecoveryRequest p2p{.recoveryId = "p2p-17-3",
                                 .trigger = P2PRecoveryTrigger::legacyHandshakeFailures,
                                 .endpoint = "198.51.100.7:51820",
                                 .publicKey = "key",
                                 .sessionId = "session-9",
                                 .sequence = 4};
    // The generation is not part of the direct-path request and comes in as the second argument,
    // 12. The trigger's enum value becomes its name as text, and the public key becomes the peer
    // key.
    const AwgRecoveryRequest awg = AwgRecoveryRequest::fromP2P(p2p, 12);
    EXPECT_EQ(awg, (AwgRecoveryRequest{.recoveryId = "p2p-17-3",
                                       .source = AwgRecoverySource::p2pFallback,
                                       .trigger = "legacyHandshakeFailures",
                                       .peerKey = "key",
                                       .sessionId = "session-9",
                                       .sessionGeneration = 12}));
    // Key and session are also offered as diagnostic hashes. A request without a session gives the
    // word "none" and not the hash of an empty text.
    EXPECT_EQ(awg.peerKeyHash(), p2pDiagnosticHash("key"));
    EXPECT_EQ(awg.sessionHash(), p2pDiagnosticHash("session-9"));
    EXPECT_EQ(AwgRecoveryRequest{}.sessionHash(), "none");
}

class SingleFlight : public testing::Test {
protected:
    // One entry for each call of the join callback: who joined, and which recovery was holding the
    // slot at that moment.
    struct Join {
        std::string recoveryId;
        std::string activeRecoveryId;
        AwgRecoverySource activeSource;
    };

    AwgRecoverySingleFlight::OnJoin recordJoin() {
        return [this](const AwgRecoveryRequest& joining, const std::string& activeId, AwgRecoverySource activeSource) {
            joins.push_back({joining.recoveryId, activeId, activeSource});
        };
    }
    // A run that waits for `completer` and counts its calls.
    AwgRecoverySingleFlight::Run runUntil(base::Completer<P2PRecoveryResult> completer) {
        // The completer is captured by copy, and completing the test's own copy ends the run, so
        // the copies share one result. The count rises when the run is started, not when it
        // finishes.
        return [this, completer] {
            runs += 1;
            return completer.future();
        };
    }

    AwgRecoverySingleFlight flight;
    std::vector<Join> joins;
    int runs = 0;
};

TEST_F(SingleFlight, ASecondRequestJoinsTheRunningOneAndGetsItsResult) {
    base::Completer<P2PRecoveryResult> first;
    const auto claimer = flight.execute(runUntil(first), recordJoin(),
                                        request("cloud-outage-1", AwgRecoverySource::cloudLiveness));
    // Claimed in the caller's turn: a request of the same turn joins.
    EXPECT_EQ(flight.activeRecoveryId(), "cloud-outage-1");
    // The joiner brings a completer that nobody completes. If its run were started in place of
    // joining, its result would never arrive, so getting the first run's result proves the join.
    const auto joiner = flight.execute(runUntil(base::Completer<P2PRecoveryResult>()), recordJoin(),
                                       request("p2p-2-1"));
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].recoveryId, "p2p-2-1");
    EXPECT_EQ(joins[0].activeRecoveryId, "cloud-outage-1");
    EXPECT_EQ(joins[0].activeSource, AwgRecoverySource::cloudLiveness);

    const P2PRecoveryResult restored{.success = true, .configVersion = 7, .errorCode = ""};
    first.complete(restored);
    EXPECT_EQ(test::await(claimer), restored);
    EXPECT_EQ(test::await(joiner), restored);
    // Two requests, one run: the joiner's callable was never called.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(flight.isActive());
}

TEST_F(SingleFlight, AnErrorOfTheRunReachesClaimerAndJoinerAndFreesTheSlot) {
    base::Completer<P2PRecoveryResult> first;
    const auto claimer = flight.execute(runUntil(first), recordJoin(), request("a"));
    const auto joiner = flight.execute(runUntil(first), recordJoin(), request("b"));
    // One failure has to reach both futures. Freeing the slot on errors as well as on success
    // matters, because otherwise later requests would join a recovery that is already over.
    first.completeError(std::runtime_error("engine gone"));
    EXPECT_THROW(test::await(claimer), std::runtime_error);
    EXPECT_THROW(test::await(joiner), std::runtime_error);
    EXPECT_FALSE(flight.isActive());

    // A run that throws before giving a future is an error of the run too.
    const auto thrown = flight.execute([]() -> base::Future<P2PRecoveryResult> { throw std::logic_error("no"); },
                                       recordJoin(), request("c"));
    // The exception is thrown by the callable itself, before any future exists. It must come out
    // of the returned future, and the slot claimed for "c" must be free again.
    EXPECT_THROW(test::await(thrown), std::logic_error);
    EXPECT_FALSE(flight.isActive());
}

TEST_F(SingleFlight, WaitUntilIdleCompletesAtOnceWhenIdleAndAfterEveryClaimOtherwise) {
    EXPECT_TRUE(flight.waitUntilIdle().isCompleted());

    base::Completer<P2PRecoveryResult> first;
    base::Completer<P2PRecoveryResult> second;
    const auto firstRun = flight.execute(runUntil(first), recordJoin(), request("a"));
    // Taken while "a" is running. The waiter must check again after each release, since a new
    // claim can follow before it is resumed.
    const auto idle = flight.waitUntilIdle();
    // The first recovery fails; a second one is claimed right after the slot
    // was freed, before the waiter looks again.
    std::optional<base::Future<P2PRecoveryResult>> secondRun;
    // Registered after execute, so the flight has already attached to the same future. If the slot
    // were still held when this runs, "b" would join instead of claiming, and the check for empty
    // joins at the end would fail.
    first.future().onComplete(
        [&](const auto&) { secondRun = flight.execute(runUntil(second), recordJoin(), request("b")); });
    first.completeError(std::runtime_error("ignored by the waiter"));
    ASSERT_TRUE(test::runUntil([&] { return flight.activeRecoveryId() == "b"; }));
    // The slot was free for a moment between "a" and "b". A waiter that completed on the first
    // release would already be done here.
    EXPECT_FALSE(idle.isCompleted());
    second.complete(P2PRecoveryResult{.success = false, .errorCode = "CONFIG_NOT_WRITTEN"});
    // Completes normally although "a" failed with an exception and "b" with an error code: waiting
    // for idle passes on no result, only the fact that nothing runs.
    test::await(idle);
    EXPECT_FALSE(flight.isActive());
    // The waiter hides the error of "a" from itself alone; the caller who claimed that run still
    // gets it.
    EXPECT_THROW(firstRun.result(), std::runtime_error);
    EXPECT_EQ(test::await(*secondRun).errorCode, "CONFIG_NOT_WRITTEN");
    EXPECT_TRUE(joins.empty());
}

class RecoveryDiagnostics : public testing::Test {
protected:
    base::FakeClock clock;
    P2PRecoveryDiagnostics diagnostics{clock};
};

TEST_F(RecoveryDiagnostics, CountsEachIdOnceBySourceAndWindow) {
    diagnostics.beginVpnSession();
    EXPECT_TRUE(diagnostics.acceptRecovery("p2p-1", AwgRecoverySource::p2pFallback));
    // The id alone decides, so the same id from another source is refused and stays counted under
    // the source that first brought it.
    EXPECT_FALSE(diagnostics.acceptRecovery("p2p-1", AwgRecoverySource::cloudLiveness));
    EXPECT_TRUE(diagnostics.acceptRecovery("cloud-outage-1", AwgRecoverySource::cloudLiveness));
    // Outcomes and rebuilds for an id that was never accepted are refused, which keeps the totals
    // from exceeding the attempts.
    EXPECT_FALSE(diagnostics.recordOutcome("never-accepted", true));
    EXPECT_FALSE(diagnostics.recordControlledRebuild("never-accepted"));
    EXPECT_TRUE(diagnostics.recordOutcome("cloud-outage-1", false));
    // The first outcome stands. Counting this late success would give one recovery both a failure
    // and a success.
    EXPECT_FALSE(diagnostics.recordOutcome("cloud-outage-1", true));
    EXPECT_TRUE(diagnostics.recordControlledRebuild("p2p-1"));
    EXPECT_FALSE(diagnostics.recordControlledRebuild("p2p-1"));
    EXPECT_TRUE(diagnostics.recordOutcome("p2p-1", true));

    const auto s = diagnostics.snapshot();
    // Everything above happened within the first session, so both windows must show the same
    // numbers: two attempts, of which p2p-1 succeeded and cloud-outage-1 failed, and one rebuild.
    for (const P2PRecoveryCounts& window : {s.app, s.session}) {
        EXPECT_EQ(window.fallbackAttemptCount, 2);
        EXPECT_EQ(window.fallbackSuccessCount, 1);
        EXPECT_EQ(window.fallbackFailureCount, 1);
        EXPECT_EQ(window.controlledRebuildCount, 1);
        // The of() helper picks one source's number out of a set of per-source counts, so the two
        // attempts split into one for each source used.
        EXPECT_EQ(s.of(window.recoveryAttemptCount, AwgRecoverySource::p2pFallback), 1);
        EXPECT_EQ(s.of(window.recoveryAttemptCount, AwgRecoverySource::cloudLiveness), 1);
        EXPECT_EQ(s.of(window.recoverySuccessCount, AwgRecoverySource::p2pFallback), 1);
        EXPECT_EQ(s.of(window.recoveryFailureCount, AwgRecoverySource::cloudLiveness), 1);
        EXPECT_EQ(s.of(window.recoveryFailureCount, AwgRecoverySource::p2pFallback), 0);
    }
}

TEST_F(RecoveryDiagnostics, ANewSessionResetsItsWindowButNotTheProcessOrTheIds) {
    const auto first = diagnostics.beginVpnSession();
    diagnostics.acceptRecovery("a", AwgRecoverySource::clientNetworkMigration);
    diagnostics.recordOutcome("a", true);
    const auto second = diagnostics.beginVpnSession();
    EXPECT_NE(first.vpnSessionHash, second.vpnSessionHash);
    // The session hash is made from the run id and a running number, here 2 for the second
    // session. That gives two sessions of one process different hashes.
    EXPECT_EQ(second.vpnSessionHash, p2pDiagnosticHash(second.appRunId + ":2"));
    EXPECT_EQ(second.session, P2PRecoveryCounts{});
    // Accepted ids outlive the session, so an old recovery reported again cannot raise the new
    // session's counts.
    EXPECT_FALSE(diagnostics.acceptRecovery("a", AwgRecoverySource::clientNetworkMigration));
    EXPECT_TRUE(diagnostics.acceptRecovery("b", AwgRecoverySource::p2pFallback));
    const auto s = diagnostics.snapshot();
    // The process window holds "a" and "b" and therefore 2; the session window was cleared in
    // between and holds only "b".
    EXPECT_EQ(s.app.fallbackAttemptCount, 2);
    EXPECT_EQ(s.session.fallbackAttemptCount, 1);
    EXPECT_EQ(s.app.fallbackSuccessCount, 1);
}

TEST_F(RecoveryDiagnostics, LogFieldsNameTheTwentyEightValuesInOrder) {
    // The run id is taken from the clock at construction. The fixture's own diagnostics were built
    // before this advance, so a second object is made to show the later time in microseconds.
    clock.advance(std::chrono::milliseconds(1500));
    P2PRecoveryDiagnostics later{clock};
    const std::string runId = later.snapshot().appRunId;
    EXPECT_EQ(runId, "app-" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                                 clock.now().time_since_epoch())
                                                 .count()));
    // Before the first session starts there is nothing to hash, and the field reads "none".
    EXPECT_EQ(later.snapshot().vpnSessionHash, "none");
    later.beginVpnSession();
    later.acceptRecovery("cloud-outage-1", AwgRecoverySource::cloudLiveness);
    later.recordOutcome("cloud-outage-1", false);
    const auto s = later.snapshot();
    // The text is compared as a whole because the order of fields is fixed. Totals for both
    // windows come first, then the counts by source, process before session, each as attempts,
    // successes and failures. The one failed cloud recovery shows up both in the totals and under
    // its source.
    EXPECT_EQ(s.toLogFields(),
              "appRunId=" + runId + " vpnSessionHash=" + s.vpnSessionHash +
                  " appFallbackAttemptCount=1 appFallbackSuccessCount=0 appFallbackFailureCount=1"
                  " appControlledRebuildCount=0 sessionFallbackAttemptCount=1 sessionFallbackSuccessCount=0"
                  " sessionFallbackFailureCount=1 sessionControlledRebuildCount=0"
                  " appP2pRecoveryAttemptCount=0 appCloudLivenessRecoveryAttemptCount=1"
                  " appClientNetworkRecoveryAttemptCount=0 appP2pRecoverySuccessCount=0"
                  " appCloudLivenessRecoverySuccessCount=0 appClientNetworkRecoverySuccessCount=0"
                  " appP2pRecoveryFailureCount=0 appCloudLivenessRecoveryFailureCount=1"
                  " appClientNetworkRecoveryFailureCount=0 sessionP2pRecoveryAttemptCount=0"
                  " sessionCloudLivenessRecoveryAttemptCount=1 sessionClientNetworkRecoveryAttemptCount=0"
                  " sessionP2pRecoverySuccessCount=0 sessionCloudLivenessRecoverySuccessCount=0"
                  " sessionClientNetworkRecoverySuccessCount=0 sessionP2pRecoveryFailureCount=0"
                  " sessionCloudLivenessRecoveryFailureCount=1 sessionClientNetworkRecoveryFailureCount=0");
}

}  // namespace
}  // namespace lumvale
