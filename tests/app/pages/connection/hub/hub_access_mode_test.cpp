// The access mode of the hub's current network over the real session and stores:
// the choice stored for the next connection, refused while connected without a
// network, ignored while another applies, and applied in place through the
// session's access-mode switch while the connected page and status stay.
#include "tests/app/pages/connection/hub/hub_start_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

namespace test {
namespace {

using namespace std::chrono_literals;
using P = PageStatus;
using V = VpnConnectStatus;

// The prefix is the kind of toast as the fixture records it, so comparing with these strings
// checks the kind and the text together.
constexpr char kNextConnection[] = "success:This setting will take effect the next time you connect.";
constexpr char kNoNetwork[] = "warning:No network connection. Please check your network settings.";

class HubAccessModeTest : public HubStartTest {
protected:
    // A derived destructor runs before those of its base and the base's members, so the plugin is
    // told to forget unanswered calls while the rest of the fixture still exists.
    ~HubAccessModeTest() override { plugin.forgetUnanswered(); }

    void openJoined() {
        addNetwork("net-A");
        joinNetworks({"net-A"}, "net-A");
        // A joined network is enough for the connected page, even with the VPN down. Page and VPN
        // status are separate, and the tests here depend on that difference.
        openHub();
        ASSERT_EQ(hub->pageStatus(), P::connected);
        ASSERT_EQ(hub->vpnStatus(), V::disconnected);
    }
    void openConnected() {
        addNetwork("net-A");
        joinNetworks({"net-A"}, "net-A");
        connectSession("net-A");
        openHub();
        ASSERT_EQ(hub->vpnStatus(), V::connected);
    }
    // Empty means that nothing was ever saved for net-A, which is not the same as a saved
    // fullAccess. The hub shows fullAccess in both cases.
    std::optional<std::string> stored() const { return services.storage->network().accessModeFor("net-A"); }
    // Runs the update to its end, past its 32 ms wait.
    void apply(AccessMode mode) {
        const base::Future<void> updating = hub->updateAccessMode(mode);
        ASSERT_TRUE(drain([&] { return updating.isCompleted(); }));
        updating.result();
    }
};

TEST_F(HubAccessModeTest, TheModeAlreadyShownChangesNothing) {
    openJoined();
    const base::Future<void> updating = hub->updateAccessMode(AccessMode::fullAccess);

    // The future is complete without any movement of the clock, so the call returns before the
    // update's wait. The default is not written to the store either.
    EXPECT_TRUE(updating.isCompleted());
    EXPECT_FALSE(hub->isUpdatingAccessMode());
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_TRUE(shownToasts().empty());
}

TEST_F(HubAccessModeTest, WhileDisconnectedTheModeIsStoredForTheNextConnection) {
    openJoined();
    apply(AccessMode::internetOnly);

    EXPECT_EQ(hub->accessMode(), AccessMode::internetOnly);
    EXPECT_EQ(stored(), "internetOnly");
    // The store keeps the mode by name, while the proxy mode is derived from it on reading. Both
    // are checked, because a name that the lookup did not know could be stored and still not take
    // effect.
    EXPECT_EQ(AccessModeUtil::currentProxyModeFor(services.storage->network(), "net-A"), "002");
    EXPECT_EQ(shownToasts(), std::vector<std::string>{kNextConnection});
    EXPECT_FALSE(hub->isUpdatingAccessMode());
    // With no connection running there is nothing to switch in place, so the session must not be
    // asked to reload.
    EXPECT_TRUE(network.reloadedModes.empty());
}

TEST_F(HubAccessModeTest, WhileConnectedWithoutANetworkItWarnsAndStoresNothing) {
    // Connectivity is followed before the hub opens, so that the later physical.update(false) can
    // reach it while the session stays connected.
    followConnectivity();
    openConnected();
    physical.update(false);

    const base::Future<void> updating = hub->updateAccessMode(AccessMode::internetOnly);

    EXPECT_TRUE(updating.isCompleted());
    EXPECT_EQ(shownToasts(), std::vector<std::string>{kNoNetwork});
    EXPECT_EQ(hub->accessMode(), AccessMode::fullAccess);
    EXPECT_FALSE(hub->isUpdatingAccessMode());
    // A second is far longer than the update's 32 ms wait, so a write that was merely delayed
    // would show up here.
    clock.advance(1s);
    EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(HubAccessModeTest, ASecondChoiceWhileOneAppliesIsIgnored) {
    openJoined();
    const base::Future<void> first = hub->updateAccessMode(AccessMode::internetOnly);
    // The first update is still in its wait, which is the window in which the second choice has to
    // be ignored.
    ASSERT_TRUE(hub->isUpdatingAccessMode());
    EXPECT_EQ(hub->accessModeUpdatingTarget(), AccessMode::internetOnly);

    const base::Future<void> second = hub->updateAccessMode(AccessMode::internetOnly);
    EXPECT_TRUE(second.isCompleted());
    ASSERT_TRUE(drain([&] { return first.isCompleted(); }));

    // A single toast shows that the second call ended without applying anything.
    EXPECT_EQ(shownToasts(), std::vector<std::string>{kNextConnection});
}

TEST_F(HubAccessModeTest, AnInPlaceReloadKeepsTheConnectedPageThroughTheSwitch) {
    openConnected();
    // The first address lookup is finished before the timer starts, so it cannot get mixed up with
    // the switch.
    ASSERT_TRUE(settleUntil([&] { return hub->deviceNetworkIp() == "203.0.113.7"; }));
    hub->startConnectedStaTimer();
    // An empty promise holds the reload open, and the update stays pending until the test
    // completes it.
    network.reloadAnswer.emplace();
    const base::Future<void> updating = hub->updateAccessMode(AccessMode::internetOnly);
    ASSERT_TRUE(drain([&] { return network.reloadedModes.size() == 1; }));
    // Clears the polls made so far, so the counts below cover only the time from the switch on.
    effects.events.clear();

    // The session reconnects with the new mode.
    const int attempt = coordinator.state().attemptId() + 1;
    // These are the steps of a full reconnect, with the transport reported as down. Because their
    // source is the access-mode switch, the hub must go on showing the connected page and status
    // through each of them.
    for (NetworkSessionPhase phase : {NetworkSessionPhase::disconnectingPrevious, NetworkSessionPhase::fetchingConfig,
                                      NetworkSessionPhase::startingAwg}) {
        publish({.attemptId = attempt, .phase = phase, .source = NetworkConnectSource::accessModeSwitch,
                 .transportConnected = false});
        EXPECT_EQ(hub->pageStatus(), P::connected);
        EXPECT_EQ(hub->vpnStatus(), V::connected);
    }
    // Two whole intervals pass without a poll, so polling rests while the connection is being
    // replaced.
    clock.advance(HubStartController::kConnectedPollInterval * 2);
    EXPECT_EQ(effects.count("poll"), 0);
    EXPECT_TRUE(network.reloadedModes == std::vector<AccessMode>{AccessMode::internetOnly});

    // The session reports the new connection first and the reload answers afterwards. The update
    // ends only with that answer.
    publish({.phase = NetworkSessionPhase::connected, .transportConnected = true});
    network.reloadAnswer->complete(true);
    ASSERT_TRUE(drain([&] { return updating.isCompleted(); }));

    EXPECT_EQ(hub->pageStatus(), P::connected);
    EXPECT_EQ(hub->vpnStatus(), V::connected);
    EXPECT_EQ(hub->accessMode(), AccessMode::internetOnly);
    EXPECT_EQ(stored(), "internetOnly");
    EXPECT_FALSE(hub->isUpdatingAccessMode());
    // The hold must end with the switch, or a later ordinary reconnect would be hidden behind the
    // connected page too.
    EXPECT_FALSE(hub->_holdReconnectOnConnectedPage);
    // The mode already applies, so the toast about the next connection would be wrong here.
    EXPECT_TRUE(shownToasts().empty());
    clock.advance(HubStartController::kConnectedPollInterval);
    // Exactly one poll after one interval: the timer is running again, and only once.
    EXPECT_EQ(effects.count("poll"), 1);
}

TEST_F(HubAccessModeTest, ARefusedReloadKeepsTheMode) {
    openConnected();
    network.reloadAnswer.emplace();
    const base::Future<void> updating = hub->updateAccessMode(AccessMode::internetOnly);
    ASSERT_TRUE(drain([&] { return network.reloadedModes.size() == 1; }));

    // The mode is stored and shown only after the session accepts the reload, so a refusal leaves
    // nothing to undo.
    network.reloadAnswer->complete(false);
    ASSERT_TRUE(drain([&] { return updating.isCompleted(); }));

    EXPECT_EQ(hub->accessMode(), AccessMode::fullAccess);
    EXPECT_EQ(stored(), std::nullopt);
    EXPECT_FALSE(hub->isUpdatingAccessMode());
    EXPECT_TRUE(shownToasts().empty());
}

TEST_F(HubAccessModeTest, TheShownModeFollowsTheSessionsNetwork) {
    // Modes are saved per network. This one belongs to net-B, so the hub still shows fullAccess
    // when it opens on net-A.
    await(AccessModeUtil::save(services.storage->network(), accessModeScope, AccessMode::internetOnly, "net-B"));
    openConnected();
    ASSERT_EQ(hub->accessMode(), AccessMode::fullAccess);

    // Only the active network changes in the session, and that alone must make the hub read the
    // mode again.
    publish({.activeNetworkId = std::string("net-B")});
    EXPECT_EQ(hub->accessMode(), AccessMode::internetOnly);
}

}  // namespace
}  // namespace test
