/*
 * Drives the facade through a start, a cancelled start, a stop from outside and a disconnect, and
 * checks the state it exposes and the events it streams. The fixture builds the facade over the
 * harness's util and records its events. Work finishes on later turns, so a test reads the
 * immediate effect of a call first, then flushes the clock or runs the loop before it looks at the
 * future or the stage.
 */
#include "app/awg/awg_runtime_facade.h"

#include "tests/app/awg/wireguard_util_harness.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

namespace test {
namespace {

class AwgRuntimeFacadeTest : public WireGuardUtilHarness {
protected:
    AwgRuntimeFacade facade{util};
    // Declared before the subscription whose callback appends to it, so the list is destroyed
    // after that subscription.
    std::vector<AwgEvent> events;
    base::StreamSubscription listening = facade.events().listen([this](const AwgEvent& e) { events.push_back(e); });
};

TEST_F(AwgRuntimeFacadeTest, StartsFromTheInitialStateAndEachIntentChangeRaisesThePathRevision) {
    EXPECT_EQ(facade.state(), AwgRuntimeState{});
    EXPECT_EQ(facade.state().configuredPathRevision, 0);
    EXPECT_FALSE(facade.state().vpnStage);

    auto started = facade.startVpn(cloudConfig(), std::nullopt);
    EXPECT_TRUE(facade.state().userIntentUp);
    EXPECT_EQ(facade.state().p2pConnected, false);
    EXPECT_EQ(facade.state().vpnConnectivityReady, false);
    // The intent is withdrawn before the clock is flushed, so the start is still pending and its
    // future fails instead of completing.
    facade.setUserIntent(false);
    clock.flush();
    EXPECT_EQ(failureOf(started), "VPN operation vpn-session-cancelled is no longer authoritative.");
    // One step for the start and one for the withdrawal, counted from 0.
    EXPECT_EQ(facade.state().configuredPathRevision, 2);
    EXPECT_FALSE(facade.state().userIntentUp);
}

TEST_F(AwgRuntimeFacadeTest, AStopFromOutsideReachesTheStateAndTheStreamOnALaterTurn) {
    auto started = facade.startVpn(cloudConfig(), std::nullopt);
    clock.flush();
    ASSERT_NO_THROW(started.result());
    // Drops what the start emitted, so front() below is the first event of the outside stop.
    events.clear();

    plugin.pushStage("user_disconnected");
    ASSERT_TRUE(runUntil([&] { return facade.state().vpnStage == VpnStage::userDisconnected; }));
    EXPECT_FALSE(facade.state().userIntentUp);
    EXPECT_FALSE(util.userIntentUp());
    clock.flush();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), AwgEvent(AwgVpnStageChanged{VpnStage::userDisconnected}));
}

TEST_F(AwgRuntimeFacadeTest, ADisconnectClearsTheStageOnlyOnceTheCoreHasStopped) {
    auto started = facade.startVpn(cloudConfig(), std::nullopt);
    clock.flush();
    ASSERT_NO_THROW(started.result());
    ASSERT_TRUE(runUntil([&] { return facade.state().vpnStage == VpnStage::connected; }));

    auto stopped = facade.disconnect(false);
    EXPECT_FALSE(facade.state().userIntentUp);
    EXPECT_EQ(facade.state().vpnStage, VpnStage::connected);  // the lock is entered on a later turn
    clock.flush();
    EXPECT_NO_THROW(stopped.result());
    EXPECT_FALSE(facade.state().vpnStage);
    EXPECT_FALSE(facade.state().p2pConnected);
}

}  // namespace
}  // namespace test
