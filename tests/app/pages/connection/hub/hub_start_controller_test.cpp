// The hub's controller over the real session: its UI-state writes with their
// ordered side effects, the session's states as pages and statuses, the status
// alerts, the connected ring one frame late, and its lifecycle.
#include "app/provider/hub_start_factory.h"
#include "tests/app/pages/connection/hub/hub_start_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>

namespace test {
namespace {

using Ui = StartConnectionUiState;

// Milliseconds since the clock's epoch, the form in which the storage takes the lock's end. The
// cast drops any part below a millisecond.
std::int64_t epochMs(base::Clock::WallTime at) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

// ---- UI-state writes ----

struct UiWrite {
    // The row's name, which the suite below turns into the test's name, so it has to be unique in
    // the table and made of characters a test name allows.
    const char* name;
    // Written through setUiState itself, so the starting state passes the same guards as the write
    // under test.
    Ui::Changes before;
    Ui::Changes write;
    // The whole expected state is this change laid over a default Ui, so a field left out here is
    // expected at its default and not at the value that before gave it.
    Ui::Changes after;  // over the initial state
    // Counts the signals of the second write alone: one if true, none if false.
    bool notifies;
    // Compared as a whole list, so order and number both matter. A row that leaves it out expects
    // no recorded effect.
    std::vector<std::string> effects;
    // Stores an access-code lock before the hub is opened.
    bool locked = false;
    // Sets the controller's running-operation flag between the two writes.
    bool operationRunning = false;
    // The acknowledgement just before the write under test; acknowledgedAfter is what must be left
    // of it, false unless the row says otherwise.
    bool acknowledged = false;
    bool acknowledgedAfter = false;
};

// One test per row, each with a fresh fixture, so no stored lock, flag or recorded effect passes
// from one row to the next.
class HubUiStateWrite : public HubStartTest, public testing::WithParamInterface<UiWrite> {};

TEST_P(HubUiStateWrite, GuardsThePageAndRunsItsEffectsInOrder) {
    const UiWrite& row = GetParam();
    if (row.locked) {
        // The lock ends 120 seconds ahead on the fake clock, which the test never advances, so it
        // is still in force at both writes. It is awaited before openHub so that the controller
        // starts with the lock already stored.
        await(services.storage->security().saveAccessCodeLockUntil(epochMs(clock.now() + std::chrono::seconds(120))));
    }
    openHub(PageStatus::inputCode);
    // The flags follow this write because it could undo or obey them: a disconnected write clears
    // the acknowledgement, and a running operation would turn the connected page of the starting
    // state into the code page.
    hub->setUiState(row.before);
    hub->_isNetworkOperationRunning = row.operationRunning;
    hub->isSuspendedAcknowledged = row.acknowledged;
    // Opening the hub and reaching the starting state may record effects of their own. They are
    // dropped here, and the spy is created only afterwards, so both see just the write under test.
    effects.events.clear();
    QSignalSpy notified(hub.get(), &HubStartController::uiStateChanged);

    hub->setUiState(row.write);

    // Comparing the full state also catches fields the write should have left alone or taken
    // along. In the direct-path row the write asks for p2pIpv6 = true, yet the expected state has
    // it false, because p2pConnected went false in the same write.
    EXPECT_EQ(hub->uiState(), Ui().copyWith(row.after));
    EXPECT_EQ(notified.count(), row.notifies ? 1 : 0);
    EXPECT_EQ(effects.events, row.effects);
    EXPECT_EQ(hub->isSuspendedAcknowledged, row.acknowledgedAfter);
}

using P = PageStatus;
using C = ChatCodeStatus;
using V = VpnConnectStatus;
// The order is part of the expectation: the DNS-leak test is invalidated before the speed test.
const std::vector<std::string> kBothTests = {"dns-leak test", "speed test"};

// In this table both tests are invalidated in the rows where vpnStatus really changes and in no
// other. Going from connected to serverDown gives the cancel, then both tests; going back gives
// both tests, then a refresh with spinner and no cancel, which tells a suspension from a removal,
// where the address is reset first. The running-cleanup row changes only the page, from connected
// to inputCode, so it cancels the lookup but leaves the tests alone.
INSTANTIATE_TEST_SUITE_P(
    Table, HubUiStateWrite,
    testing::Values(
        UiWrite{.name = "ConnectingIsRefusedFromTheConnectedPage",
                .before = {.pageStatus = P::connected, .vpnStatus = V::connected},
                .write = {.pageStatus = P::connecting},
                .after = {.pageStatus = P::connected, .vpnStatus = V::connected},
                .notifies = false},
        UiWrite{.name = "ConnectingIsEnteredFromTheCodePage",
                .before = {.vpnStatus = V::disconnected},
                .write = {.pageStatus = P::connecting, .vpnStatus = V::connecting},
                .after = {.pageStatus = P::connecting, .vpnStatus = V::connecting},
                .notifies = true,
                .effects = kBothTests},
        UiWrite{.name = "ARunningCleanupKeepsTheCodePage",
                .before = {.pageStatus = P::connected, .vpnStatus = V::connected},
                .write = {.pageStatus = P::connected},
                .after = {.pageStatus = P::inputCode, .vpnStatus = V::connected},
                .notifies = true,
                .effects = {"cancel reset"},
                .operationRunning = true},
        UiWrite{.name = "TheLockKeepsRateLimited",
                .before = {.vpnStatus = V::disconnected},
                .write = {.chatStatus = C::normal},
                .after = {.chatStatus = C::rateLimited, .vpnStatus = V::disconnected},
                .notifies = false,
                .locked = true},
        UiWrite{.name = "AGoneDirectPathTakesItsIpv6",
                .before = {.pageStatus = P::connected, .vpnStatus = V::connected, .p2pConnected = true, .p2pIpv6 = true},
                .write = {.p2pConnected = false, .p2pIpv6 = true},
                .after = {.pageStatus = P::connected, .vpnStatus = V::connected},
                .notifies = true},
        UiWrite{.name = "AnEqualDisconnectedWriteOnlyClearsTheAcknowledgement",
                .before = {.pageStatus = P::connected, .vpnStatus = V::disconnected},
                .write = {.vpnStatus = V::disconnected},
                .after = {.pageStatus = P::connected, .vpnStatus = V::disconnected},
                .notifies = false,
                .acknowledged = true},
        UiWrite{.name = "AnEqualSuspendedWriteKeepsTheAcknowledgement",
                .before = {.pageStatus = P::connected, .vpnStatus = V::serverDown},
                .write = {.vpnStatus = V::serverDown},
                .after = {.pageStatus = P::connected, .vpnStatus = V::serverDown},
                .notifies = false,
                .acknowledged = true,
                .acknowledgedAfter = true},
        UiWrite{.name = "ServerDownStopsTheFetchThenInvalidatesTheTests",
                .before = {.pageStatus = P::connected, .vpnStatus = V::connected},
                .write = {.vpnStatus = V::serverDown},
                .after = {.pageStatus = P::connected, .vpnStatus = V::serverDown},
                .notifies = true,
                .effects = {"cancel vpn suspended", "dns-leak test", "speed test"}},
        UiWrite{.name = "BackFromServerDownRefetchesWithoutAReset",
                .before = {.pageStatus = P::connected, .vpnStatus = V::serverDown},
                .write = {.vpnStatus = V::connected},
                .after = {.pageStatus = P::connected, .vpnStatus = V::connected},
                .notifies = true,
                .effects = {"dns-leak test", "speed test", "refresh with spinner"}},
        UiWrite{.name = "RemovalResetsTheAddressAndFetchesItAnew",
                .before = {.pageStatus = P::connected, .vpnStatus = V::connected},
                .write = {.vpnStatus = V::removedFromNetwork},
                .after = {.pageStatus = P::connected, .vpnStatus = V::removedFromNetwork},
                .notifies = true,
                .effects = {"cancel reset", "dns-leak test", "speed test", "refresh with spinner"}},
        UiWrite{.name = "APathChangeWhileConnectingResetsNothing",
                .before = {.pageStatus = P::connecting, .vpnStatus = V::connecting},
                .write = {.p2pConnected = true},
                .after = {.pageStatus = P::connecting, .vpnStatus = V::connecting, .p2pConnected = true},
                .notifies = true}),
    [](const testing::TestParamInfo<UiWrite>& info) { return std::string(info.param.name); });

// The connection tests in the fixture only record that they were invalidated, so the stored
// results can vanish here only through the controller's own work on the store.
TEST_F(HubStartTest, AStatusChangeDropsTheNetworksStoredTestResults) {
    joinNetworks({"net-A"}, "net-A");
    NetworkStore& store = services.storage->network();
    const base::Json record = {{"speed", 42}};
    // Both saves are awaited before the hub opens. Otherwise the final check could pass because a
    // record had not been written yet.
    await(store.saveSpeedTestCache(record, "net-A"));
    await(store.saveDnsLeakTestCache(record, "net-A"));
    openHub();
    // The write below must be a real change of status, so the test first makes sure that the hub
    // stands at disconnected and not already at connected.
    ASSERT_EQ(hub->pageStatus(), PageStatus::connected);
    ASSERT_EQ(hub->vpnStatus(), VpnConnectStatus::disconnected);

    hub->setUiState({.vpnStatus = VpnConnectStatus::connected});
    // The store is cleared after setUiState has returned, so the loop runs until both records are
    // gone; one of them alone is not enough.
    EXPECT_TRUE(runUntil([&] { return !store.speedTestCacheFor("net-A") && !store.dnsLeakTestCacheFor("net-A"); }));
}

// ---- The session as page and status ----

struct SessionCase {
    // Used as the test's name, as in the table above.
    const char* name;
    // The page and status on screen before the session changes. They matter because the same
    // session state can keep, leave or replace what is shown.
    PageStatus shownPage;
    VpnConnectStatus shownStatus;
    // Laid over the coordinator's current state, so fields a row leaves out keep the value the
    // session had.
    NetworkSessionState::Changes session;
    PageStatus page;
    VpnConnectStatus status;
    // Joins net-B as well, so that a switch has a second network to go to.
    bool joined = false;  // net-A joined and active
    // Keeps the connected page during a reconnect, where only the status turns to connecting.
    bool holdReconnect = false;
    // Holds back the connected status while the page already moves on.
    bool ringPending = false;
    // Marks net-A as being removed by the hub itself, which changes how its disconnect is shown.
    bool removingNetA = false;
};

// Runs each row through the real coordinator and the controller's own session listener instead of
// calling the mapping directly.
class HubSessionMapping : public HubStartTest, public testing::WithParamInterface<SessionCase> {};

TEST_P(HubSessionMapping, ShowsTheSessionAsPageAndStatus) {
    const SessionCase& row = GetParam();
    if (row.joined) joinNetworks({"net-A", "net-B"}, "net-A");
    openHub(PageStatus::inputCode);
    // The starting view is written directly, without a session that would lead there. The page is
    // then asserted, because a guard that redirected this write would leave the row testing a
    // different transition.
    hub->setUiState({.pageStatus = row.shownPage, .vpnStatus = row.shownStatus});
    ASSERT_EQ(hub->pageStatus(), row.shownPage);
    // The three flags are set after the starting write and before the publication, so the session
    // change is the first thing to be mapped with them in place.
    hub->_holdReconnectOnConnectedPage = row.holdReconnect;
    hub->_connectRingPending = row.ringPending;
    if (row.removingNetA) hub->_removingNetworkId = "net-A";

    // The expectations follow without a turn of the loop, so the controller has to map the state
    // while it is being published.
    publish(row.session);

    EXPECT_EQ(hub->pageStatus(), row.page);
    EXPECT_EQ(hub->vpnStatus(), row.status);
}

using Phase = NetworkSessionPhase;
using Source = NetworkConnectSource;
using Reason = NetworkFailureReason;

// Several rows differ in one input to show what decides. A failed phase gives serverDown for
// serverStopped, outOfData for outOfData, and disconnected for awgConnectFailed. A disconnecting
// phase on net-A shows disconnecting, but disconnected once the hub is removing net-A. A connected
// phase with the transport up shows connected, but connecting while the ring is pending. The
// switch from net-A to net-B stays on connected even in startingAwg, whereas joining by access
// code moves to the connecting page.
INSTANTIATE_TEST_SUITE_P(
    Table, HubSessionMapping,
    testing::Values(
        SessionCase{.name = "ASwitchInStartingAwgKeepsTheConnectedPage",
                    .shownPage = P::connected,
                    .shownStatus = V::connected,
                    .session = {.phase = Phase::startingAwg,
                                .activeNetworkId = "net-A",
                                .pendingNetworkId = "net-B",
                                .source = Source::networkSwitch,
                                .transportConnected = true},
                    .page = P::connected,
                    .status = V::connected,
                    .joined = true},
        SessionCase{.name = "InvalidCodeKeepsTheCodePage",
                    .shownPage = P::inputCode,
                    .shownStatus = V::disconnected,
                    .session = {.phase = Phase::failed, .failureReason = Reason::invalidCode, .source = Source::accessCode},
                    .page = P::inputCode,
                    .status = V::disconnected},
        SessionCase{.name = "AFailedTunnelShowsTheConnectedPage",
                    .shownPage = P::connecting,
                    .shownStatus = V::connecting,
                    .session = {.phase = Phase::failed,
                                .failureReason = Reason::awgConnectFailed,
                                .pendingNetworkId = "net-A",
                                .source = Source::accessCode},
                    .page = P::connected,
                    .status = V::disconnected},
        SessionCase{.name = "FetchingConfigKeepsConnecting",
                    .shownPage = P::connecting,
                    .shownStatus = V::connecting,
                    .session = {.phase = Phase::fetchingConfig, .pendingNetworkId = "net-A", .source = Source::accessCode},
                    .page = P::connecting,
                    .status = V::connecting},
        SessionCase{.name = "AnAccessCodeConnectShowsTheConnectingPage",
                    .shownPage = P::inputCode,
                    .shownStatus = V::disconnected,
                    .session = {.phase = Phase::joiningNetwork, .pendingNetworkId = "net-A", .source = Source::accessCode},
                    .page = P::connecting,
                    .status = V::connecting},
        SessionCase{.name = "TheRemovedStatusStaysOffTheCodePage",
                    .shownPage = P::connected,
                    .shownStatus = V::removedFromNetwork,
                    .session = {.phase = Phase::idle, .activeNetworkId = "net-A"},
                    .page = P::connected,
                    .status = V::removedFromNetwork,
                    .joined = true},
        SessionCase{.name = "TheRemovedStatusEndsOnTheCodePage",
                    .shownPage = P::connected,
                    .shownStatus = V::removedFromNetwork,
                    .session = {.phase = Phase::idle, .activeNetworkId = ""},
                    .page = P::inputCode,
                    .status = V::disconnected},
        SessionCase{.name = "AStoppedNetworkIsServerDown",
                    .shownPage = P::connected,
                    .shownStatus = V::connected,
                    .session = {.phase = Phase::failed, .failureReason = Reason::serverStopped, .activeNetworkId = "net-A"},
                    .page = P::connected,
                    .status = V::serverDown,
                    .joined = true},
        SessionCase{.name = "AUsedUpPlanIsOutOfData",
                    .shownPage = P::connected,
                    .shownStatus = V::connected,
                    .session = {.phase = Phase::failed, .failureReason = Reason::outOfData, .activeNetworkId = "net-A"},
                    .page = P::connected,
                    .status = V::outOfData,
                    .joined = true},
        SessionCase{.name = "AHeldReconnectStaysOnTheConnectedPage",
                    .shownPage = P::connected,
                    .shownStatus = V::connected,
                    .session = {.phase = Phase::fetchingConfig,
                                .activeNetworkId = "net-A",
                                .pendingNetworkId = "net-A",
                                .source = Source::savedNetwork},
                    .page = P::connected,
                    .status = V::connecting,
                    .joined = true,
                    .holdReconnect = true},
        SessionCase{.name = "ConnectedWithTheTransportUp",
                    .shownPage = P::connecting,
                    .shownStatus = V::connecting,
                    .session = {.phase = Phase::connected, .activeNetworkId = "net-A", .transportConnected = true},
                    .page = P::connected,
                    .status = V::connected},
        SessionCase{.name = "APendingRingShowsConnecting",
                    .shownPage = P::connecting,
                    .shownStatus = V::connecting,
                    .session = {.phase = Phase::connected, .activeNetworkId = "net-A", .transportConnected = true},
                    .page = P::connected,
                    .status = V::connecting,
                    .ringPending = true},
        SessionCase{.name = "IdleWithoutNetworksShowsTheCodePage",
                    .shownPage = P::connected,
                    .shownStatus = V::disconnected,
                    .session = {.phase = Phase::idle},
                    .page = P::inputCode,
                    .status = V::disconnected},
        SessionCase{.name = "ADisconnectIsDisconnecting",
                    .shownPage = P::connected,
                    .shownStatus = V::connected,
                    .session = {.phase = Phase::disconnecting, .activeNetworkId = "net-A"},
                    .page = P::connected,
                    .status = V::disconnecting,
                    .joined = true},
        SessionCase{.name = "TheOwnRemovalsDisconnectIsDisconnected",
                    .shownPage = P::connected,
                    .shownStatus = V::connected,
                    .session = {.phase = Phase::disconnecting, .activeNetworkId = "net-A"},
                    .page = P::connected,
                    .status = V::disconnected,
                    .joined = true,
                    .removingNetA = true}),
    [](const testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

// ---- Alerts and the connected ring ----

TEST_F(HubStartTest, RaisesTheServerDownAlertOncePerAttempt) {
    joinNetworks({"net-A"}, "net-A");
    openHub();
    std::vector<VpnConnectStatus> alerts;
    hub->onVpnStatusAlert = [&alerts](VpnConnectStatus status) { alerts.push_back(status); };
    // Counts serverDown apart from the other statuses, since the callback is raised for
    // disconnected too.
    const auto serverDownAlerts = [&alerts] { return std::ranges::count(alerts, VpnConnectStatus::serverDown); };
    // Carries no attemptId, so publishing it again stays within the current attempt.
    const NetworkSessionState::Changes stopped{
        .phase = NetworkSessionPhase::failed, .failureReason = NetworkFailureReason::serverStopped};
    // Clears the failure along with the phase, so the next stopped state is a new failure and not
    // a leftover reason.
    const NetworkSessionState::Changes idle{.phase = NetworkSessionPhase::idle, .clearFailure = true};

    // Within one attempt the three states raise serverDown, then disconnected, then nothing: the
    // list ends with two entries, one of them serverDown.
    publish(stopped);
    publish(idle);
    publish(stopped);
    EXPECT_EQ(serverDownAlerts(), 1);
    EXPECT_EQ(alerts.size(), 2u);  // the disconnected status between them is raised

    publish(idle);
    // A higher attemptId starts a new attempt, which makes the next serverDown worth an alert
    // again. The idle state before it makes the status leave serverDown first, so the count goes
    // from 1 to 2 by a real change.
    publish({.attemptId = coordinator.state().attemptId() + 1});
    publish(stopped);
    EXPECT_EQ(serverDownAlerts(), 2);
}

// What happens between the connected session and the end of the frame, and what must be left
// afterwards.
struct RingCase {
    const char* name;
    bool outOfDataMeanwhile;
    VpnConnectStatus finalStatus;
    // The success toasts expected in all, 0 or 1; the text is compared only for 1.
    int toasts;
};

class HubConnectedRing : public HubStartTest, public testing::WithParamInterface<RingCase> {};

TEST_P(HubConnectedRing, CommitsOneFrameLateUnlessTheSessionFailedMeanwhile) {
    joinNetworks({"net-A"}, "net-A");
    openHub();
    // Set before the connected state is published. Without it the status would become connected at
    // once and there would be nothing left to commit.
    hub->_connectRingPending = true;
    publish({.phase = NetworkSessionPhase::connected, .activeNetworkId = "net-A", .transportConnected = true});
    ASSERT_EQ(hub->vpnStatus(), VpnConnectStatus::connecting);

    // The returned future ends only after the frame that the fixture hands out through nextFrame,
    // which stays open until endFrame is called.
    const base::Future<void> committed = hub->_notifyConnectionSuccessAfterRingSettles();
    // Fires the timers that are due but ends no frame. The status must still be connecting, which
    // shows that the commit waits for the frame and not for a timer.
    clock.flush();
    EXPECT_EQ(hub->vpnStatus(), VpnConnectStatus::connecting);
    EXPECT_TRUE(successToasts().empty());
    if (GetParam().outOfDataMeanwhile) {
        // Arrives while the commit is suspended, so the commit has to look at the session again
        // when it resumes: the status stays outOfData and no toast is shown.
        publish({.phase = NetworkSessionPhase::failed, .failureReason = NetworkFailureReason::outOfData});
    }
    endFrame();
    // Waiting for the commit to end makes the missing toast meaningful; checked earlier, it would
    // be missing in both rows.
    ASSERT_TRUE(runUntilComplete(committed));

    EXPECT_EQ(hub->vpnStatus(), GetParam().finalStatus);
    EXPECT_EQ(successToasts().size(), static_cast<std::size_t>(GetParam().toasts));
    if (GetParam().toasts == 1) {
        EXPECT_EQ(successToasts().front(), "success:connection_connectedToast");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, HubConnectedRing,
                         testing::Values(RingCase{"Connected", false, VpnConnectStatus::connected, 1},
                                         RingCase{"OutOfDataMeanwhile", true, VpnConnectStatus::outOfData, 0}),
                         [](const testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

// ---- Lifecycle ----

TEST_F(HubStartTest, OpensOnTheConnectedPageDisconnectedForAStoredNetwork) {
    joinNetworks({"net-A"}, "net-A");
    // Opened without a page, so the controller picks it from the stored networks. A joined network
    // leads to the connected page although no tunnel is up.
    openHub();
    EXPECT_EQ(hub->pageStatus(), PageStatus::connected);
    EXPECT_EQ(hub->vpnStatus(), VpnConnectStatus::disconnected);
    EXPECT_EQ(hub->countdownSeconds(), HubStartController::kCountdownIdleSeconds);
}

TEST_F(HubStartTest, ReturningFromTheBackgroundRefreshesOnceAndReconcilesOnce) {
    joinNetworks({"net-A"}, "net-A");
    openHub();
    hub->onAppEnteredBackground();
    hub->onAppBecameForeground();
    // Waits for the reconcile to end while firing due timers, so the counts are read when the
    // return's work is over.
    ASSERT_TRUE(settleUntil([&] { return reconcileDone(); }));
    EXPECT_EQ(network.membershipRefreshes, 1);
    EXPECT_EQ(network.stageReads, 1);

    // Shown again while in the foreground, the transport unchanged: only the lock is synced.
    hub->onAppBecameForeground();
    // The counts below are totals since the start of the test, so an unchanged 1 means that this
    // second call added neither a refresh nor a stage read.
    ASSERT_TRUE(settleUntil([&] { return reconcileDone(); }));
    EXPECT_EQ(network.membershipRefreshes, 1);
    EXPECT_EQ(network.stageReads, 1);
}

TEST_F(HubStartTest, ReturnsDuringAReconcileAddExactlyOneMore) {
    joinNetworks({"net-A"}, "net-A");
    openHub();
    // Holding the stage read keeps the first reconcile running, so the returns that follow fall
    // into the middle of it.
    network.held = true;
    hub->onAppEnteredBackground();
    hub->onAppBecameForeground();
    // Two further returns are needed to tell one follow-up from one per return: queuing each would
    // give three stage reads in the end, where exactly two are expected.
    for (int i = 0; i < 2; ++i) {
        hub->onAppEnteredBackground();
        hub->onAppBecameForeground();
    }
    EXPECT_EQ(network.stageReads, 1);

    // Ends the held read and switches holding off, so the follow-up reconcile reads the stage
    // without being stopped again.
    network.release();
    ASSERT_TRUE(settleUntil([&] { return network.stageReads == 2 && reconcileDone(); }));
    // The timers and the wait run once more after the second read, giving an unwanted third
    // reconcile the chance to show itself before the count is checked.
    clock.flush();
    EXPECT_TRUE(settleUntil([&] { return reconcileDone(); }));
    EXPECT_EQ(network.stageReads, 2);
}

TEST_F(HubStartTest, AForegroundReturnWithTheTunnelDownShowsDisconnectedWithoutPolling) {
    joinNetworks({"net-A"}, "net-A");
    openHub();
    // Only the hub claims to be connected; the session never was. The stage read on return
    // therefore finds no tunnel and must correct both the status and the direct path.
    hub->setUiState({.vpnStatus = VpnConnectStatus::connected, .p2pConnected = true});
    hub->onAppEnteredBackground();
    effects.events.clear();

    hub->onAppBecameForeground();
    // The stage read is part of the condition because reconcileDone also holds while no reconcile
    // has begun.
    ASSERT_TRUE(settleUntil([&] { return network.stageReads == 1 && reconcileDone(); }));

    EXPECT_EQ(hub->vpnStatus(), VpnConnectStatus::disconnected);
    EXPECT_FALSE(hub->p2pConnected());
    EXPECT_EQ(effects.count("poll"), 0);
}

// The poll is counted when it is asked for, before the controller's own code runs, so the counts
// hold whatever a poll finds.
TEST_F(HubStartTest, CoveringTheHubStopsThePollAndRevealingItPollsAtOnce) {
    joinNetworks({"net-A"}, "net-A");
    openHub();
    hub->startConnectedStaTimer();
    clock.advance(HubStartController::kConnectedPollInterval);
    EXPECT_EQ(effects.count("poll"), 1);

    // A full interval passes while the hub is covered and the count stays at 1, so the timer no
    // longer polls.
    hub->onHubPageCovered();
    clock.advance(HubStartController::kConnectedPollInterval);
    EXPECT_EQ(effects.count("poll"), 1);

    // The count rises to 2 before the clock moves, so this poll comes from the reveal itself,
    // together with one membership refresh.
    hub->onHubPageRevealed();
    EXPECT_EQ(effects.count("poll"), 2);
    EXPECT_EQ(network.membershipRefreshes, 1);
    // One more interval adds exactly one poll. The timer runs again, and a second timer beside it
    // would have made the count 4.
    clock.advance(HubStartController::kConnectedPollInterval);
    EXPECT_EQ(effects.count("poll"), 3);
}

TEST_F(HubStartTest, ChecksForUpdatesOnceAfterTheFirstFrame) {
    openHub();
    // Due timers alone must not start the check; only the end of the frame does.
    clock.flush();
    EXPECT_TRUE(updateChecks.empty());
    endFrame();
    ASSERT_TRUE(runUntil([&] { return !updateChecks.empty(); }));
    // The braces make a list with one element, so this expects exactly one check, asked for
    // without the loading display.
    EXPECT_EQ(updateChecks, std::vector<bool>{false});
}

// Two waits are left open when the controller goes: the ring's commit on the frame, and a
// reconcile on the held stage read.
TEST_F(HubStartTest, WaitsEndingAfterTheControllerWentChangeNothing) {
    joinNetworks({"net-A"}, "net-A");
    openHub();
    hub->_connectRingPending = true;
    publish({.phase = NetworkSessionPhase::connected, .activeNetworkId = "net-A", .transportConnected = true});
    // The test keeps its own copy of the future, so it can still wait for the commit once the
    // controller is gone.
    const base::Future<void> committed = hub->_notifyConnectionSuccessAfterRingSettles();
    network.held = true;
    hub->onAppEnteredBackground();
    hub->onAppBecameForeground();

    // The controller goes first and the waits are ended only then, so both resume without it. The
    // fixture's destructor accepts the empty pointer.
    hub.reset();
    endFrame();
    network.release();
    ASSERT_TRUE(runUntilComplete(committed));
    // The one read was begun before the reset; its end must not lead to another.
    EXPECT_TRUE(runUntil([&] { return network.stageReads == 1; }));
    clock.flush();
    // The session was still connected when the frame ended, so with a living controller this
    // commit would have shown its toast.
    EXPECT_TRUE(successToasts().empty());
}

TEST_F(HubStartTest, TogglesAndStoresTheExitIpVisibility) {
    openHub();
    ASSERT_TRUE(hub->isNetworkIpVisible());
    hub->toggleNetworkIpVisibility();
    EXPECT_FALSE(hub->isNetworkIpVisible());
    // The flag changes at once, but the setting is stored later, so the loop has to run before the
    // storage shows it.
    EXPECT_TRUE(runUntil([&] { return !services.storage->settings().networkIpVisible(); }));
    hub->setSideMenuOpen(true);
    // Leaving the hub closes what lies over it, so the open side menu must be shut afterwards.
    closeHubOverlaysBeforeReturn(hub.get());
    EXPECT_FALSE(hub->isSideMenuOpen());
}

// Builds the controller through the app's own factory and router instead of openHub, over the real
// network controller and not the counting one.
TEST_F(HubStartTest, TheHubRouteRegistersTheControllerItsFactoryBuilds) {
    // Declared before the router that uses it, so it is destroyed after it.
    AppNavigator navigator;
    AppRouter router{navigator,
                     {{QString::fromUtf8(kStartLogicRegistration),
                       makeStartLogicFactory({.network = controller,
                                              .storage = *services.storage,
                                              .accessModeScope = accessModeScope,
                                              .publicAddressHosts = publicAddress.hosts(),
                                              .httpLog = httpLog,
                                              .connectivity = nullptr,
                                              .toasts = toasts,
                                              .texts = texts,
                                              .clock = clock})}},
                     [] { return 800.0; }};
    // The lookup below comes after the push, since entering the route is what registers the
    // controller.
    router.push(QStringLiteral("/homePage"));
    // The cast gives null both when nothing is registered under the name and when the object is of
    // another type, so the assertion covers both before the pointer is used.
    auto* registered = qobject_cast<StartLogic*>(router.find(QString::fromUtf8(kStartLogicRegistration)));
    ASSERT_TRUE(registered);
    // The test initialises the controller itself, as openHub does for the other tests, and so
    // shows that the one found is usable.
    registered->initializeState(PageStatus::inputCode);
    EXPECT_EQ(registered->pageStatus(), PageStatus::inputCode);
}

}  // namespace
}  // namespace test
