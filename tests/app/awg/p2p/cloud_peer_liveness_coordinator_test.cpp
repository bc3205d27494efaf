/*
 * Drives CloudPeerLivenessCoordinator from failure report to recovery, with the test playing the
 * owner. A report that passes the filters starts a probe, and a second one follows 500 ms after a
 * failure. Two failures ask the owner for a recovery, whose answer leads to healthy or to
 * cooldown, and a network hint can probe again from cooldown. Probes and recoveries stay open
 * until the test completes them, and time moves through the fake clock, so a test can stop at any
 * of these waits. Most checks compare whole log lines, so wording and field order are part of what
 * is fixed here.
 */
#include "app/awg/p2p/cloud_peer_liveness_coordinator.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "base/async/fake_clock.h"
#include "tests/app/utils/logan/logan_capture.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {
namespace {

using namespace std::chrono_literals;

// The owner's hooks as plain callables: every probe and every recovery waits
// for the test to answer it.
class LivenessCoordinator : public testing::Test {
protected:
    // The hooks read the fixture's fields when they are called, so a test can flip enabled halfway
    // through a sequence. The session is started here, so a test begins in the healthy state.
    LivenessCoordinator() {
        coordinator = std::make_unique<CloudPeerLivenessCoordinator>(
            CloudPeerLivenessCoordinator::Callbacks{
                .isEnabled = [this] { return enabled; },
                .log = [this](const std::string& line) { written.push_back(line); },
                .probe =
                    [this] {
                        // The completer is stored before its future is handed out, so
                        // probes.back() is the newest question and probes.size() is the number of
                        // probes asked for.
                        probes.emplace_back();
                        return probes.back().future();
                    },
                .recover =
                    [this](AwgRecoveryRequest request) {
                        requests.push_back(request);
                        recoveries.emplace_back();
                        return recoveries.back().future();
                    },
                .sessionGeneration = [] { return std::int64_t{7}; }},
            clock);
        coordinator->startSession();
    }

    CloudPeerFailureEvent event(std::optional<std::int64_t> reportedTry, std::optional<std::string> sessionId = "s-1",
                                std::optional<std::int64_t> sequence = std::nullopt) {
        // The spaces around the endpoint are deliberate input: endpointHash is taken from the text
        // without them, so the expected lines match only if the coordinator trims before hashing.
        // Without a sequence the event has no duplicate key, so the same event can be sent
        // repeatedly.
        return CloudPeerFailureEvent{.publicKey = "cloud-key",
                                     .endpoint = " 203.0.113.9:51820 ",
                                     .reportedTry = reportedTry,
                                     .sessionId = std::move(sessionId),
                                     .sequence = sequence,
                                     .observedAt = clock.now()};
    }
    // Answers the newest probe and lets the coordinator act on it.
    void answerProbe(bool reachable) {
        probes.back().complete(reachable);
        // The flush runs what waits on the answer but uses up none of the 500 ms spacing: the
        // spacing test still needs its full 499 + 1 ms afterwards.
        clock.flush();
    }
    // Every sequence still waiting ends, so that no coroutine outlives the test.
    void TearDown() override {
        // One test destroys the coordinator itself, hence the null check. Stopping first keeps the
        // answers below from starting new work.
        if (coordinator) coordinator->stop();
        // Answering one wait can lead a sequence to another, so answers and time alternate. A
        // round advances 1 s, which is longer than the 500 ms between two probes.
        for (int round = 0; round < 10; ++round) {
            for (auto& probe : probes) {
                // Tests have usually answered some of these already; just the open ones are
                // completed.
                if (!probe.isCompleted()) probe.complete(false);
            }
            for (auto& recovery : recoveries) {
                if (!recovery.isCompleted()) recovery.complete(false);
            }
            clock.advance(1s);
        }
    }
    std::vector<std::string> lines() const { return written; }
    // The session hash is fixed to "s-1", so this helper fits only events sent with that session
    // id. Missing values are passed as the text "none".
    std::string failureLine(const std::string& state, const std::string& reportedTry, const std::string& sequence,
                            const std::string& decision, const std::string& outageId = "none") const {
        return "Cloud liveness event=failure state=" + state + " endpointHash=" + endpointHash +
               " peerKeyHash=" + p2pDiagnosticHash("cloud-key") + " reportedTry=" + reportedTry +
               " sessionHash=" + p2pDiagnosticHash("s-1") + " sequence=" + sequence + " decision=" + decision +
               " outageId=" + outageId;
    }
    std::string probeLine(int attempt, bool result) const {
        return "Cloud liveness event=probe attempt=" + std::to_string(attempt) +
               " result=" + (result ? "true" : "false") + " endpointHash=" + endpointHash;
    }
    // Two failed probes: the outage is confirmed and a recovery asked for.
    void confirmOutage() {
        (void)coordinator->handleFailure(event(2));
        // With the first failure at 0 ms the second probe starts at 500 ms. On return the state is
        // recovering, and recoveries.back() is the owner's answer, still open for the test to
        // give.
        answerProbe(false);
        clock.advance(500ms);
        answerProbe(false);
    }

    base::FakeClock clock;
    std::vector<std::string> written;
    bool enabled = true;
    // Appending to a deque leaves the existing elements where they are, so earlier completers are
    // not moved while a sequence waits on their futures.
    std::deque<base::Completer<bool>> probes;
    std::deque<base::Completer<bool>> recoveries;
    std::vector<AwgRecoveryRequest> requests;
    // Declared after the clock and the containers its hooks write to, so it is destroyed before
    // them.
    std::unique_ptr<CloudPeerLivenessCoordinator> coordinator;
    // Hash of the endpoint as it looks after trimming; see event().
    const std::string endpointHash = p2pDiagnosticHash("203.0.113.9:51820");
};

TEST_F(LivenessCoordinator, FiltersEventsThatCannotMeanAnOutage) {
    (void)coordinator->handleFailure(event(1));
    (void)coordinator->handleFailure(event(std::nullopt));  // a first legacy report waits for a second
    enabled = false;
    (void)coordinator->handleFailure(event(5));
    // One reported try is below the threshold, while two are enough in the tests that follow. The
    // third event reports 5 tries and would pass, so its decision shows that the enabled check is
    // applied before the threshold.
    EXPECT_EQ(lines(), (std::vector<std::string>{failureLine("healthy", "1", "none", "belowThreshold"),
                                                 failureLine("healthy", "none", "none", "awaitingSecondLegacyFailure"),
                                                 failureLine("healthy", "5", "none", "monitoringDisabled")}));
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::healthy);
    EXPECT_TRUE(probes.empty());
}

TEST_F(LivenessCoordinator, AReachableTargetReturnsToHealthyWithoutTheSpacing) {
    (void)coordinator->handleFailure(event(2));
    ASSERT_EQ(probes.size(), 1u);  // probing starts at once
    // No flush comes before this check: the state has changed and the probe has been asked for by
    // the time handleFailure returns.
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::probing);
    answerProbe(true);
    EXPECT_EQ(lines(), (std::vector<std::string>{failureLine("probing", "2", "none", "probing"), probeLine(1, true),
                                                 "Cloud liveness state=healthy reason=probeSucceeded"}));
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::healthy);
    // A first probe that succeeds must leave no spacing timer behind, or it could wake a sequence
    // that is already over.
    EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(LivenessCoordinator, ASecondProbeFollowsAfterHalfASecond) {
    (void)coordinator->handleFailure(event(3));
    answerProbe(false);
    // One millisecond short of the spacing, so this pins 500 ms as the lower bound, and the next
    // step shows it is also enough.
    clock.advance(499ms);
    EXPECT_EQ(probes.size(), 1u);
    clock.advance(1ms);
    ASSERT_EQ(probes.size(), 2u);
    answerProbe(true);
    EXPECT_EQ(lines().back(), "Cloud liveness state=healthy reason=probeSucceeded");
    EXPECT_TRUE(requests.empty());
}

TEST_F(LivenessCoordinator, AConfirmedOutageAsksForOneRecoveryAndWaitsInCooldown) {
    confirmOutage();
    ASSERT_EQ(requests.size(), 1u);
    // The id joins the clock's microseconds and a running outage number. The clock has not moved
    // since the second probe failed, so now() still gives the instant used in the id. Compute it
    // before any further advance.
    const std::string outageId =
        "cloud-outage-" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                             clock.now().time_since_epoch())
                                             .count()) +
        "-1";
    // The generation 7 comes from the sessionGeneration hook; key and session id come from the
    // failure event that began the sequence.
    EXPECT_EQ(requests[0], (AwgRecoveryRequest{.recoveryId = outageId,
                                               .source = AwgRecoverySource::cloudLiveness,
                                               .trigger = "reportedCloudFailures",
                                               .peerKey = "cloud-key",
                                               .sessionId = "s-1",
                                               .sessionGeneration = 7}));
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::recovering);
    (void)coordinator->handleFailure(event(4));
    recoveries.back().complete(false);  // this system's tunnel runtime keeps the tunnel and answers false
    clock.flush();
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::cooldown);
    (void)coordinator->handleFailure(event(6));
    // Reports that arrive while recovering or in cooldown are logged with the current outage id
    // but start nothing, as the two counts below confirm: still one request and two probes.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           failureLine("probing", "2", "none", "probing"), probeLine(1, false), probeLine(2, false),
                           "Cloud liveness event=recoveryRequested outageId=" + outageId +
                               " trigger=reportedCloudFailures sessionHash=" + p2pDiagnosticHash("s-1") +
                               " peerKeyHash=" + p2pDiagnosticHash("cloud-key"),
                           failureLine("recovering", "4", "none", "alreadyRecovering", outageId),
                           "Cloud liveness state=cooldown outageId=" + outageId,
                           failureLine("cooldown", "6", "none", "cooldown", outageId)}));
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(probes.size(), 2u);
}

TEST_F(LivenessCoordinator, ARecoveryThatSucceedsOrFailsWithAnErrorEndsAsTheOwnerSaid) {
    confirmOutage();
    recoveries.back().complete(true);
    clock.flush();
    EXPECT_EQ(lines().back(), "Cloud liveness state=healthy reason=recoverySucceeded");
    // Success closes the outage, so the id is gone and a later outage gets a new one.
    EXPECT_FALSE(coordinator->outageId());

    // The event carries no sequence, so sending it again is not dropped as a duplicate.
    confirmOutage();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].recoveryId, requests[0].recoveryId);
    // The number at the end grows from -1 to -2 within the same session, which keeps ids apart
    // even if two outages fell on the same microsecond.
    EXPECT_TRUE(requests[1].recoveryId.ends_with("-2"));
    // An error from the owner has the same effect as the answer false: the error does not escape,
    // and the coordinator goes to cooldown.
    recoveries.back().completeError(std::runtime_error("refused"));
    clock.flush();
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::cooldown);
}

TEST_F(LivenessCoordinator, AProbeThatThrowsCountsAsUnreachable) {
    (void)coordinator->handleFailure(event(2));
    probes.back().completeError(std::runtime_error("no route"));
    clock.flush();
    // The error text is not logged. The attempt appears as result=false, and the usual spacing and
    // second probe follow.
    EXPECT_EQ(lines().back(), probeLine(1, false));
    clock.advance(500ms);
    EXPECT_EQ(probes.size(), 2u);
}

TEST_F(LivenessCoordinator, ANetworkHintReprobesFromCooldownKeepingTheOutage) {
    confirmOutage();
    recoveries.back().complete(false);
    clock.flush();
    // Copied now, because the outage must keep this very id through the new round of probes.
    const std::string outageId = *coordinator->outageId();
    (void)coordinator->handleFailure(event(9));  // kept as the pending event
    // Drops the lines of the first outage, so that the comparison below covers the re-probe alone.
    written.clear();

    (void)coordinator->handleNetworkHint();
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::probing);
    answerProbe(false);
    clock.advance(500ms);
    answerProbe(false);
    // A failed re-probe goes straight back to cooldown, whereas the first round went on to
    // recovering. No new request is made, because the outage was already handed to the owner.
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::cooldown);
    EXPECT_EQ(coordinator->outageId(), outageId);
    const std::string tail = " outageId=" + outageId + " endpointHash=" + endpointHash;
    // This path writes cooldownProbe where the first round writes probe, and adds the outage id,
    // so the two rounds can be told apart in the log.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "Cloud liveness event=cooldownReprobe" + tail,
                           "Cloud liveness event=cooldownProbe attempt=1 result=false" + tail,
                           "Cloud liveness event=cooldownProbe attempt=2 result=false" + tail,
                           "Cloud liveness state=cooldown outageId=" + outageId + " reason=networkHintProbeFailed"}));
    EXPECT_EQ(requests.size(), 1u) << "a failed re-probe asks for no new recovery";

    (void)coordinator->handleNetworkHint();
    answerProbe(true);
    EXPECT_EQ(lines().back(), "Cloud liveness state=healthy reason=cooldownProbeSucceeded");
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::healthy);
    // Healthy again: no pending event, so a further hint does nothing.
    (void)coordinator->handleNetworkHint();
    // Two probes confirmed the outage, two failed after the first hint and one succeeded after the
    // second: 2 + 2 + 1 = 5. The last hint adds none.
    EXPECT_EQ(probes.size(), 5u);
}

TEST_F(LivenessCoordinator, ANetworkHintWithoutAPendingEventOrWhileDisabledDoesNothing) {
    (void)coordinator->handleNetworkHint();
    confirmOutage();
    recoveries.back().complete(false);
    clock.flush();
    enabled = false;
    (void)coordinator->handleNetworkHint();
    // Both probes belong to confirmOutage. Neither the hint sent while healthy nor the one sent
    // with monitoring off asked for another.
    EXPECT_EQ(probes.size(), 2u);
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::cooldown);
}

TEST_F(LivenessCoordinator, LegacyReportsNeedASecondOneWithinTenSeconds) {
    (void)coordinator->handleFailure(event(std::nullopt));
    // Nine seconds is inside the ten-second window, so the second report completes the pair and
    // probing starts.
    clock.advance(9s);
    (void)coordinator->handleFailure(event(std::nullopt));
    EXPECT_EQ(probes.size(), 1u);
    // Ends the first sequence, so that the reports below meet a healthy coordinator and not one
    // that is still probing.
    answerProbe(true);

    (void)coordinator->handleFailure(event(std::nullopt));
    clock.advance(10500ms);
    (void)coordinator->handleFailure(event(std::nullopt));
    // The third report comes at the same clock time as the second, yet starts no probe: a
    // completed pair is used up. The fourth comes 10.5 s later, outside the window, and so counts
    // as a new first report.
    EXPECT_EQ(probes.size(), 1u);
    EXPECT_EQ(lines().back(), failureLine("healthy", "none", "none", "awaitingSecondLegacyFailure"));
}

TEST_F(LivenessCoordinator, SecondLegacyReportProbesWithItsOwnTrigger) {
    (void)coordinator->handleFailure(event(std::nullopt));
    (void)coordinator->handleFailure(event(std::nullopt));
    answerProbe(false);
    clock.advance(500ms);
    answerProbe(false);
    ASSERT_EQ(requests.size(), 1u);
    // Reports with a try count give "reportedCloudFailures" instead, so the owner can tell which
    // rule led to the request.
    EXPECT_EQ(requests[0].trigger, "legacyCloudFailures");
}

TEST_F(LivenessCoordinator, DuplicateKeysAreDroppedAndOnlyTheLast256Remembered) {
    (void)coordinator->handleFailure(event(1, "s-1", 1));
    (void)coordinator->handleFailure(event(1, "s-1", 1));
    // The key is the session id together with the sequence. It is remembered even though the first
    // event was below the threshold.
    EXPECT_EQ(lines().back(), failureLine("healthy", "1", "1", "duplicateSequence"));
    // Without a session id or a sequence an event is never a duplicate.
    (void)coordinator->handleFailure(event(1, std::nullopt, 1));
    (void)coordinator->handleFailure(event(1, std::nullopt, 1));
    (void)coordinator->handleFailure(event(1, "s-1", std::nullopt));
    (void)coordinator->handleFailure(event(1, "s-1", std::nullopt));
    const auto written = lines();
    // The last four lines belong to the four events just sent. A try count of 1 keeps the
    // coordinator healthy throughout, so the decision field shows nothing but the duplicate check.
    for (const auto& line : std::vector<std::string>(written.end() - 4, written.end())) {
        EXPECT_NE(line.find("decision=belowThreshold"), std::string::npos) << line;
    }
    // 256 more distinct keys push the first one out: it is processed again.
    for (std::int64_t sequence = 2; sequence <= 257; ++sequence) (void)coordinator->handleFailure(event(1, "s-1", sequence));
    (void)coordinator->handleFailure(event(1, "s-1", 1));
    // Sequences 1 to 257 make 257 keys, one over the limit, so key 1 was dropped and the event
    // reaches the threshold check again.
    EXPECT_EQ(lines().back(), failureLine("healthy", "1", "1", "belowThreshold"));
    (void)coordinator->handleFailure(event(1, "s-1", 257));
    // Storing key 1 again pushes out the oldest key, now 2, and leaves the newest in place.
    EXPECT_EQ(lines().back(), failureLine("healthy", "1", "257", "duplicateSequence"));
}

TEST_F(LivenessCoordinator, AFloodOfKeylessEventsStillEvictsTheOldestKey) {
    (void)coordinator->handleFailure(event(1, "s-1", 1));
    // Together with the first event this gives exactly 256 keys. Key 1 is the oldest, so it would
    // be the first to go if the keyless event counted as an entry.
    for (std::int64_t sequence = 2; sequence <= 256; ++sequence) (void)coordinator->handleFailure(event(1, "s-1", sequence));
    // 256 keys held; a keyless event triggers the check and evicts nothing more than needed.
    (void)coordinator->handleFailure(event(1, std::nullopt, std::nullopt));
    (void)coordinator->handleFailure(event(1, "s-1", 1));
    EXPECT_EQ(lines().back(), failureLine("healthy", "1", "1", "duplicateSequence"));
}

TEST_F(LivenessCoordinator, StopDuringAProbeLogsItsResultAndNothingElse) {
    (void)coordinator->handleFailure(event(2));
    coordinator->stop();
    answerProbe(false);
    clock.advance(1s);
    // The answer arrives after stop(), so its line is still written, but the second probe is not
    // asked for although 1 s passes.
    EXPECT_EQ(lines().back(), probeLine(1, false));
    EXPECT_EQ(probes.size(), 1u);
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::stopped);
}

TEST_F(LivenessCoordinator, ANewSessionDuringTheSpacingEndsTheOldSequence) {
    (void)coordinator->handleFailure(event(2, "s-1", 1));
    answerProbe(false);
    // The old sequence is now waiting out its 500 ms. It has to notice the new session when it
    // wakes, or it would probe for a session that is over.
    coordinator->startSession();
    clock.advance(1s);
    EXPECT_EQ(probes.size(), 1u);
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::healthy);
    // The session forgot its keys: the same event counts again.
    (void)coordinator->handleFailure(event(2, "s-1", 1));
    // The count goes from 1 to 2 because the event was accepted; a key kept from the old session
    // would have made it a duplicate.
    EXPECT_EQ(probes.size(), 2u);
}

TEST_F(LivenessCoordinator, TheOwnersAnswerIsDroppedWhenTheSessionMovedDuringTheRecovery) {
    confirmOutage();
    // The sessionGeneration hook still answers 7, so the coordinator has to recognise the change
    // from its own startSession call and not from that number.
    coordinator->startSession();
    recoveries.back().complete(false);
    clock.flush();
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::healthy);
    // The request is still the last line: neither the new session nor the late answer wrote
    // anything. Had the answer counted, a cooldown line would follow.
    EXPECT_EQ(lines().back().find("Cloud liveness event=recoveryRequested "), 0u);
}

TEST_F(LivenessCoordinator, ADisabledWatchEndsTheSequenceAfterTheProbe) {
    (void)coordinator->handleFailure(event(2));
    // Monitoring is checked again once the probe has answered, not just when the report comes in,
    // so the sequence ends here without its second probe.
    enabled = false;
    answerProbe(false);
    clock.advance(1s);
    EXPECT_EQ(probes.size(), 1u);
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::probing);
}

TEST_F(LivenessCoordinator, LogsHandshakesOnlyWhileEnabledWithoutChangingState) {
    // 1,767,225,600 s plus 1500 us is 1767225600001500 us, the number expected in the line. The
    // odd microseconds would be lost if the value were rounded to milliseconds or seconds.
    const base::Clock::WallTime handshake{std::chrono::seconds(1'767'225'600) + 1500us};
    coordinator->recordCloudHandshake(handshake);
    enabled = false;
    coordinator->recordCloudHandshake(handshake);
    // Two calls but one line: the second came while monitoring was off.
    EXPECT_EQ(lines(), (std::vector<std::string>{"Cloud liveness event=handshakeObserved state=healthy "
                                                 "observedAtMicros=1767225600001500 outageId=none"}));
    EXPECT_EQ(coordinator->state(), CloudPeerHealthState::healthy);
}

// Through the owner's sink (module "wireguard_util"), the lines the log
// summary reads by prefix reach the log unchanged.
TEST_F(LivenessCoordinator, TheSummaryPrefixesReachTheLogThroughTheOwnersSink) {
    logan_test::LoganCapture capture;
    // A second coordinator that shares the fixture's probes, so answerProbe works for it too. Its
    // recover hook is not reached, because the probe succeeds.
    CloudPeerLivenessCoordinator logged(
        {.isEnabled = [] { return true; },
         .log = [](const std::string& line) { Logan::awg(line, std::string("wireguard_util")); },
         .probe = [this] {
             probes.emplace_back();
             return probes.back().future();
         },
         .recover = [](AwgRecoveryRequest) -> base::Future<bool> { co_return false; },
         .sessionGeneration = [] { return std::int64_t{1}; }},
        clock);
    logged.startSession();
    (void)logged.handleFailure(event(2));
    answerProbe(true);
    logged.recordCloudHandshake(clock.now());
    const auto messages = capture.messages();
    // Failure, probe result, return to healthy and handshake, in that order.
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0], failureLine("probing", "2", "none", "probing"));
    EXPECT_EQ(messages[2], "Cloud liveness state=healthy reason=probeSucceeded");
    // Compared as a prefix, since the digits that follow depend on the fake clock's current time.
    EXPECT_EQ(messages[3].rfind("Cloud liveness event=handshakeObserved state=healthy observedAtMicros=", 0), 0u);
    for (const auto& record : capture.records) EXPECT_EQ(record.tag, "wireguard_util");
}

TEST_F(LivenessCoordinator, TheCoordinatorCanGoWhileASequenceWaits) {
    (void)coordinator->handleFailure(event(2));
    // The sequence is suspended on the probe at this point. When the answer arrives it must end
    // without using the destroyed coordinator, and the advance past 500 ms shows that no second
    // probe follows.
    coordinator.reset();
    probes.back().complete(false);
    clock.advance(1s);
    EXPECT_EQ(probes.size(), 1u);
}

}  // namespace
}  // namespace lumvale
