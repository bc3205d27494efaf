// Screens left alone draw nothing: the application's owner as the entry builds it, its
// view offscreen over the stand-ins, every animation on real time as a person sees it.
// The code page after the splash, the sign-in page and the hub's disconnected page draw
// no frame while nothing on them changes; the connected page draws its breathing ring's
// frames (their rate is reported), and its ring stands still while the window is hidden.
// The text cursor's blink, two frames a second of Qt's own while a field has the focus,
// is turned off for the count: every frame counted is one that nothing asked for.
#include "app/pages/connection/connecting/connecting_page.h"
#include "standins/public_address/public_address_standin.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "tests/e2e/hub_screens.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

namespace test {
namespace {

using namespace std::chrono_literals;

constexpr char kExitAddress[] = "203.0.113.7";
// How long a screen is watched.
constexpr std::chrono::milliseconds kWatch = 3s;
// A screen is settled once this passes without a frame.
constexpr std::chrono::milliseconds kQuiet = 500ms;

class IdleScreenFramesTest : public ::testing::Test, protected HubScreens<> {
protected:
    IdleScreenFramesTest() : HubScreens(/*steppedAnimations=*/false) {
        QGuiApplication::styleHints()->setCursorFlashTime(0);
        QObject::connect(&bench.window(), &QQuickWindow::frameSwapped, &bench.window(), [this] { ++frames; });
    }
    ~IdleScreenFramesTest() override { QGuiApplication::styleHints()->setCursorFlashTime(cursorFlashTime); }

    StandinApplication& application() override { return app; }

    // The frames drawn over `span` of real time, the event loop running.
    int framesOver(std::chrono::milliseconds span) {
        const int before = frames;
        QTest::qWait(static_cast<int>(span.count()));
        return frames - before;
    }
    // Waits until what the last change started (a slide, a fade) has ended: a while
    // without a frame.
    bool untilQuiet() { return runUntil([&] { return framesOver(kQuiet) == 0; }); }
    // The frames of an idle screen, once it settled.
    int idleFrames(const char* screen) {
        EXPECT_TRUE(pagesSettled()) << screen;
        EXPECT_TRUE(untilQuiet()) << screen << " never settled";
        const int drawn = framesOver(kWatch);
        bench.grab(QString::fromLatin1(screen));
        return drawn;
    }

    const int cursorFlashTime = QGuiApplication::styleHints()->cursorFlashTime();
    int frames = 0;
    LoopbackGateway gateway;
    lumvale::standins::PublicAddressStandin publicAddress{sharedTestAuthority(), kExitAddress};
    standin::EngineStandin engine;
    StandinApplication app{engine};
    PublicAddressDeployment publicAddressDeployment{publicAddress.hosts()};
};

TEST_F(IdleScreenFramesTest, TheCodePageAndTheSignInPageDrawNoFrameWhileIdle) {
    ASSERT_NO_FATAL_FAILURE(showCodePage());
    EXPECT_EQ(idleFrames("codePage"), 0);

    app.owner->views()->appRouter.push(QStringLiteral("/loginPage"));
    ASSERT_TRUE(until([&] { return item("loginHomePage") != nullptr; }));
    EXPECT_EQ(idleFrames("signInPage"), 0);
}

TEST_F(IdleScreenFramesTest, TheConnectedPageDrawsItsRingWhileShownAndTheDisconnectedPageNothing) {
    const std::string code = app.standin.plane().addNetwork(
        NetworkRecord{.networkId = "net-idle", .networkName = "Lab", .peerAddress = gateway.address});
    ASSERT_NO_FATAL_FAILURE(showCodePage());
    ASSERT_NO_FATAL_FAILURE(typeCode(code));
    ASSERT_NO_FATAL_FAILURE(untilConnected());
    ASSERT_TRUE(until([&] { return text("hub-network-ip-value") == QLatin1String(kExitAddress); }));
    ASSERT_TRUE(pagesSettled());

    const int drawn = framesOver(kWatch);
    const double rate = drawn * 1000.0 / static_cast<double>(kWatch.count());
    RecordProperty("connectedFramesPerSecond", std::to_string(rate));
    std::printf("connected page: %d frames in %lld ms, %.1f a second\n", drawn,
                static_cast<long long>(kWatch.count()), rate);
    EXPECT_GT(drawn, 0) << "the ring breathes";

    auto* ring = qobject_cast<DualRingButtonState*>(item("hub-dual-ring")->property("buttonState").value<QObject*>());
    ASSERT_TRUE(ring);
    ASSERT_TRUE(ring->shouldShowBreathingRing());
    bench.window().hide();
    EXPECT_TRUE(until([&] { return ring->breathingClock().state() == QAbstractAnimation::Paused; }))
        << "the ring of a hidden window stands still";
    bench.window().show();
    EXPECT_TRUE(until([&] { return ring->breathingClock().state() == QAbstractAnimation::Running; }));

    tap(item("dual-ring-tap-target"));
    ASSERT_TRUE(until([&] { return hubShows(VpnConnectStatus::disconnected); })) << hubState();
    EXPECT_TRUE(until([&] { return !app.standin.requestsTo(kDisconnectPath).empty(); }));
    // What the disconnection set going (the path diagnostics, the exit address's lookup, a toast)
    // changes the page while it runs: idle is after it.
    EXPECT_TRUE(until([&] { return !app.owner->objects()->pathDiagnostics.isBusy(); }));
    EXPECT_TRUE(until([&] { return !hub()->isDeviceNetworkIpLoading(); }));
    EXPECT_TRUE(until([&] { return item("toastCard") == nullptr; }, std::chrono::seconds(60))) << "the toast went";
    EXPECT_EQ(idleFrames("disconnectedPage"), 0);
    app.plugin.forgetUnanswered();
}

}  // namespace
}  // namespace test
