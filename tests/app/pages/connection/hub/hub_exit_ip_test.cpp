// The hub's connected-page work over the real session and stores, the exit-IP
// lookups over TLS to the public-address stand-in, on the fake clock: the start-up
// retries and the spinner, dropping a late answer for another network, the host
// going offline and coming back, merged network changes, and the poll's gate.
#include "tests/app/pages/connection/hub/hub_start_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace test {
namespace {

using namespace std::chrono_literals;
using P = PageStatus;
using V = VpnConnectStatus;

constexpr char kRound[] = "StartLogic: exit ip startup retry round=";

class HubExitIpTest : public HubStartTest {
protected:
    ~HubExitIpTest() override { plugin.forgetUnanswered(); }

    // Every service answers without an address (status 204, which is not logged).
    void answerNothing() {
        UpdateServerReply empty;
        empty.status = 204;
        empty.body.clear();
        for (int i = 0; i < lumvale::standins::PublicAddressStandin::kEndpoints; ++i) publicAddress.answer(i, empty);
    }
    bool lookupsEnded() const {
        return std::ranges::all_of(hub->refreshes, [](const auto& r) { return r.isCompleted(); });
    }
    std::vector<std::string> rounds() const { return written(kRound); }
};

// ---- Start-up retries and the spinner ----

TEST_F(HubExitIpTest, StartUpRetriesGoOnForThirtySecondsAtMostOneSecondApart) {
    answerNothing();
    openConnected();
    const base::Duration opened = clock.elapsed();
    EXPECT_TRUE(hub->isDeviceNetworkIpLoading());

    // The spinner goes when the start-up lookups end: 30 s of fake time in 50 ms
    // steps, with rounds of real TLS lookups in between.
    ASSERT_TRUE(drain([&] { return !hub->isDeviceNetworkIpLoading(); }, 4 * kSafetyLimit));

    // The clock also moves while a pass waits for its answers, so that passes and
    // pauses share the 30 s: at most one round a second, numbered from 1.
    EXPECT_GE(clock.elapsed() - opened, 30s);
    EXPECT_LT(clock.elapsed() - opened, 31s);
    const std::vector<std::string> logged = rounds();
    ASSERT_GE(logged.size(), 2u);
    ASSERT_LE(logged.size(), 30u);
    for (std::size_t i = 0; i < logged.size(); ++i) {
        EXPECT_TRUE(logged[i].ends_with(std::string(kRound) + std::to_string(i + 1))) << logged[i];
    }
    EXPECT_GE(publicAddress.requestCount(), static_cast<int>(logged.size()) * 6);
    EXPECT_FALSE(hub->isDeviceNetworkIpLoading());
    EXPECT_TRUE(hub->deviceNetworkIp().isEmpty());
}

TEST_F(HubExitIpTest, TheFirstAddressEndsTheStartUpRetries) {
    answerNothing();
    openConnected();
    ASSERT_TRUE(drain([&] { return rounds().size() >= 3; }));

    publicAddress.answerText(1, "203.0.113.7");
    ASSERT_TRUE(drain([&] { return lookupsEnded(); }));

    EXPECT_EQ(hub->deviceNetworkIp(), "203.0.113.7");
    EXPECT_FALSE(hub->isDeviceNetworkIpLoading());
    const std::size_t logged = rounds().size();
    clock.advance(5s);
    EXPECT_EQ(rounds().size(), logged);
}

TEST_F(HubExitIpTest, TheSpinnerShowsAtLeast300MsAndOnlyWhileNoAddressShows) {
    openConnected();
    ASSERT_TRUE(settleUntil([&] { return hub->deviceNetworkIp() == "203.0.113.7"; }));
    EXPECT_TRUE(hub->isDeviceNetworkIpLoading());
    clock.advance(299ms);
    EXPECT_TRUE(hub->isDeviceNetworkIpLoading());
    clock.advance(1ms);
    EXPECT_FALSE(hub->isDeviceNetworkIpLoading());

    // Later lookups replace the address silently.
    QSignalSpy spinner(hub.get(), &HubStartController::isDeviceNetworkIpLoadingChanged);
    publicAddress.answerText(0, "203.0.113.8");
    clock.advance(HubStartController::kConnectedPollInterval);
    ASSERT_TRUE(settleUntil([&] { return hub->deviceNetworkIp() == "203.0.113.8" && lookupsEnded(); }));
    EXPECT_EQ(spinner.count(), 0);
}

// ---- The network the address belongs to ----

TEST_F(HubExitIpTest, ALateAnswerForThePreviousNetworkIsDropped) {
    publicAddress.hold(0);
    openConnected();
    ASSERT_TRUE(runUntil([&] { return publicAddress.requestCount() >= 1; }));
    std::vector<QString> addresses;
    const QMetaObject::Connection shown = QObject::connect(
        hub.get(), &HubStartController::deviceNetworkIpChanged, [&] { addresses.push_back(hub->deviceNetworkIp()); });

    // The session moves to net-B; the first service now answers for it.
    publish({.activeNetworkId = std::string("net-B")});
    publicAddress.answerText(0, "198.51.100.20");
    publicAddress.release(0);
    ASSERT_TRUE(settleWithFrames([&] { return hub->deviceNetworkIp() == "198.51.100.20"; }));

    // net-A's answer, held until after the switch, never showed.
    EXPECT_EQ(std::ranges::count(addresses, QStringLiteral("203.0.113.7")), 0);
    QObject::disconnect(shown);
}

// ---- The host's connectivity ----

TEST_F(HubExitIpTest, GoingOfflineHidesTheSpinnerAtOnceAndStopsTheLookupSilently) {
    publicAddress.hold(0);
    followConnectivity();
    openConnected();
    ASSERT_TRUE(runUntil([&] { return publicAddress.requestCount() >= 1; }));
    ASSERT_TRUE(hub->isDeviceNetworkIpLoading());

    physical.update(false);

    EXPECT_FALSE(hub->isDeviceNetworkIpLoading());
    ASSERT_TRUE(settleUntil([&] { return lookupsEnded(); }));
    EXPECT_TRUE(hub->deviceNetworkIp().isEmpty());
    EXPECT_TRUE(written("fetchHubDeviceIp").empty());
}

TEST_F(HubExitIpTest, AnOfflineHostKeepsTheShownAddress) {
    followConnectivity();
    openConnected();
    ASSERT_TRUE(settleUntil([&] { return hub->deviceNetworkIp() == "203.0.113.7"; }));

    physical.update(false);
    clock.advance(HubStartController::kConnectedPollInterval);
    ASSERT_TRUE(settleUntil([&] { return lookupsEnded(); }));

    EXPECT_EQ(hub->deviceNetworkIp(), "203.0.113.7");
    EXPECT_FALSE(hub->isDeviceNetworkIpLoading());
}

TEST_F(HubExitIpTest, ComingBackOnlineRefetchesAndRetriesTheDirectPathOverTheRelay) {
    followConnectivity();
    openConnected();
    ASSERT_FALSE(hub->p2pConnected());
    ASSERT_TRUE(settleUntil([&] { return hub->deviceNetworkIp() == "203.0.113.7"; }));
    physical.update(false);
    const int asked = publicAddress.requestCount();
    effects.events.clear();

    publicAddress.answerText(0, "203.0.113.9");
    physical.update(true);
    ASSERT_TRUE(settleUntil([&] { return hub->deviceNetworkIp() == "203.0.113.9"; }));

    EXPECT_EQ(publicAddress.requestCount(), asked + 1);
    EXPECT_EQ(network.count("retryP2pForCurrentRelay"), 1);
    EXPECT_EQ(effects.count("refresh with spinner"), 1);
}

TEST_F(HubExitIpTest, ThreeNetworkChangesInOneTurnMakeOneRefresh) {
    openConnected();
    ASSERT_TRUE(drain([&] { return hub->deviceNetworkIp() == "203.0.113.7" && lookupsEnded(); }));
    effects.events.clear();

    hub->_handlePhysicalNetworkChange();
    hub->_handlePhysicalNetworkChange();
    hub->_handlePhysicalNetworkChange();
    EXPECT_TRUE(effects.events.empty());
    ASSERT_TRUE(settleUntil([&] { return !effects.events.empty() && lookupsEnded(); }));

    EXPECT_EQ(effects.events, std::vector<std::string>{"refresh with spinner"});
}

TEST_F(HubExitIpTest, ANetworkChangeWhileSuspendedResumesPollingInsteadOfFetching) {
    openConnected();
    ASSERT_TRUE(drain([&] { return hub->deviceNetworkIp() == "203.0.113.7" && lookupsEnded(); }));
    hub->setUiState({.vpnStatus = V::outOfData});
    const int asked = publicAddress.requestCount();
    effects.events.clear();

    hub->_handlePhysicalNetworkChange();
    ASSERT_TRUE(settleUntil([&] { return !effects.events.empty(); }));

    // The poll's business check may end the suspension and fetch then; the change itself fetches nothing.
    EXPECT_EQ(effects.events, std::vector<std::string>{"poll"});
    EXPECT_EQ(publicAddress.requestCount(), asked);
}

// ---- The poll's gate ----

struct Gate {
    const char* name;
    std::function<void(Hub&)> close;
    std::function<void(Hub&)> open;
    bool pollsOnOpening;
};

class HubPollGate : public HubExitIpTest, public testing::WithParamInterface<Gate> {};

TEST_P(HubPollGate, TicksEvery15SecondsOnlyWhileTheGateHolds) {
    openConnected();
    ASSERT_TRUE(drain([&] { return lookupsEnded(); }));
    clock.advance(HubStartController::kConnectedPollInterval);
    EXPECT_EQ(effects.count("poll"), 1);

    GetParam().close(*hub);
    clock.advance(HubStartController::kConnectedPollInterval * 3);
    EXPECT_EQ(effects.count("poll"), 1);

    GetParam().open(*hub);
    ASSERT_TRUE(settleUntil([&] { return reconcileDone(); }));
    const int afterOpening = GetParam().pollsOnOpening ? 2 : 1;
    EXPECT_EQ(effects.count("poll"), afterOpening);
    clock.advance(HubStartController::kConnectedPollInterval);
    EXPECT_EQ(effects.count("poll"), afterOpening + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HubPollGate,
    testing::Values(Gate{"CoveredThenRevealed", [](Hub& h) { h.onHubPageCovered(); },
                         [](Hub& h) { h.onHubPageRevealed(); }, true},
                    Gate{"BackgroundThenForeground", [](Hub& h) { h.onAppEnteredBackground(); },
                         [](Hub& h) { h.onAppBecameForeground(); }, true},
                    Gate{"CodePageThenConnectedPage", [](Hub& h) { h.setUiState({.pageStatus = P::inputCode}); },
                         [](Hub& h) { h.setUiState({.pageStatus = P::connected}); }, false}),
    [](const testing::TestParamInfo<Gate>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
