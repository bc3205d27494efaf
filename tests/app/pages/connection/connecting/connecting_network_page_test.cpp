// The connecting-network page offscreen through the real navigator and router, over the
// real network controller and session on the control-plane and tunnel plug-in stand-ins,
// every time on the fake clock: when it leaves (at once on a connection, at the 5 s ring
// otherwise, exactly once), where it goes, and a cancel that stops nothing.
#include "app/pages/connection/connecting/connecting_network/connecting_network_binding.h"
#include "app/pages/connection/hub/enums.h"
#include "app/routes/app_router.h"
#include "tests/app/pages/connection/network_screen_fixture.h"

#include <gtest/gtest.h>

namespace test {
namespace {

using ScriptedReplyOf = ::ScriptedReply;

class ConnectingNetworkPageTest : public NetworkScreenTest {
protected:
    ConnectingNetworkPageTest() {
        // The control plane's reply delays and the client's limits run on the fake time too.
        previousClock = base::setClock(&clock);
        record = NetworkRecord{.networkId = "net-7", .networkName = "Name of net-7"};
        services.standin.plane().addNetwork(record);
        // The main flow ends at the hub, whose objects these tests do not build.
        bench.plainViews().replace(QStringLiteral("StartPage.qml"), "plainHub");
    }
    ~ConnectingNetworkPageTest() override { base::setClock(previousClock); }

    // Two pages below the connecting page, so that leaving twice would show.
    ConnectingNetworkLogic* open(const QVariantMap& arguments) {
        navigator.push(NewRoute{.name = QStringLiteral("/first")});
        navigator.push(NewRoute{.name = QStringLiteral("/second")});
        EXPECT_TRUE(loadShell(QSize(800, 620)));
        router.push(QStringLiteral("/connectingNetworkPage"), arguments);
        EXPECT_TRUE(runUntil([&] { return bench.item(QStringLiteral("connectingNetworkPage")) != nullptr; }));
        // The page has slid in: its controls are where a click finds them.
        EXPECT_TRUE(untilPagesSettled());
        return qobject_cast<ConnectingNetworkLogic*>(navigator.findController(QStringLiteral("ConnectingNetworkLogic")));
    }
    static QVariantMap arguments(std::optional<EnterPageType> type, std::optional<std::string> networkId = "net-7") {
        QVariantMap map;
        if (networkId) map.insert("infoM", QVariant::fromValue(NetworkScanSimpleInfo{.networkId = networkId}));
        if (type) map.insert("type", QVariant::fromValue(*type));
        return map;
    }
    // The connect's reply comes `after` on the clock.
    void answerConnectAfter(std::chrono::milliseconds after) {
        services.standin.scriptConnect(
            "001", ScriptedReplyOf{.info = InMemoryControlPlane::connectInfo(record), .delay = after});
    }
    bool onPage() const { return navigator.currentName() == QStringLiteral("/connectingNetworkPage"); }
    std::vector<QString> stackNames() const {
        std::vector<QString> names;
        for (const auto& route : navigator.stack()) names.push_back(route->name());
        return names;
    }
    base::Clock* previousClock = nullptr;
    NetworkRecord record;
    AppRouter router{navigator,
                     {{QString::fromLatin1(ConnectingNetworkBinding::registration),
                       ConnectingNetworkBinding({.connectByQr = [this](auto info) { return network.connectByQr(info); },
                                                 .disconnectCurrentNetwork =
                                                     [this](auto id) { return network.disconnectCurrentNetwork(id); },
                                                 .router = router,
                                                 .alerts = alerts,
                                                 .toasts = toast,
                                                 .texts = textPort,
                                                 .clock = clock})
                           .dependencies()}},
                     [] { return 800.0; }};
};

TEST_F(ConnectingNetworkPageTest, AConnectWithinTheRingLeavesAtOnceAndEnteredWithoutTypeGoesBack) {
    // The reply waits for the clock, so the page is still there while it is looked at.
    answerConnectAfter(std::chrono::milliseconds(2000));
    ConnectingNetworkLogic* page = open(arguments(std::nullopt));
    ASSERT_TRUE(page);
    // Without "type": the side-sheet header.
    EXPECT_TRUE(bench.item(QStringLiteral("connectingSideHeader")));
    EXPECT_FALSE(bench.item(QStringLiteral("connectingPageHeader")));
    EXPECT_TRUE(bench.hasText(QStringLiteral("connectingTitle"), {.text = QStringLiteral("Connecting your network")}));
    bench.grab(QStringLiteral("side"));

    ASSERT_TRUE(test::runUntilAdvancing(clock, [&] { return !onPage(); }));
    EXPECT_GE(clock.elapsed(), std::chrono::milliseconds(2000));
    EXPECT_LT(clock.elapsed(), ConnectingNetworkLogic::kRingDuration);
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::connected);
    EXPECT_EQ(stackNames(), (std::vector<QString>{"/first", "/second"}));
}

TEST_F(ConnectingNetworkPageTest, AFailureLeavesAtFiveSecondsNeverEarlierAndTheMainFlowGoesToTheHub) {
    // Without "infoM" the connect fails at once.
    ConnectingNetworkLogic* page = open(arguments(EnterPageType::normal, std::nullopt));
    ASSERT_TRUE(page);
    EXPECT_TRUE(bench.item(QStringLiteral("connectingPageHeader")));
    ASSERT_TRUE(runUntil([&] {
        clock.flush();
        return page->isFinished();
    }));
    EXPECT_EQ(page->connectResult(), QVariant(false));
    advance(4900);
    advance(99);
    runQueued();
    EXPECT_TRUE(onPage());
    EXPECT_LT(page->ringValue(), 1.0);
    bench.grab(QStringLiteral("ringAlmostFull"));

    advance(1);
    ASSERT_TRUE(runUntil([&] { return navigator.currentName() == QStringLiteral("/homePage"); }));
    ASSERT_EQ(navigator.stack().size(), 1u);
    EXPECT_EQ(navigator.currentArguments().toMap().value("pageUI").value<PageStatus>(), PageStatus::connected);
}

TEST_F(ConnectingNetworkPageTest, AConnectAfterTheRingLeavesExactlyOnce) {
    answerConnectAfter(std::chrono::milliseconds(8000));
    ConnectingNetworkLogic* page = open(arguments(EnterPageType::side));
    ASSERT_TRUE(page);
    advance(5000);
    runQueued();
    EXPECT_EQ(page->ringValue(), 1.0);
    EXPECT_TRUE(onPage());
    ASSERT_TRUE(drainUntil([&] { return !onPage(); }));
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::connected);
    runQueued();
    EXPECT_EQ(stackNames(), (std::vector<QString>{"/first", "/second"}));
}

TEST_F(ConnectingNetworkPageTest, CancelGoesBackAtOnceAndTheConnectGoesOnWithoutNavigating) {
    answerConnectAfter(std::chrono::milliseconds(3000));
    ConnectingNetworkLogic* page = open(arguments(EnterPageType::normal));
    ASSERT_TRUE(page);
    click(QStringLiteral("connectingCancel"));
    ASSERT_TRUE(runUntil([&] { return bench.item(QStringLiteral("dialogPanel")) != nullptr; }));
    EXPECT_TRUE(bench.hasText(QStringLiteral("bodyText"), {.text = QStringLiteral("Are you sure cancel your connection?")}));
    bench.grab(QStringLiteral("cancelConfirmation"));
    click(QStringLiteral("confirmButton"));
    ASSERT_TRUE(runUntil([&] { return navigator.currentName() == QStringLiteral("/second"); }));
    EXPECT_LT(clock.elapsed(), std::chrono::milliseconds(3000));

    // The connect was not stopped: it completes in the background and leads nowhere.
    ASSERT_TRUE(drainUntil([&] { return coordinator.state().phase() == NetworkSessionPhase::connected; }));
    advance(5000);
    runQueued();
    EXPECT_EQ(stackNames(), (std::vector<QString>{"/first", "/second"}));
    EXPECT_EQ(services.requestCount(kDisconnectPath), 0);
}

TEST_F(ConnectingNetworkPageTest, AnInfoOfAnotherTypeIsRefusedAndTheStackStays) {
    navigator.push(NewRoute{.name = QStringLiteral("/first")});
    const base::Future<QVariant> opening =
        router.push(QStringLiteral("/connectingNetworkPage"), QVariantMap{{"infoM", QStringLiteral("net-7")}});
    ASSERT_TRUE(runUntilComplete(opening));
    EXPECT_THROW(opening.result(), InvalidRouteArgument);
    EXPECT_EQ(stackNames(), std::vector<QString>{"/first"});
}

}  // namespace
}  // namespace test
