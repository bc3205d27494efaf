// The hub's network actions over the real session, the control-plane stand-in and
// the tunnel plug-in stand-in: the power button's connect and disconnect, switching
// and removing networks, cleaning up a removed one, the business-status check with
// its alerts, the suspended acknowledgement and the plan's purchase page.
#include "tests/app/pages/connection/hub/hub_start_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace test {
namespace {

using namespace std::chrono_literals;
using ScriptedReplyOf = standin::ScriptedReply;
using P = PageStatus;
using V = VpnConnectStatus;

constexpr char kSimpleInfoPath[] = "/inc/m-lumvale/p/network/v1/simpleInfo";

class HubActionsTest : public HubStartTest {
protected:
    ~HubActionsTest() override { plugin.forgetUnanswered(); }

    // Recording is opt-in: a test that counts alerts has to call this after opening the hub and
    // before the action that raises them.
    void recordAlerts() {
        hub->onVpnStatusAlert = [this](VpnConnectStatus status) { alerts.push_back(status); };
    }
    int alertsOf(VpnConnectStatus status) const { return static_cast<int>(std::ranges::count(alerts, status)); }
    int toastsOf(const std::string& event) const { return static_cast<int>(std::ranges::count(toasts.events, event)); }

    std::vector<VpnConnectStatus> alerts;
};

// ---- Connect ----

TEST_F(HubActionsTest, TwoTapsOnThePowerButtonRunOneConnect) {
    openJoined();
    const base::Future<void> first = hub->startConnection();
    const base::Future<void> second = hub->startConnection();
    // Checked before the loop runs: the status changes inside the call, not when the tunnel
    // answers.
    EXPECT_EQ(hub->vpnStatus(), V::connecting);
    ASSERT_TRUE(settleWithFrames([&] { return first.isCompleted() && second.isCompleted(); }));

    // Both futures complete, yet the session saw one connect, so the second tap did not start its
    // own.
    EXPECT_EQ(network.savedConnects, std::vector<std::string>{"net-A"});
    EXPECT_EQ(hub->pageStatus(), P::connected);
    EXPECT_EQ(hub->vpnStatus(), V::connected);
    EXPECT_EQ(successToasts(), std::vector<std::string>{"success:connection_connectedToast"});
    EXPECT_FALSE(hub->_connectRingPending);
}

TEST_F(HubActionsTest, ADisconnectDuringAManualConnectWins) {
    openJoined();
    // The unanswered start keeps the connect in flight for as long as the test needs.
    plugin.scriptReply("start", ScriptedReplyOf::noReply());
    const base::Future<void> connecting = hub->startConnection();
    // Waiting for the start call makes the disconnect arrive during the tunnel start rather than
    // before it.
    ASSERT_TRUE(settleWithFrames([&] { return callsOf("start") == 1; }));

    const base::Future<void> disconnecting = hub->disconnectVPNAction();
    EXPECT_EQ(hub->vpnStatus(), V::disconnecting);
    ASSERT_TRUE(drain([&] { return disconnecting.isCompleted() && connecting.isCompleted(); }));
    // The notice to the cloud can outlast both futures, so it is awaited separately.
    ASSERT_TRUE(drain([&] { return !coordinator._cloudDisconnectNotice.running(); }));

    EXPECT_EQ(hub->pageStatus(), P::connected);
    EXPECT_EQ(hub->vpnStatus(), V::disconnected);
    // The connect was ended by the user's own disconnect, so it must not be reported as a failure.
    EXPECT_EQ(toastsOf("failure:connection_connectFailed"), 0);
    EXPECT_FALSE(hub->_connectRingPending);
    EXPECT_FALSE(hub->_holdReconnectOnConnectedPage);
}

TEST_F(HubActionsTest, ThePowerButtonConnectsTheNetworkOfAnAccessCodeWhoseTunnelFailed) {
    const std::string code = addNetwork("net-A");
    openHub(P::inputCode);
    // The code is accepted but the tunnel refuses to start, which leaves the hub on the connected
    // page with a disconnected status.
    plugin.scriptReply("start", ScriptedReplyOf::platformError("vpn_config_invalid", "refused"));
    const base::Future<void> submitted = hub->chatCode(QString::fromStdString(code));
    ASSERT_TRUE(drain([&] { return submitted.isCompleted() && !coordinator._cloudDisconnectNotice.running(); }));
    ASSERT_EQ(hub->pageStatus(), P::connected);
    ASSERT_EQ(hub->vpnStatus(), V::disconnected);

    const base::Future<void> connecting = hub->startConnection();
    ASSERT_TRUE(settleWithFrames([&] { return connecting.isCompleted(); }));
    // The retry goes through the saved-network connect, so the code need not be entered again.
    EXPECT_EQ(network.savedConnects, std::vector<std::string>{"net-A"});
    EXPECT_EQ(hub->vpnStatus(), V::connected);
}

TEST_F(HubActionsTest, AFailingManualConnectWhileTheSessionReconnectsKeepsConnecting) {
    openJoined();
    // Makes the manual connect report failure, while the snapshot published below shows the
    // session still at work on net-A.
    network.savedConnectAnswer = false;
    const base::Future<void> connecting = hub->startConnection();
    // The session goes on reconnecting the network.
    publish({.phase = NetworkSessionPhase::fetchingConfig,
             .activeNetworkId = "net-A",
             .pendingNetworkId = "net-A",
             .source = NetworkConnectSource::savedNetwork});
    ASSERT_TRUE(settleWithFrames([&] { return connecting.isCompleted(); }));

    EXPECT_EQ(hub->pageStatus(), P::connected);
    // The hub follows the session's phase instead of the failed result. Showing disconnected or a
    // failure toast here would contradict the reconnect that is still running.
    EXPECT_EQ(hub->vpnStatus(), V::connecting);
    EXPECT_TRUE(hub->_holdReconnectOnConnectedPage);
    EXPECT_TRUE(toasts.events.empty());
}

TEST_F(HubActionsTest, WithoutANetworkThePowerButtonShowsDisconnected) {
    // No network is added first, so the tap has nothing to connect and must end without reaching
    // the session.
    openHub(P::connected);
    const base::Future<void> connecting = hub->startConnection();
    ASSERT_TRUE(settleUntil([&] { return connecting.isCompleted(); }));
    EXPECT_EQ(hub->vpnStatus(), V::disconnected);
    EXPECT_TRUE(network.savedConnects.empty());
}

// ---- Switch ----

TEST_F(HubActionsTest, SwitchingToTheConnectedReadyNetworkAsksNothing) {
    openConnected();
    publish({.networkReady = true});
    // Opening the connected page may already have sent connect requests, so the test compares with
    // this count instead of zero.
    const int connects = services.requestCount(kConnectPath);
    const base::Future<bool> switched = hub->switchNetwork("net-A");
    // The loop has not run since the call: the shortcut returns a finished future, and reading its
    // result needs that.
    ASSERT_TRUE(switched.isCompleted());
    EXPECT_TRUE(switched.result());
    EXPECT_EQ(services.requestCount(kConnectPath), connects);
    EXPECT_EQ(network.count("switchToNetwork"), 0);
}

TEST_F(HubActionsTest, ASwitchWhoseResultComesAfterANewerAttemptChangesNothing) {
    openConnected();
    addNetwork("net-B");
    // Opening already started a tunnel, so the switch's own start is recognised by the count
    // rising above this one.
    const int starts = callsOf("start");
    plugin.scriptReply("start", ScriptedReplyOf::noReply());
    const base::Future<bool> switching = hub->switchNetwork("net-B");
    EXPECT_EQ(hub->vpnStatus(), V::connecting);
    ASSERT_TRUE(drain([&] { return callsOf("start") > starts; }));

    // Another attempt begins while the switch still waits for its tunnel.
    coordinator._beginAttempt("test_newer", NetworkSessionPhase::fetchingConfig, NetworkConnectSource::savedNetwork,
                              "net-A");
    // Releases the unanswered start so that the older switch can finish, now that a newer attempt
    // has replaced it.
    plugin.forgetUnanswered();
    ASSERT_TRUE(drain([&] { return switching.isCompleted(); }));
    // The outdated switch returns false without a toast, because the newer attempt now decides
    // what the user sees.
    EXPECT_FALSE(switching.result());
    EXPECT_EQ(toastsOf("failure:connection_changeConnectionFailed"), 0);
}

TEST_F(HubActionsTest, AFailedSwitchShowsDisconnectedAndTellsTheUser) {
    openConnected();
    // This network was never added, so the switch fails by itself, with no scripted refusal.
    const base::Future<bool> switching = hub->switchNetwork("net-unknown");
    ASSERT_TRUE(drain([&] { return switching.isCompleted(); }));
    EXPECT_FALSE(switching.result());
    EXPECT_EQ(hub->pageStatus(), P::connected);
    EXPECT_EQ(hub->vpnStatus(), V::disconnected);
    EXPECT_EQ(toastsOf("failure:connection_changeConnectionFailed"), 1);
}

// ---- Remove and clean up ----

TEST_F(HubActionsTest, AcknowledgingARemovalCleansUpLocallyOnTheCodePage) {
    openConnected();
    // Sets the removed status directly, so the test covers the acknowledgement and not how a
    // removal is detected.
    hub->setUiState({.vpnStatus = V::removedFromNetwork});
    std::vector<bool> runningWhileCleaning;
    QObject::connect(hub.get(), &HubStartController::isNetworkOperationRunningChanged,
                     [&] { runningWhileCleaning.push_back(hub->isNetworkOperationRunning()); });

    const base::Future<void> clearing = hub->clearConfig(std::nullopt, /*localOnly=*/true);
    // The code page shows at once, before the clean-up has finished.
    EXPECT_EQ(hub->pageStatus(), P::inputCode);
    ASSERT_TRUE(drain([&] { return clearing.isCompleted(); }));
    // The flag rises once and falls once; a further change would add an entry and fail the
    // comparison.
    EXPECT_EQ(runningWhileCleaning, (std::vector<bool>{true, false}));
    EXPECT_EQ(network.count("clearCurrentNetworkLocalOnly"), 1);
    EXPECT_EQ(hub->pageStatus(), P::inputCode);
    EXPECT_EQ(hub->vpnStatus(), V::disconnected);
    EXPECT_TRUE(toasts.events.empty());
}

// ---- Business status and alerts ----

TEST_F(HubActionsTest, AStoppedNetworkAlertsOncePerAttemptAndANormalAnswerEndsTheSuspension) {
    openConnected();
    recordAlerts();
    // A failed ASSERT leaves only this lambda, so the test body goes on to its later checks.
    const auto ask = [&] {
        const base::Future<void> asked = hub->getVPNDisconnectedInfo();
        ASSERT_TRUE(settleUntil([&] { return asked.isCompleted(); }));
    };
    services.standin.script(kSimpleInfoPath, ScriptedReply{.info = {{"networkId", "net-A"}, {"networkStatus", 2}}});
    ask();
    ask();
    EXPECT_EQ(hub->vpnStatus(), V::serverDown);
    // Two identical answers within one attempt give a single alert.
    EXPECT_EQ(alertsOf(V::serverDown), 1);

    EXPECT_TRUE(hub->acknowledgeSuspendedStatus(V::serverDown));
    EXPECT_TRUE(hub->isSuspendedReconnectBlocked());
    services.standin.unscript(kSimpleInfoPath);
    ask();
    EXPECT_EQ(hub->vpnStatus(), V::connected);
    EXPECT_FALSE(hub->isSuspendedReconnectBlocked());

    // The filter was emptied: the same attempt alerts again.
    services.standin.script(kSimpleInfoPath, ScriptedReply{.info = {{"networkId", "net-A"}, {"networkStatus", 2}}});
    ask();
    EXPECT_EQ(alertsOf(V::serverDown), 2);
}

TEST_F(HubActionsTest, OnlyTheShownSuspendedStatusCanBeAcknowledged) {
    openConnected();
    // An acknowledgement counts only if the status is a suspended one and is also the one shown:
    // connected fails the first condition, and serverDown fails the second while outOfData shows.
    EXPECT_FALSE(hub->acknowledgeSuspendedStatus(V::connected));
    hub->setUiState({.vpnStatus = V::outOfData});
    EXPECT_FALSE(hub->acknowledgeSuspendedStatus(V::serverDown));
    EXPECT_TRUE(hub->acknowledgeSuspendedStatus(V::outOfData));
    // Leaving the suspended status lifts the reconnect block without another acknowledgement.
    hub->setUiState({.vpnStatus = V::disconnected});
    EXPECT_FALSE(hub->isSuspendedReconnectBlocked());
}

TEST_F(HubActionsTest, ThePurchasePageOfThePlanIsKept) {
    openConnected();
    const base::Future<void> asked = hub->getPayURLReq();
    ASSERT_TRUE(settleUntil([&] { return asked.isCompleted(); }));
    // The address names the connected network, which shows that the request was made for net-A.
    EXPECT_EQ(hub->payUrl(), QStringLiteral("https://localhost/pay?networkId=net-A"));
}

// ---- Failure toasts ----

enum class Failing { offline, cloudRefused, removeRefused, changeRefused };

struct ToastCase {
    const char* name;
    Failing failing;
    std::string toast;
};

// Inherits the action fixture for its helpers and adds the table parameter.
class HubActionToasts : public HubActionsTest, public testing::WithParamInterface<ToastCase> {};

TEST_P(HubActionToasts, TellTheUserByKey) {
    openJoined();
    base::Future<void> acting;
    switch (GetParam().failing) {
        case Failing::offline:
            services.connectivity.results = {ConnectivityResult::none};
            // The controller has to learn that the host is offline before the tap, so the refresh
            // is awaited first.
            await(controller.refreshConnectivity());
            acting = hub->startConnection();
            break;
        case Failing::cloudRefused:
            services.standin.script(kConnectPath, ScriptedReply{.code = 50000001, .msg = "busy"});
            acting = hub->startConnection();
            break;
        case Failing::removeRefused:
            services.standin.script(kRemovePath, ScriptedReply{.code = 50000001, .msg = "busy"});
            // Wraps the bool future in a void one so that the cases share one variable. The hub is
            // a parameter and not a capture because the lambda object is gone after this
            // statement, while the coroutine may still be suspended.
            acting = [](HubStartController& h) -> base::Future<void> {
                const base::Future<bool> removed = h.removeSavedNetwork("net-A");
                co_await removed;
            }(*hub);
            break;
        case Failing::changeRefused:
            // The same refusal as in the previous case, but reached by leaving through
            // clearConfig, which reports it under a different key.
            services.standin.script(kRemovePath, ScriptedReply{.code = 50000001, .msg = "busy"});
            acting = hub->clearConfig(std::nullopt, /*localOnly=*/false);
            break;
    }
    ASSERT_TRUE(drain([&] { return acting.isCompleted(); }));
    // Comparing the whole list also rules out a second toast.
    EXPECT_EQ(toasts.events, std::vector<std::string>{GetParam().toast});
}

INSTANTIATE_TEST_SUITE_P(
    Table, HubActionToasts,
    testing::Values(ToastCase{"ConnectWhileOffline", Failing::offline, "warning:base_noNetworkBannerTip"},
                    ToastCase{"CloudRefusedTheConnect", Failing::cloudRefused, "failure:connection_connectFailed"},
                    ToastCase{"RemoveRefused", Failing::removeRefused, "failure:connection_leaveNetworkFailed"},
                    ToastCase{"LeaveRefused", Failing::changeRefused, "failure:connection_changeConnectionFailed"}),
    [](const testing::TestParamInfo<ToastCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
