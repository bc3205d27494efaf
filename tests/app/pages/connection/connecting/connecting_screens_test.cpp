// The power button and the connecting page offscreen: ring colours at points on each
// ring per status, the spinner's turn at stepped times, the tap target; the circle
// animation's cycle on the fake clock; the connecting page's square and line.
#include "app/pages/connection/connecting/connecting_animation.h"
#include "app/pages/connection/connecting/connecting_page.h"
#include "app/pages/connection/hub/enums.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumvale {
namespace {

using test::ScreenBench;
using VS = VpnConnectStatus;

constexpr QRgb kBlue = 0xFF5271EC;
constexpr QRgb kOrange = 0xFFF5A623;
constexpr QRgb kLight = 0xFFF1F3FE;
constexpr QRgb kCream = 0xFFFFFCF0;

class ConnectingScreenTest : public ShellScreenTest {
protected:
    ConnectingScreenTest() { bench.window().resize(300, 300); }

    QQuickItem* show(const QByteArray& body) {
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        return load(body);
    }
    QQuickItem* named(const char* name) const { return bench.item(QString::fromLatin1(name)); }
};

class DualRingScreenTest : public ConnectingScreenTest {
protected:
    // The button at (58, 20) with `status`, once the status is applied after its first frame.
    DualRingButtonState* showButton(VS status) {
        show(QStringLiteral(R"(Item {
            width: 300; height: 300
            property int taps: 0
            property int target: -1
            DualRingButtonPage {
                objectName: "hub-dual-ring"; x: 58; y: 20; vpnStatus: %1
                toggleAction: t => { parent.taps++; parent.target = t }
            }
        })").arg(static_cast<int>(status)).toUtf8());
        auto* state = qobject_cast<DualRingButtonState*>(named("hub-dual-ring")->property("buttonState").value<QObject*>());
        const bool spins = status == VS::connecting || status == VS::disconnecting;
        EXPECT_TRUE(test::runUntil([&] { return state->indeterminateSpinActive() == spins && !frameWaits(state); }));
        // Clocks started after the first frame join the animation timer on the next step:
        // a zero step lets them join at the current time.
        animations.step(0);
        return state;
    }
    // Whether the first-frame application is still to come: a spin is due but not shown yet.
    static bool frameWaits(DualRingButtonState* state) {
        const VS status = state->vpnStatus();
        return (status == VS::connecting || status == VS::disconnecting) && !state->showIndeterminateSpin();
    }
    // A point on the ring of radius `radius` about the button's centre, `degrees` clockwise from 12 o'clock.
    static QPoint onRing(double radius, double degrees) {
        const double a = degrees * M_PI / 180;
        return QPointF(58 + 92 + radius * std::sin(a), 20 + 92 - radius * std::cos(a)).toPoint();
    }
    QQuickItem* root() const { return named("hub-dual-ring")->parentItem(); }
};

struct RingCase {
    const char* name;
    VS status;
    QRgb outer;
    // The inner ring at 12, 3, 6 and 9 o'clock (the track where it leaves a gap).
    std::array<QRgb, 4> inner;
    const char* icon;
};

class DualRingStatusTest : public DualRingScreenTest, public ::testing::WithParamInterface<RingCase> {};

TEST_P(DualRingStatusTest, DrawsTheRingsOfTheStatus) {
    const RingCase& c = GetParam();
    DualRingButtonState* state = showButton(c.status);
    ASSERT_TRUE(state);
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("dual-ring-tap-target"), QRectF(58, 20, 184, 184)));
    EXPECT_EQ(named("hub-dual-ring")->height(), 184 + 16);
    const QImage frame = bench.grab(QString::fromLatin1(c.name));
    // The outer ring's border is 87..92 from the centre, the inner rings' 61..71.
    for (const double angle : {0.0, 90.0, 180.0, 270.0}) EXPECT_TRUE(ScreenBench::hasPixel(frame, onRing(87, angle), c.outer)) << angle;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ScreenBench::hasPixel(frame, onRing(66, 90.0 * i + (i == 0 ? 20 : 0)), c.inner[i])) << i;
    EXPECT_EQ(named("dual-ring-icon")->property("source").toUrl().toString(), QString::fromLatin1(c.icon));
}

// The idle grey drawn over the light track, each channel within 1 of the exact blend.
::testing::AssertionResult hasGreyOverTrack(const QImage& frame, QPoint point) {
    const QColor grey = BaseColor::CircleGray1();
    const QColor track = QColor::fromRgba(kLight);
    const QColor found = frame.pixelColor(point);
    auto near = [&](int channel, int under, int seen) {
        return std::abs(qRound(channel * grey.alphaF() + under * (1 - grey.alphaF())) - seen) <= 1;
    };
    if (near(grey.red(), track.red(), found.red()) && near(grey.green(), track.green(), found.green()) &&
        near(grey.blue(), track.blue(), found.blue())) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "found " << test::argbText(found.rgba()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, DualRingStatusTest,
    ::testing::Values(
        RingCase{"OutOfData", VS::outOfData, kCream, {kOrange, kOrange, kOrange, kOrange}, "qrc:/asset/png/icons/vpn_out.png"},
        RingCase{"ServerDown", VS::serverDown, kCream, {kOrange, kOrange, kOrange, kOrange}, "qrc:/asset/png/icons/vpn_out.png"},
        RingCase{"Unavailable", VS::unavailable, kLight, {kBlue, kBlue, kBlue, kBlue}, "qrc:/asset/png/icons/connecting.png"}),
    [](const ::testing::TestParamInfo<RingCase>& info) { return std::string(info.param.name); });

TEST_F(DualRingScreenTest, DisconnectedAndRemovedDrawTheGreyRing) {
    for (const VS status : {VS::disconnected, VS::removedFromNetwork}) {
        showButton(status);
        const std::string_view name = vpnConnectStatusName(status);
        const QImage frame = bench.grab(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        EXPECT_TRUE(ScreenBench::hasPixel(frame, onRing(87, 0), kLight));
        EXPECT_TRUE(hasGreyOverTrack(frame, onRing(66, 20)));
        EXPECT_TRUE(hasGreyOverTrack(frame, onRing(66, 200)));
    }
}

TEST_F(DualRingScreenTest, ConnectedBreathesTheOuterRingOutAndBack) {
    DualRingButtonState* state = showButton(VS::connected);
    EXPECT_TRUE(state->shouldShowBreathingRing());
    QQuickItem* outer = named("dual-ring-outer-breath");
    animations.step(2000);
    EXPECT_NEAR(outer->scale(), 1.06, 1e-6);
    EXPECT_NEAR(outer->opacity(), 1.0, 1e-6);
    QImage frame = bench.grab(QStringLiteral("breathed_out"));
    // Scaled by 1.06 the border's middle lies at 87 * 1.06.
    EXPECT_TRUE(ScreenBench::hasPixel(frame, onRing(92, 0), kLight));
    EXPECT_TRUE(ScreenBench::hasPixel(frame, onRing(66, 90), kBlue));
    animations.step(2000);
    EXPECT_NEAR(outer->scale(), 1.0, 1e-6);
    EXPECT_NEAR(outer->opacity(), 0.78, 1e-6);
    bench.grab(QStringLiteral("breathed_in"));
}

TEST_F(DualRingScreenTest, TheBreathingStandsStillWhileTheButtonIsNotDrawnAndGoesOnFromThere) {
    showButton(VS::connected);
    QQuickItem* button = named("hub-dual-ring");
    QQuickItem* outer = named("dual-ring-outer-breath");
    animations.step(500);
    const double scale = outer->scale();
    EXPECT_GT(scale, 1.0);
    button->setVisible(false);
    animations.step(700);
    EXPECT_EQ(outer->scale(), scale) << "hidden";
    button->setVisible(true);
    bench.window().hide();
    animations.step(700);
    EXPECT_EQ(outer->scale(), scale) << "the window hidden";
    bench.window().show();
    // Shown for 1.5 s more: 2 s of breathing in all, fully out.
    animations.step(1500);
    EXPECT_NEAR(outer->scale(), 1.06, 1e-6);
}

TEST_F(DualRingScreenTest, TheSpinnerTurnsWithTheClockAndKeepsItsAngleWhenRebuilt) {
    DualRingButtonState* state = showButton(VS::disconnecting);
    // Clockwise from 12 o'clock: after a quarter second the quarter ring covers 3 to 6 o'clock.
    animations.step(250);
    QImage frame = bench.grab(QStringLiteral("disconnecting_quarter_second"));
    EXPECT_TRUE(ScreenBench::hasPixel(frame, onRing(66, 135), kBlue));
    EXPECT_TRUE(ScreenBench::hasPixel(frame, onRing(66, 45), kLight));
    EXPECT_TRUE(ScreenBench::hasPixel(frame, onRing(66, 225), kLight));

    // The owner rebuilds with the same status: the spin goes on from where it was.
    named("hub-dual-ring")->setProperty("connectBlocked", true);
    named("hub-dual-ring")->setProperty("vpnStatus", static_cast<int>(VS::disconnecting));
    animations.step(250);
    EXPECT_NEAR(state->spinnerRotation(), 180, 1e-6);
    frame = bench.grab(QStringLiteral("disconnecting_rebuilt_half_second"));
    EXPECT_TRUE(ScreenBench::hasPixel(frame, onRing(66, 225), kBlue));
    EXPECT_TRUE(ScreenBench::hasPixel(frame, onRing(66, 135), kLight));
}

TEST_F(DualRingScreenTest, ConnectingTurnsCounterClockwise) {
    showButton(VS::connecting);
    animations.step(250);
    const QImage frame = bench.grab(QStringLiteral("connecting_quarter_second"));
    EXPECT_TRUE(ScreenBench::hasPixel(frame, onRing(66, 315), kBlue));
    EXPECT_TRUE(ScreenBench::hasPixel(frame, onRing(66, 45), kLight));
}

TEST_F(DualRingScreenTest, ATapAsksTheOwnerAndDimsWhilePressed) {
    showButton(VS::connected);
    QQuickItem* target = named("dual-ring-tap-target");
    const QPoint centre = centreOf(target);
    QTest::mousePress(&bench.window(), Qt::LeftButton, {}, centre);
    animations.step(100);
    EXPECT_DOUBLE_EQ(target->findChild<QQuickItem*>(QStringLiteral("body"))->opacity(), 0.72);
    QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(root()->property("taps").toInt(), 1);
    EXPECT_EQ(root()->property("target").toInt(), ConnectionState::disconnected);
}

TEST_F(DualRingScreenTest, ATapWhileDisconnectingDoesNothing) {
    showButton(VS::disconnecting);
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(named("dual-ring-tap-target")));
    EXPECT_EQ(root()->property("taps").toInt(), 0);
}

class CircleAnimationTest : public ConnectingScreenTest {
protected:
    CircleAnimation* showCircles() {
        show(R"(Item { width: 300; height: 300; CircleAnimation { objectName: "circles"; x: 50; y: 50 } })");
        return qobject_cast<CircleAnimation*>(named("circles"));
    }
    // Moves both clocks on in steps of `step` ms until `ms` have gone by.
    void run(int ms, int step = 10) {
        for (int gone = 0; gone < ms; gone += step) advance(step);
    }
    // One cycle from its start: the circles at 0, 1, 2 and 3 s, the fade before 4.1 s.
    // `leadMs`: the time from the call to the cycle's start. Ends 4.7 s into the cycle.
    void expectCycle(CircleAnimation* circles, const QString& name, int leadMs) {
        advance(leadMs);
        EXPECT_EQ(circles->currentCircleIndex(), 0);
        EXPECT_FALSE(circles->dashLeft() == std::nullopt);
        for (int i = 1; i < 4; ++i) {
            run(990);
            EXPECT_EQ(circles->currentCircleIndex(), i - 1);
            run(10);
            EXPECT_EQ(circles->currentCircleIndex(), i);
        }
        EXPECT_TRUE(circles->allCirclesShown());
        run(800);
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(circles->circleOpacity(i), 1.0) << i;
        const QImage frame = bench.grab(name + QStringLiteral("_all_shown"));
        // Each circle's 6-wide border, sampled at its middle above the centre (150, 150).
        for (const double radius : CircleAnimation::kCircleRadii) {
            EXPECT_TRUE(ScreenBench::hasPixel(frame, QPoint(150, qRound(150 - radius + 3)), kLight)) << radius;
        }
        // Up to 4 s the dash runs; the fade starts when it passes 0.99 of its run.
        run(150, 50);
        EXPECT_TRUE(circles->allCirclesShown());
        run(150, 50);
        EXPECT_FALSE(circles->allCirclesShown());
        EXPECT_EQ(circles->currentCircleIndex(), -1);
        EXPECT_EQ(circles->dashLeft(), std::nullopt);
        run(600);
        for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(circles->circleOpacity(i), 0.0) << i;
        bench.grab(name + QStringLiteral("_faded"));
    }
};

TEST_F(CircleAnimationTest, ShowsTheCirclesOneASecondFadesThemAndStartsAgainAtFiveSeconds) {
    CircleAnimation* circles = showCircles();
    ASSERT_TRUE(circles);
    expectCycle(circles, QStringLiteral("first"), 0);
    run(290);
    EXPECT_EQ(circles->currentCircleIndex(), -1);
    // The next cycle begins at 5 s.
    expectCycle(circles, QStringLiteral("second"), 10);
}

TEST_F(CircleAnimationTest, TheDashSlidesFromItsStartAndWaitsAtItsEndOnTheLastCircle) {
    CircleAnimation* circles = showCircles();
    advance(0);
    // The dash clock may have run a few milliseconds while the view loaded.
    const double t0 = circles->dashValue();
    ASSERT_LT(t0, 0.05);
    EXPECT_DOUBLE_EQ(*circles->dashLeft(), 84.5 + 16 * t0);
    run(2000);
    EXPECT_NEAR(*circles->dashLeft(), 84.5 + 16 * (t0 + 0.5), 1e-9);
    run(1800);
    EXPECT_EQ(circles->currentCircleIndex(), 3);
    EXPECT_DOUBLE_EQ(*circles->dashLeft(), 100.5);
}

TEST_F(CircleAnimationTest, StepsThatFindTheAnimationGoneDoNothing) {
    CircleAnimation* circles = showCircles();
    run(1500);
    EXPECT_EQ(circles->currentCircleIndex(), 1);
    // Off screen: the pending steps run and change nothing.
    circles->setParentItem(nullptr);
    run(3000);
    EXPECT_EQ(circles->currentCircleIndex(), 1);
    EXPECT_FALSE(circles->allCirclesShown());
    // Destroyed: the steps still pending find it gone.
    delete circles;
    run(6000);
    EXPECT_EQ(named("circles"), nullptr);
}

TEST_F(ConnectingScreenTest, TheConnectingPageCentresItsSquareAndLine) {
    bench.window().resize(375, 600);
    show(R"(Item { width: 375; height: 600; HubConnectingContent { anchors.fill: parent } })");
    advance(0);
    // The column (200 + 24 + the line) centred in 600 and moved 32 up.
    const QQuickItem* text = named("hub-connecting-text");
    const double columnHeight = 200 + 24 + text->height();
    const double top = (600 - columnHeight) / 2 - 32;
    // Centred on whole pixels: (375 - 200) / 2 rounds up.
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("hub-connecting-square"), QRectF(88, top, 200, 200)));
    EXPECT_DOUBLE_EQ(text->mapToScene(QPointF(0, 0)).y(), top + 224);
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-connecting-text"),
                              {QStringLiteral("Connecting, please wait a moment..."), 14, std::nullopt, BaseColor::blactSubText().rgba()}));
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("hub-connecting-circles"), QRectF(88, top, 200, 200)));
    bench.grab(QStringLiteral("connecting_page"));
}

}  // namespace
}  // namespace lumvale
