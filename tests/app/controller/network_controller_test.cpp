// The screens' network controller over the real provider and session
// coordinator (the runtime on the tunnel plug-in stand-in, the services on the
// control-plane stand-in): what it reads while a switch runs, the names it
// falls back to, the results it maps, and the notifications it relays.
#include "app/controller/network_controller.h"
#include "tests/app/network/session/network_session_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>

namespace test {
namespace {

// Puts a controller over the provider and coordinator of the inherited fixture and counts the
// notifications its listener receives. Tests drive those two sources directly and read the outcome
// through the controller.
class NetworkControllerTest : public NetworkSessionCoordinatorTest {
protected:
    NetworkControllerTest() {
        services.holdGuestToken();
        // Runs after the member initialisers, so the count starts at 0 and the id kept here is the
        // one a test can later remove.
        observer = controller.addListener([this] { ++notified; });
    }
    NetworkProvider& provider() { return services.app.networkProvider; }
    // The session switching from net-A to net-B, in `phase`.
    void switchingIn(NetworkSessionPhase phase) {
        // Emits the state directly instead of running a switch, so a phase can be held still while
        // the controller is read. The active network stays net-A and the pending one net-B in
        // every phase, which leaves the phase as the only difference between rows.
        coordinator._emit(coordinator.state().copyWith({.phase = phase,
                                                        .activeNetworkId = "net-A",
                                                        .pendingNetworkId = "net-B",
                                                        .source = NetworkConnectSource::networkSwitch}));
    }
    static NetworkConnectInfoM named(const std::string& id, const std::string& name) {
        NetworkConnectInfoM info = network(id);
        info.networkName = name;
        return info;
    }

    // Built from the fixture's provider and coordinator, which belong to the base class and
    // therefore outlive it.
    NetworkController controller{services.app.networkProvider, coordinator};
    int notified = 0;
    NetworkController::ListenerId observer = 0;
};

struct SwitchPhase {
    const char* name;
    NetworkSessionPhase phase;
    // The network the controller should show as selected: the pending net-B while the switch is
    // running, the active net-A once it has ended either way.
    const char* selected;
};

class NetworkControllerDuringASwitch : public NetworkControllerTest,
                                       public testing::WithParamInterface<SwitchPhase> {};

// A pending id alone is not enough to select the target, since it is also set in the connected and
// failed rows. The active id must stay net-A throughout, even while net-B is shown as selected.
TEST_P(NetworkControllerDuringASwitch, NamesTheTargetOnlyWhileTheSwitchRuns) {
    joinNetworks({"net-A", "net-B"}, "net-A");
    switchingIn(GetParam().phase);
    EXPECT_EQ(controller.selectedNetworkId(), GetParam().selected);
    // Name and id have to come from the same network: with net-B selected the name must be "Name
    // of net-B", although net-A is still active.
    EXPECT_EQ(controller.selectedNetworkName(), std::string("Name of ") + GetParam().selected);
    EXPECT_EQ(controller.activeNetworkId(), "net-A");
}

// Three phases of a running switch expect net-B; the two that end it, connected and failed, expect
// net-A.
INSTANTIATE_TEST_SUITE_P(Table, NetworkControllerDuringASwitch,
                         testing::Values(SwitchPhase{"FetchingConfig", NetworkSessionPhase::fetchingConfig, "net-B"},
                                         SwitchPhase{"DisconnectingPrevious",
                                                     NetworkSessionPhase::disconnectingPrevious, "net-B"},
                                         SwitchPhase{"StartingAwg", NetworkSessionPhase::startingAwg, "net-B"},
                                         SwitchPhase{"Connected", NetworkSessionPhase::connected, "net-A"},
                                         SwitchPhase{"Failed", NetworkSessionPhase::failed, "net-A"}),
                         [](const testing::TestParamInfo<SwitchPhase>& info) { return std::string(info.param.name); });

TEST_F(NetworkControllerTest, ABlankJoinedNameFallsBackToTheCurrentNetworksName) {
    // The active network is saved with a name of blanks only, which counts as no name. Lab B is a
    // usable name but belongs to a network that is not selected.
    await(sessionStore().saveLocalNetworks({named("net-A", "  "), named("net-B", "Lab B")}));
    await(sessionStore().saveActiveNetworkId("net-A"));
    // Runs after the two saves, so the provider can pick up the joined networks and the active id
    // from the session store.
    provider().init();
    // The fallback applies because this connect info is for net-A, the selected network. Its name
    // is trimmed, from " Lab A " to "Lab A".
    await(provider().applyConnectInfo(named("net-A", " Lab A "), false));
    EXPECT_EQ(controller.selectedNetworkName(), "Lab A");

    // The current connect info belongs to another network: no name at all.
    await(provider().applyConnectInfo(named("net-B", "Lab B"), false));
    // Showing "Lab B" here would label net-A with another network's name, so an empty result is
    // preferred. The model follows the same rule.
    EXPECT_EQ(controller.selectedNetworkName(), std::nullopt);
    EXPECT_EQ(controller.selectedDeviceModel(), std::nullopt);
}

// The joined entry supplies the model until connect info for the same network arrives; from then
// on the connect info wins, so VX1 gives way to VX2.
TEST_F(NetworkControllerTest, TheDeviceModelPrefersTheCurrentConnectInfo) {
    NetworkConnectInfoM joined = network("net-A");
    joined.model = "VX1";
    await(sessionStore().saveLocalNetworks({joined}));
    await(sessionStore().saveActiveNetworkId("net-A"));
    provider().init();
    EXPECT_EQ(controller.selectedDeviceModel(), "VX1");
    NetworkConnectInfoM current = network("net-A");
    current.model = "VX2";
    await(provider().applyConnectInfo(current, false));
    EXPECT_EQ(controller.selectedDeviceModel(), "VX2");
    // Both records describe net-A, so they count as one joined network, not two.
    EXPECT_EQ(controller.joinedNetworkCount(), 1);
    EXPECT_TRUE(controller.hasSavedNetworks());
}

TEST_F(NetworkControllerTest, AFailedSavedNetworkConnectIsFalse) {
    // The control plane does not know the network.
    EXPECT_FALSE(settle(controller.connectSavedNetwork("net-404")));
    EXPECT_NE(controller.sessionState().phase(), NetworkSessionPhase::connected);
}

TEST_F(NetworkControllerTest, EachNotificationReachesAnObserverOnce) {
    // Watches the Qt signal next to the listener added by the fixture, so both routes out of the
    // controller are held to the same count.
    QSignalSpy changed(&controller, &NetworkController::changed);
    provider().applyJoinedMembership();
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(changed.count(), 1);

    // A session change shows its status through the provider too: one notification from each.
    coordinator._emit(coordinator.state().copyWith({.networkReady = true}));
    // One emit adds two, taking the count from 1 to 3. A third notification would mean that the
    // controller relays one of its sources twice.
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(changed.count(), 3);

    // The provider still notifies after this, but the removed listener must not hear it and its
    // count stays at 3.
    controller.removeListener(observer);
    provider().applyJoinedMembership();
    EXPECT_EQ(notified, 3);
}

// The provider and the coordinator outlive the inner controller. A registration left behind in
// either would call into a destroyed object.
TEST_F(NetworkControllerTest, StopsListeningWhenItGoes) {
    // Lives outside the inner scope so that it can still be read after the controller is gone.
    int heard = 0;
    {
        NetworkController shortLived(provider(), coordinator);
        shortLived.addListener([&heard] { ++heard; });
        provider().applyJoinedMembership();
        EXPECT_EQ(heard, 1);
    }
    // Triggers both sources, since the controller listens to each of them separately.
    provider().applyJoinedMembership();
    coordinator._emit(coordinator.state().copyWith({.networkReady = true}));
    EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace test
