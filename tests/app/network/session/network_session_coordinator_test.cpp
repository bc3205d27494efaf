#include "tests/app/network/session/network_session_fixture.h"

#include "engine/platform_exception.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace test {
namespace {

// ---- Attempts and the session log ----

TEST_F(NetworkSessionCoordinatorTest, TheNewest32AttemptsKeepTheirKindAndStopwatch) {
    // Attempt ids count up from 1, so the 33rd attempt is one more than the map holds: id 1 is
    // dropped and ids 2 to 33 remain.
    for (int i = 0; i < 33; ++i) {
        coordinator._beginAttempt("test_attempt", NetworkSessionPhase::fetchingConfig,
                                  NetworkConnectSource::savedNetwork);
    }
    EXPECT_EQ(coordinator._attempts.size(), 32u);
    EXPECT_FALSE(coordinator._attempts.contains(1));
    EXPECT_TRUE(coordinator._attempts.contains(33));

    // The clock has not moved since the attempts began, so a kept stopwatch must now read 1500 ms.
    clock.advance(1500ms);
    // A dropped attempt still gets its line, but with no stopwatch left its elapsed time is
    // written as 0 and not 1500.
    coordinator._logSessionOperation(1, "probe_first");
    coordinator._logSessionOperation(33, "probe_newest");
    // The log handles lines later than the call and in order, so once the second line is there the
    // first has been handled too.
    ASSERT_TRUE(waitForWritten("phase=probe_newest"));
    EXPECT_EQ(written("phase=probe_first"),
              std::vector<std::string>{"VPN session platform=windows type=start attemptId=1 phase=probe_first elapsedMs=0"});
    EXPECT_EQ(written("phase=probe_newest"),
              std::vector<std::string>{
                  "VPN session platform=windows type=start attemptId=33 phase=probe_newest elapsedMs=1500"});
}

// One row of the log format table. The fields come from a function called inside the test, so the
// exception pointer a row carries is made when that row runs and not while the table is built.
struct LogLineCase {
    const char* name;
    NetworkSessionPhase phase;
    NetworkConnectSource source;
    std::function<Coordinator::SessionLogFields()> fields;
    const char* expectedTail;  // after "type="
};

// Each row runs on a fresh fixture, which is why every expected line can name attemptId=1.
class SessionLogLineTest : public NetworkSessionCoordinatorTest, public testing::WithParamInterface<LogLineCase> {};

TEST_P(SessionLogLineTest, WritesTheOptionalFieldsInTheirOrder) {
    const LogLineCase& row = GetParam();
    // Phase and source together settle the word after "type=": the rows pair fetchingConfig with
    // savedNetwork for start, disconnecting with manualRetry for stop, and fetchingConfig with
    // accessModeSwitch for update.
    const int attempt = coordinator._beginAttempt("test_attempt", row.phase, row.source);
    clock.advance(250ms);
    coordinator._logSessionOperation(attempt, "probe", row.fields());
    ASSERT_TRUE(waitForWritten("phase=probe"));
    EXPECT_EQ(written("phase=probe").front(), std::string("VPN session platform=windows type=") + row.expectedTail);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SessionLogLineTest,
    testing::Values(
        LogLineCase{"bareStart", NetworkSessionPhase::fetchingConfig, NetworkConnectSource::savedNetwork,
                    [] { return Coordinator::SessionLogFields{}; }, "start attemptId=1 phase=probe elapsedMs=250"},
        LogLineCase{"everyFieldOfAStop", NetworkSessionPhase::disconnecting, NetworkConnectSource::manualRetry,
                    [] {
                        // The values 1 to 6 differ from each other, so two swapped fields would
                        // show in the text. Of the exception the line keeps the type name; its
                        // message "manual disconnect" must not appear.
                        return Coordinator::SessionLogFields{
                            .runtimeStartMs = 1,
                            .transportReadyMs = 2,
                            .p2pReadyMs = 3,
                            .p2pWaitMs = 4,
                            .cancelMs = 5,
                            .cleanupMs = 6,
                            .outcome = "cancelled",
                            .error = std::make_exception_ptr(base::TimeoutException(10s, "manual disconnect")),
                        };
                    },
                    "stop attemptId=1 phase=probe elapsedMs=250 runtimeStartMs=1 transportReadyMs=2 p2pReadyMs=3 "
                    "p2pWaitMs=4 cancelMs=5 cleanupMs=6 outcome=cancelled error=TimeoutException"},
        LogLineCase{"someFieldsOfAnUpdate", NetworkSessionPhase::fetchingConfig,
                    NetworkConnectSource::accessModeSwitch,
                    [] {
                        // Fields left unset vanish without a placeholder, and those that are set
                        // keep their relative order: elapsedMs is followed directly by
                        // p2pWaitMs=40, then cleanupMs=7, then the error.
                        return Coordinator::SessionLogFields{
                            .p2pWaitMs = 40,
                            .cleanupMs = 7,
                            .error = std::make_exception_ptr(StaleVpnOperationException("session-replaced")),
                        };
                    },
                    "update attemptId=1 phase=probe elapsedMs=250 p2pWaitMs=40 cleanupMs=7 "
                    "error=StaleVpnOperationException"}),
    [](const testing::TestParamInfo<LogLineCase>& info) { return std::string(info.param.name); });

TEST_F(NetworkSessionCoordinatorTest, AnEventOfAnOlderAttemptChangesNothing) {
    const int older = coordinator._beginAttempt("test_attempt", NetworkSessionPhase::fetchingConfig,
                                                NetworkConnectSource::savedNetwork);
    const int newer = coordinator._beginAttempt("test_attempt", NetworkSessionPhase::fetchingConfig,
                                                NetworkConnectSource::savedNetwork);
    std::vector<std::optional<NetworkStatus>> statusSeenByListeners;
    // Reads the provider's status at the moment of the notification, so the recorded value shows
    // which of the two was updated first. Reading it after the event would not reveal that order.
    coordinator.addListener(
        [this, &statusSeenByListeners] { statusSeenByListeners.push_back(services.app.networkProvider.status()); });
    // A copy, taken after both attempts have begun, so that the comparison below covers the whole
    // state and not just its phase.
    const NetworkSessionState before = coordinator.state();

    // The id is checked against the current attempt before anything is applied: the late failure
    // is refused with false, the state stays equal and no listener is called.
    EXPECT_FALSE(coordinator._emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::failed,
                                                            .attemptId = older,
                                                            .failureReason = NetworkFailureReason::timeout}));
    EXPECT_EQ(coordinator.state(), before);
    EXPECT_TRUE(statusSeenByListeners.empty());

    // The same event with the current id is accepted, so the attempt id alone made the difference.
    EXPECT_TRUE(coordinator._emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::failed,
                                                           .attemptId = newer,
                                                           .failureReason = NetworkFailureReason::timeout}));
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::failed);
    // The provider has the new status before any listener runs.
    EXPECT_EQ(statusSeenByListeners, std::vector<std::optional<NetworkStatus>>{NetworkStatus::localError});
}

// ---- Runtime initialisation and the connect budget ----

TEST_F(NetworkSessionCoordinatorTest, AFailedInitialisationIsTriedAgainAndASuccessfulOneNeverRepeated) {
    // The scripted failure serves one call. The next initialize gets the plug-in's ordinary
    // answer, which succeeds.
    plugin.scriptReply("initialize", standin::ScriptedReply::platformError("init_failed", "engine missing"));
    const auto failed = coordinator.ensureRuntimeInitialized();
    // Asked for while the first run is still pending, this joins it: both futures fail with the
    // same kind of error, yet the plug-in is called once.
    const auto shared = coordinator.ensureRuntimeInitialized();
    ASSERT_TRUE(runUntilComplete(failed));
    EXPECT_THROW(failed.result(), engine::PlatformException);
    EXPECT_THROW(shared.result(), engine::PlatformException);
    EXPECT_EQ(callsOf("initialize"), 1);

    // The pending run has to be forgotten before a retry can start. Calling again while the field
    // is still set could join the failed run and never reach the plug-in.
    ASSERT_TRUE(runUntil([&] { return !coordinator._runtimeInitialization; }));
    EXPECT_NO_THROW(await(coordinator.ensureRuntimeInitialized()));
    // After a success the call returns without asking the plug-in again, so the count stays at
    // two: one failure and one success.
    EXPECT_NO_THROW(await(coordinator.ensureRuntimeInitialized()));
    EXPECT_EQ(callsOf("initialize"), 2);
}

// The budget is 35 s, counted from the start of the attempt and not from each call, so steps of
// one attempt share it.
TEST_F(NetworkSessionCoordinatorTest, TheConnectBudgetGivesWhatIsLeftAndFailsAtOnceWhenNoneIs) {
    const int attempt = coordinator._beginAttempt("test_attempt", NetworkSessionPhase::fetchingConfig,
                                                  NetworkConnectSource::savedNetwork);
    // Never completed, so the operation cannot finish by itself and the budget is what ends the
    // wait.
    base::Completer<void> never;
    int started = 0;
    const std::function<base::Future<void>()> operation = [&] {
        ++started;
        return never.future();
    };

    // 30 s of the 35 s are spent before the operation starts, which leaves it 5 s. It is still
    // pending at 34.999 s and times out at 35 s exactly.
    clock.advance(30s);
    const auto limited = coordinator._withinConnectBudget(attempt, operation);
    clock.advance(4999ms);
    EXPECT_FALSE(limited.isCompleted());
    clock.advance(1ms);
    ASSERT_TRUE(limited.isCompleted());
    try {
        limited.result();
        ADD_FAILURE() << "the budget did not run out";
    } catch (const base::TimeoutException& error) {
        // The limit reported is what this operation was given, the remaining 5 s, and not the
        // whole budget.
        EXPECT_EQ(error.limit(), 5s);
    }

    // With nothing left the future is already completed on return and the operation is not called.
    // Here the limit names the full 35 s, because no remainder was handed out.
    const auto exhausted = coordinator._withinConnectBudget(attempt, operation);
    ASSERT_TRUE(exhausted.isCompleted());
    try {
        exhausted.result();
        ADD_FAILURE() << "an exhausted budget ran the operation";
    } catch (const base::TimeoutException& error) {
        EXPECT_STREQ(error.what(), "VPN connection budget exhausted");
        EXPECT_EQ(error.limit(), 35s);
    }
    EXPECT_EQ(started, 1);

    // A newer attempt takes over while the old one's budget is still used up. The call now reports
    // a stale operation and not a timeout, so the check for the current attempt comes before the
    // one for the time left.
    coordinator._beginAttempt("test_attempt", NetworkSessionPhase::fetchingConfig, NetworkConnectSource::savedNetwork);
    const auto replaced = coordinator._withinConnectBudget(attempt, operation);
    ASSERT_TRUE(replaced.isCompleted());
    try {
        replaced.result();
        ADD_FAILURE() << "a replaced attempt ran the operation";
    } catch (const StaleVpnOperationException& error) {
        EXPECT_EQ(error.operationId(), "session-replaced");
    }
    // Across the three calls the operation ran once, in the call that still had time.
    EXPECT_EQ(started, 1);
}

TEST_F(NetworkSessionCoordinatorTest, AnUnconfirmedTunnelIsVerifiedAgainWithGrowingPausesUntilItAnswers) {
    startUnconfirmedSession();
    coordinator._scheduleExternalVpnVerification();
    std::size_t seen = 0;
    // The pause doubles from 1 s to 16 s and is then held at 30 s, where doubling would have given
    // 32 s. The second 30 s entry shows that it stays there.
    for (const std::chrono::milliseconds pause : {1s, 2s, 4s, 8s, 16s, 30s, 30s}) {
        // Stopping 1 ms short and then adding it pins each pause to the millisecond.
        clock.advance(pause - 1ms);
        EXPECT_EQ(probes.size(), seen) << "early after " << pause.count() << " ms";
        clock.advance(1ms);
        // The next pause is armed after the probe has been answered. Advancing the clock before
        // the timer is active would spend fake time that no pause is counting, and the next step
        // would come out wrong.
        ASSERT_TRUE(runUntil([&] {
            return probes.size() == seen + 1 && coordinator._externalVerificationTimer.isActive();
        })) << pause.count();
        seen = probes.size();
    }
    // The host is the target that startUnconfirmedSession put into the connection.
    EXPECT_EQ(probes.front(), "127.0.0.1:7890/1500");

    targetReachable = true;
    // The pause is at its ceiling by now, so the next probe comes after another 30 s.
    clock.advance(30s);
    ASSERT_TRUE(runUntil([&] { return probes.size() == seen + 1; }));
    clock.advance(250ms);
    ASSERT_TRUE(runUntil([&] { return coordinator.state().networkReady(); }));
    EXPECT_EQ(lastDiagnosticReason(), "existing_tunnel_communication_verified");
    // Runs whatever is due, so that a timer armed late would be seen. A confirmed tunnel ends the
    // chain of verifications.
    clock.flush();
    EXPECT_FALSE(coordinator._externalVerificationTimer.isActive());
}

TEST_F(NetworkSessionCoordinatorTest, AVerificationThatOutlastsItsLimitIsLoggedAndTriedAgain) {
    startUnconfirmedSession();
    base::Completer<bool> silent;
    // Holds the probe's answer back, so the verification can end through its own time limit.
    targetAnswer = [&silent] { return silent.future(); };

    coordinator._scheduleExternalVpnVerification();
    clock.advance(1s);
    ASSERT_TRUE(runUntil([&] { return !probes.empty(); }));
    // No timer is armed while a verification is under way, so a slow probe does not overlap with
    // the next one.
    EXPECT_FALSE(coordinator._externalVerificationTimer.isActive());
    // Within 4 s of the probe the wait is given up. The timeout is logged by its type and treated
    // like a failed probe: a new timer is armed and readiness stays false.
    clock.advance(4s);
    ASSERT_TRUE(waitForWritten("Existing VPN verification failed type="));
    EXPECT_EQ(written("Existing VPN verification failed type=").front(),
              "Existing VPN verification failed type=TimeoutException");
    ASSERT_TRUE(runUntil([&] { return coordinator._externalVerificationTimer.isActive(); }));
    EXPECT_FALSE(coordinator.state().networkReady());
    // The completer belongs to this test, so it is completed here and the probe waiting on it is
    // not left suspended when the test returns.
    silent.complete(false);
}

// ---- Disconnect and clearing ----

TEST_F(NetworkSessionCoordinatorTest, TwoQuickDisconnectsRunOneStopAndBothFence) {
    services.holdGuestToken();
    connectSession("net-7");
    const int fence = coordinator._sessionFence;

    // Both calls are made without a turn of the event loop between them, so the second arrives
    // while the first is still running.
    const auto first = coordinator.disconnectCurrent();
    const auto second = coordinator.disconnectCurrent("net-9");
    // The fence rises inside the call itself, before either future is awaited, and also for the
    // call that merely joins the running stop. Work begun before either call can thus be told to
    // be outdated.
    EXPECT_EQ(coordinator._sessionFence, fence + 2);
    EXPECT_NO_THROW(await(first));
    EXPECT_NO_THROW(await(second));
    EXPECT_EQ(callsOf("stop"), 1);
    // The joined call adds no phases of its own; a second run would repeat the pair.
    EXPECT_EQ(phases, (std::vector{NetworkSessionPhase::disconnecting, NetworkSessionPhase::idle}));
    EXPECT_EQ(coordinator.state().activeNetworkId(), "net-7") << "a disconnect keeps the network for a reconnect";

    // The cloud hears of the network of the first call only.
    ASSERT_TRUE(runUntil([&] { return services.requestCount(kDisconnectPath) == 1; }));
    EXPECT_EQ(ControlPlane::bodyOf(services.standin.requestsTo(kDisconnectPath)[0]).value("networkId", ""), "net-7");
    ASSERT_TRUE(waitForWritten("phase=terminal"));
    EXPECT_TRUE(written("phase=terminal").front().ends_with("outcome=disconnected"));
}

TEST_F(NetworkSessionCoordinatorTest, AStopThatNeverAnswersEndsAfterTenSecondsAndShowsThePreviousPhase) {
    const int connected = connectSession("net-7");
    // The stop is received but never answered, so the disconnect can end through its time limit
    // alone.
    plugin.scriptReply("stop", standin::ScriptedReply::noReply());

    const auto stopping = coordinator.disconnectCurrent();
    // The stop must be under way before the clock moves, so that the ten seconds are measured with
    // the plug-in call pending.
    ASSERT_TRUE(runUntil([&] { return callsOf("stop") == 1; }));
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::disconnecting);
    clock.advance(9999ms);
    EXPECT_FALSE(stopping.isCompleted());
    clock.advance(1ms);
    ASSERT_TRUE(runUntilComplete(stopping));
    try {
        stopping.result();
        ADD_FAILURE() << "the disconnect did not time out";
    } catch (const base::TimeoutException& error) {
        EXPECT_STREQ(error.what(), "manual disconnect exceeded 10000ms");
        EXPECT_EQ(error.limit(), 10s);
    }
    // An unanswered stop does not prove that the tunnel is down, so the phase returns to connected
    // and does not become idle.
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::connected);
    // The disconnect is an attempt of its own, and the state keeps its id even though the phase
    // goes back.
    EXPECT_EQ(coordinator.state().attemptId(), connected + 1);
    // The timeout also asks the plug-in to cancel the operation it has not answered.
    EXPECT_TRUE(runUntil([&] { return callsOf("cancelOperation") == 1; }));
    EXPECT_TRUE(waitForWritten("phase=timeout elapsedMs=10000 outcome=manual disconnect error=TimeoutException"));
    // Drops the stop that is still waiting for its reply before the fixture is torn down.
    plugin.forgetUnanswered();
}

// Pairs the code of the cloud's answer with whether the network is left locally. The message is
// the same for both rows, so the code alone decides.
struct RemovalCase {
    const char* name;
    std::int64_t code;
    bool left;
};

class ClearCurrentNetworkTest : public NetworkSessionCoordinatorTest, public testing::WithParamInterface<RemovalCase> {};

TEST_P(ClearCurrentNetworkTest, LeavesTheNetworkOnlyWhenTheCloudLetItGo) {
    const RemovalCase& row = GetParam();
    services.holdGuestToken();
    joinNetworks({"net-7", "net-8"}, "net-7");
    connectSession("net-7");
    services.standin.script(kRemovePath, ScriptedReply{.code = row.code, .msg = "refused"});

    // The returned flag tells whether the network was left, not whether the session was stopped.
    EXPECT_EQ(await(coordinator.clearCurrentNetwork()), row.left);
    EXPECT_EQ(services.requestCount(kRemovePath), 1);
    EXPECT_EQ(ControlPlane::bodyOf(services.standin.requestsTo(kRemovePath)[0]).value("networkId", ""), "net-7");
    // Checked for both rows: the session ends even when the cloud refuses the removal.
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::idle);
    // Leaving has to clear three places together: the joined list, the stored active id and the
    // session's network with its connect info. The other joined network stays in the list but is
    // not made active in its place.
    if (row.left) {
        EXPECT_EQ(joinedIds(), std::vector<std::string>{"net-8"});
        EXPECT_EQ(services.storage->network().networkId(), std::nullopt);
        EXPECT_EQ(coordinator.state().activeNetworkId(), "");
        EXPECT_FALSE(coordinator.state().connectInfo());
    } else {
        // After a refusal all three still name net-7, so the user can try again.
        EXPECT_EQ(joinedIds(), (std::vector<std::string>{"net-7", "net-8"}));
        EXPECT_EQ(services.storage->network().networkId(), "net-7");
        EXPECT_EQ(coordinator.state().activeNetworkId(), "net-7");
    }
}

// Both codes are refusals. The first counts as having left, since there is no membership for the
// cloud to end; the second keeps everything.
INSTANTIATE_TEST_SUITE_P(Rows, ClearCurrentNetworkTest,
                         testing::Values(RemovalCase{"membershipUnknownToTheCloud", 50003134, true},
                                         RemovalCase{"otherRefusal", 50003001, false}),
                         [](const testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

// The tunnel is stopped and the local records are cleared just as after an accepted removal, but
// neither the remove nor the disconnect request goes out.
TEST_F(NetworkSessionCoordinatorTest, ALocalCleanupAsksTheCloudNothing) {
    services.holdGuestToken();
    joinNetworks({"net-7"}, "net-7");
    connectSession("net-7");

    EXPECT_TRUE(await(coordinator.clearCurrentNetworkLocalOnly()));
    EXPECT_EQ(callsOf("stop"), 1);
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::idle);
    EXPECT_EQ(coordinator.state().activeNetworkId(), "");
    EXPECT_FALSE(coordinator.state().transportConnected());
    EXPECT_TRUE(joinedIds().empty());
    EXPECT_EQ(services.storage->network().networkId(), std::nullopt);
    // Counts cannot be negative, so a sum of zero means that neither request was sent.
    EXPECT_EQ(services.requestCount(kRemovePath) + services.requestCount(kDisconnectPath), 0);
}

TEST_F(NetworkSessionCoordinatorTest, ALocalCleanupOvertakenByANewerAttemptAnswersFalseAndKeepsTheNetwork) {
    joinNetworks({"net-7"}, "net-7");
    connectSession("net-7");
    // The delayed reply keeps the cleanup waiting for one second of fake time, which gives the
    // newer attempt a moment to begin.
    plugin.scriptReply("stop", standin::ScriptedReply::value(engine::EncodableValue()).after(1s));

    const auto cleared = coordinator.clearCurrentNetworkLocalOnly();
    ASSERT_TRUE(runUntil([&] { return callsOf("stop") == 1; }));
    // Begun after the stop was sent and before its reply. When the cleanup resumes its attempt is
    // no longer current, so it answers false and leaves the list and the stored id alone; clearing
    // them would take the network from under the newer attempt.
    coordinator._beginAttempt("test_attempt", NetworkSessionPhase::fetchingConfig, NetworkConnectSource::savedNetwork);
    clock.advance(1s);
    EXPECT_FALSE(await(cleared));
    EXPECT_EQ(joinedIds(), std::vector<std::string>{"net-7"});
    EXPECT_EQ(services.storage->network().networkId(), "net-7");
}

TEST_F(NetworkSessionCoordinatorTest, ACleanupAfterAFailedStartRunsOnlyForTheAttemptThatStartedNatively) {
    const int attempt = connectSession("net-7");
    // connectSession starts the tunnel through the facade and not through the coordinator, so this
    // attempt is not recorded as the native owner. The cleanup completes without calling the
    // plug-in.
    const auto nothing = coordinator._cancelAndCleanup(attempt, "failed start");
    ASSERT_TRUE(runUntilComplete(nothing));
    EXPECT_EQ(callsOf("cancelOperation") + callsOf("stop"), 0);

    // Ownership is set by hand; the same call with the same attempt now stops the tunnel.
    coordinator._nativeOwnerAttemptId = attempt;
    await(coordinator._cancelAndCleanup(attempt, "failed start"));
    EXPECT_EQ(callsOf("stop"), 1);
    ASSERT_TRUE(waitForWritten("phase=cleanup_complete"));
    // The duration is 0 because the fake clock stands still during the cleanup.
    EXPECT_TRUE(written("phase=cleanup_complete").front().ends_with("cleanupMs=0 outcome=disconnected"));
    // One line for two calls: the cleanup that had nothing to do did not log a cancel.
    EXPECT_EQ(written("phase=cancel_complete").size(), 1u);
}

TEST_F(NetworkSessionCoordinatorTest, TheNextConnectionRequestWaitsForTheCloudNotice) {
    // The control plane's reply delays run on the same fake time.
    struct ProcessClock {
        // setClock hands back the clock it replaces. The destructor restores it on every way out,
        // including an ASSERT that returns early; otherwise later tests would run on a clock that
        // no longer exists.
        base::Clock* previous;
        ~ProcessClock() { base::setClock(previous); }
    } const processClock{base::setClock(&clock)};
    services.holdGuestToken();
    connectSession("net-7");
    services.standin.script(kDisconnectPath, ScriptedReply{.delay = 5s});
    // The disconnect completes although the reply to its notice is 5 s away, so the user does not
    // wait for the cloud.
    await(coordinator.disconnectCurrent());
    ASSERT_TRUE(runUntil([&] { return services.requestCount(kDisconnectPath) == 1; }));

    const auto loading = coordinator._loadConnectInfo("net-7", "001");
    // A whole request round trip later the connection request is still held back.
    await(services.app.networkRepository.getDisconnectInfo("net-7"));
    EXPECT_EQ(services.requestCount(kConnectPath), 0);

    // The reply to the notice falls due and releases the held request, which then goes out once.
    clock.advance(5s);
    ASSERT_TRUE(runUntilComplete(loading));
    EXPECT_EQ(services.requestCount(kConnectPath), 1);
}

// ---- Runtime events ----

TEST_F(NetworkSessionCoordinatorTest, ATunnelLostOutsideFencesTheSessionAndCleansUpOnce) {
    connectSession("net-7");
    const int fence = coordinator._sessionFence;
    // A slow stop keeps the first cleanup running while the tunnel returns and is lost again.
    plugin.scriptReply("stop", standin::ScriptedReply::value(engine::EncodableValue()).after(2s));

    plugin.pushStage("disconnected");
    ASSERT_TRUE(runUntil([&] { return callsOf("stop") == 1; }));
    EXPECT_EQ(coordinator._sessionFence, fence + 1);
    EXPECT_EQ(phases, (std::vector{NetworkSessionPhase::disconnecting, NetworkSessionPhase::idle}));
    // The source of the lost session survives the fence.
    EXPECT_EQ(coordinator.state().source(), NetworkConnectSource::savedNetwork);
    EXPECT_EQ(lastDiagnosticReason(), "vpn_transport_disconnected");

    // The tunnel comes back and goes down again while the first cleanup still runs.
    plugin.pushStage("connected");
    // The runtime must have reached connected before the next loss, or the second down stage would
    // be no change.
    ASSERT_TRUE(runUntil([&] { return facade.state().vpnStage == VpnStage::connected; }));
    clock.flush();
    // Puts the session back to connected under a new attempt, so that the second loss has a
    // session to fence.
    const int again = coordinator._beginAttempt("test_connect", NetworkSessionPhase::fetchingConfig,
                                                NetworkConnectSource::savedNetwork, "net-7");
    coordinator._emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::connected, .attemptId = again});
    plugin.pushStage("disconnected");
    // The second loss fences again even though a cleanup is still running.
    ASSERT_TRUE(runUntil([&] { return coordinator._sessionFence == fence + 2; }));

    // The second fence cancelled the runtime's running operation, the first cleanup's stop.
    clock.advance(2s);
    ASSERT_TRUE(waitForWritten("NetworkSessionCoordinator: external VPN disconnect cleanup failed: "));
    clock.flush();
    // Two losses lead to one stop: the second does not start a cleanup beside the first. Its fence
    // accounts for the single cancelOperation, and that is why the first cleanup reports a
    // failure.
    EXPECT_EQ(callsOf("stop"), 1);
    EXPECT_EQ(callsOf("cancelOperation"), 1);
    EXPECT_EQ(written("external VPN disconnect cleanup").size(), 1u);
}

TEST_F(NetworkSessionCoordinatorTest, AUserStopFromOutsideFencesAnIdleSessionWithoutCleanup) {
    // The tunnel is started through the facade without beginning an attempt, so the session stays
    // idle while the runtime is connected.
    auto started = facade.startVpn(cloudConfig(), std::nullopt);
    clock.flush();
    ASSERT_NO_THROW(started.result());
    ASSERT_TRUE(runUntil([&] { return facade.state().vpnStage == VpnStage::connected; }));
    clock.flush();
    // Forgets phases noted while the tunnel came up, so the list below holds just the reaction to
    // the stop.
    phases.clear();
    const int fence = coordinator._sessionFence;
    const int attempt = coordinator.state().attemptId();

    plugin.pushStage("user_disconnected");
    ASSERT_TRUE(runUntil([&] { return coordinator._sessionFence == fence + 1; }));
    clock.flush();
    // Even an idle session passes through disconnecting and takes a new attempt id, which outdates
    // work begun under the old one.
    EXPECT_EQ(phases, (std::vector{NetworkSessionPhase::disconnecting, NetworkSessionPhase::idle}));
    EXPECT_EQ(coordinator.state().attemptId(), attempt + 1);
    EXPECT_EQ(coordinator.state().source(), NetworkConnectSource::manualRetry);
    // The tunnel was already stopped from outside, so no native stop is sent and no cleanup is
    // logged.
    EXPECT_EQ(callsOf("stop"), 0);
    EXPECT_TRUE(written("external_disconnect_cleanup").empty());
}

TEST_F(NetworkSessionCoordinatorTest, ADownStageTheRuntimeHasSinceLeftIsIgnored) {
    const int attempt = connectSession("net-7");
    delivered.clear();
    const int fence = coordinator._sessionFence;

    // Both stages are pushed before the loop turns. When the down stage is delivered the runtime
    // is already connected again, and the coordinator goes by where the runtime is now, not by
    // what the event says.
    plugin.pushStage("disconnected");
    plugin.pushStage("connected");
    ASSERT_TRUE(runUntil([&] { return delivered.size() >= 2; }));
    // The down stage did arrive, so the unchanged fence and attempt below mean that it was ignored
    // and not that it was lost.
    EXPECT_EQ(delivered[0], AwgEvent(AwgVpnStageChanged{VpnStage::disconnected}));
    EXPECT_EQ(coordinator._sessionFence, fence);
    EXPECT_EQ(coordinator.state().attemptId(), attempt);
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::connected);
    EXPECT_TRUE(coordinator.state().transportConnected());
    EXPECT_EQ(lastDiagnosticReason(), "vpn_stage_connected");
}

TEST_F(NetworkSessionCoordinatorTest, ADownStageDuringAnAccessModeRestartNeitherFencesNorTouchesTheTransport) {
    const int attempt = connectSession("net-7");
    // Stands in for a restart under way, during which the tunnel is expected to go down for a
    // moment.
    coordinator._accessModeRestartInProgress = true;
    const int fence = coordinator._sessionFence;

    plugin.pushStage("disconnected");
    // The diagnostic is the visible sign that the stage has been handled. Without waiting for it,
    // the checks for no change could pass too early.
    ASSERT_TRUE(runUntil([&] { return lastDiagnosticReason() == "vpn_stage_disconnected_access_mode_restart"; }));
    EXPECT_EQ(coordinator._sessionFence, fence);
    EXPECT_EQ(coordinator.state().attemptId(), attempt);
    EXPECT_TRUE(coordinator.state().transportConnected());
}

TEST_F(NetworkSessionCoordinatorTest, AConfiguredPathOvertakenBeforeItsDeliveryIsIgnored) {
    connectSession("net-7");
    // Adds a second peer to the cloud configuration: a copy of the first, marked as direct, with a
    // key of its own and an IPv6 endpoint. The bracketed address is what p2pIpv6 is expected to
    // reflect.
    NetConfig direct = cloudConfig();
    Peers peer = (*direct.peers)[0];
    peer.isP2p = true;
    peer.endPoint = "[2001:db8::9]:51820";
    peer.publicKey = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=";
    direct.peers->push_back(peer);
    // The fixture listens after the coordinator, so an event found here has already been handled
    // there.
    const auto pathDelivered = [this] {
        return std::any_of(delivered.begin(), delivered.end(),
                           [](const AwgEvent& e) { return std::holds_alternative<AwgConfiguredPathChanged>(e); });
    };

    util._publishVerifiedConfiguredPath(direct);
    ASSERT_TRUE(runUntil(pathDelivered));
    EXPECT_TRUE(coordinator.state().p2pConnected());
    EXPECT_TRUE(coordinator.state().p2pIpv6());
    EXPECT_EQ(lastDiagnosticReason(), "configured_path_p2p");

    // A new attempt in the same turn raises the runtime's path revision before the relay path is delivered.
    delivered.clear();
    util._publishVerifiedConfiguredPath(cloudConfig());
    coordinator._beginAttempt("test_connect", NetworkSessionPhase::fetchingConfig, NetworkConnectSource::savedNetwork,
                              "net-7");
    ASSERT_TRUE(runUntil(pathDelivered));
    // The event was delivered, yet the newest diagnostic is still the one from beginning the
    // attempt, so the outdated path left no trace.
    EXPECT_EQ(lastDiagnosticReason(), "test_connect");
}

TEST_F(NetworkSessionCoordinatorTest, ThePathSideReachesTheStateAndTheWaitersAndItsLineStaysOutOfTheFile) {
    connectSession("net-7");
    // Makes fresh waiters, so the futures have to be taken after this call and before the
    // callbacks that complete them.
    coordinator._prepareStageWaiters();
    const auto controlChannel = coordinator._controlChannelWaiter->future();
    const auto p2pReady = coordinator._p2pReadyWaiter->future();

    p2p.callbacks.onRemotePublicIp("203.0.113.9");
    p2p.callbacks.onControlChannelChanged(true, "fullAccess");
    p2p.callbacks.onActiveChanged(true);
    // The callbacks reach the state through the event loop, so readiness is awaited and not read
    // at once.
    ASSERT_TRUE(runUntil([&] { return coordinator.state().networkReady(); }));
    EXPECT_EQ(coordinator.state().remotePublicIp(), "203.0.113.9");
    ASSERT_TRUE(runUntilComplete(controlChannel));
    ASSERT_TRUE(runUntilComplete(p2pReady));
    EXPECT_EQ(controlChannel.result(), std::nullopt);
    EXPECT_EQ(p2pReady.result(), std::nullopt);
    // Readiness of the direct path does not stand in for that of the VPN: its waiter stays open.
    EXPECT_FALSE(coordinator._vpnReadyWaiter->isCompleted());

    // A written line after the handler's proves the log has handled everything before it.
    coordinator._logSessionOperation(coordinator.state().attemptId(), "probe");
    ASSERT_TRUE(waitForWritten("phase=probe"));
    EXPECT_TRUE(written("P2P control channel connected=").empty());

    // Losing the path takes readiness back, although the tunnel itself has not changed.
    p2p.callbacks.onActiveChanged(false);
    ASSERT_TRUE(runUntil([&] { return !coordinator.state().networkReady(); }));
    EXPECT_EQ(lastDiagnosticReason(), "p2p_disconnected");
}

}  // namespace
}  // namespace test
