// The kit's activity indicator and ring progress, by the pixels they paint.
#include "ox_uikit/ring_progress.h"
#include "tests/ox_uikit/kit_screen.h"
#include "tests/support/stepped_animations.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumvale {
namespace {

using test::ScreenBench;

// Ticks of an indicator of radius 26 centred on (36, 36): the middle of tick 3 (down
// right), tick 4 (down) and tick 7 (up left).
constexpr QPoint kTick3{49, 49};
// The tick points are offsets from (36, 36), with y growing downwards: (49, 49) is 13 right and 13
// down, about 18 from the centre, and (35, 54) is 1 left and 18 down.
constexpr QPoint kTick4{35, 54};
// 14 left and 14 up from the centre, about 20 away.
constexpr QPoint kTick7{22, 22};

TEST_F(KitScreenTest, ActivityIndicatorAtHalfWayLightsTickThreeAndDimsTheFourAfterIt) {
    ASSERT_TRUE(load(R"(
        Rectangle {
            width: 320; height: 120; color: "black"
            UIActivityIndicator { objectName: "indicator"; x: 10; y: 10; animating: false; value: 0.5 }
        }
    )"));
    // Radius 26 gives a box of 2 * 26 = 52. Placed at (10, 10), its centre is (36, 36), which the
    // tick points rely on.
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("indicator"), QRectF(10, 10, 52, 52)));
    QImage light = bench.grab(QStringLiteral("light"));
    EXPECT_TRUE(ScreenBench::hasPixel(light, kTick3, 0xFFFFFFFF));
    // White at alpha 47 over black.
    EXPECT_TRUE(ScreenBench::hasPixel(light, kTick4, 0xFF2F2F2F));
    // Tick 7 is the fourth after tick 3 and ends the dimmed run. Over black each channel is 255 *
    // 47 / 255 = 47, or 0x2F.
    EXPECT_TRUE(ScreenBench::hasPixel(light, kTick7, 0xFF2F2F2F));

    // Changed on the live item, so the new tick colour shows up only if the property change makes
    // the indicator repaint.
    bench.item(QStringLiteral("indicator"))->setProperty("dark", true);
    QImage dark = bench.grab(QStringLiteral("dark"));
    EXPECT_TRUE(ScreenBench::hasPixel(dark, kTick3, 0xFFEBEBF5));
}

TEST_F(KitScreenTest, ActivityIndicatorGoesRoundOnceASecondWhileAnimating) {
    // Made before the page is loaded, so that the animation does not advance by real time and
    // value still reads 0.0 below.
    test::SteppedAnimations animations;
    ASSERT_TRUE(load(R"(
        Rectangle {
            width: 320; height: 120; color: "black"
            UIActivityIndicator { objectName: "indicator"; x: 10; y: 10 }
        }
    )"));
    QQuickItem* indicator = bench.item(QStringLiteral("indicator"));
    EXPECT_EQ(indicator->property("value").toDouble(), 0.0);
    animations.step(625);
    EXPECT_DOUBLE_EQ(indicator->property("value").toDouble(), 0.625);
    // 625 + 500 = 1125 ms, which is one full turn and 0.125 of the next. The value wraps instead
    // of stopping at 1.
    animations.step(500);
    EXPECT_DOUBLE_EQ(indicator->property("value").toDouble(), 0.125);
}

struct RingCase {
    const char* name;
    double value;
    // Expected colours at the four quarter points, in the clockwise order in which the arc reaches
    // them.
    QRgb top, right, bottom, left;
};

class RingProgressTest : public KitScreenTest, public ::testing::WithParamInterface<RingCase> {};

// A ring of radius 50 at (10, 10): its stroke passes 4 inside the box's edges.
TEST_P(RingProgressTest, DrawsTheClampedValueClockwiseFromTwelve) {
    ASSERT_TRUE(load(QStringLiteral(R"(
        Item {
            width: 320; height: 120
            UIRingProgress { objectName: "ring"; x: 10; y: 10; value: %1 }
        }
    )").arg(GetParam().value).toUtf8()));
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("ring"), QRectF(10, 10, 100, 100)));
    const QImage grab = bench.grab(QString::fromUtf8(GetParam().name));
    // The box spans 10 to 110, so the middle of the stroke runs at 14 and 106. Pixels 14 and 105
    // both touch that line from the inner side.
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(60, 14), GetParam().top));
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(105, 60), GetParam().right));
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(60, 105), GetParam().bottom));
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(14, 60), GetParam().left));
}

constexpr QRgb kArc = 0xFF36A6B3;
constexpr QRgb kTrack = 0xFFE4F2F1;

// 0.375 * 360 = 135 degrees, which is past the right point at 90 but short of the bottom at 180.
// 1.5 is drawn as a full ring and -0.2 as bare track.
INSTANTIATE_TEST_SUITE_P(Values, RingProgressTest,
                         ::testing::Values(RingCase{"above_one", 1.5, kArc, kArc, kArc, kArc},
                                           RingCase{"below_zero", -0.2, kTrack, kTrack, kTrack, kTrack},
                                           RingCase{"three_eighths", 0.375, kArc, kArc, kTrack, kTrack}),
                         [](const auto& info) { return std::string(info.param.name); });

// The painting function throws where the QML item clamps, so a direct caller has to bring the
// value into range first.
TEST(RingProgressPainterTest, RefusesValuesOutsideZeroToOne) {
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // NaN is listed because it compares false with both bounds: a check for "below 0 or above 1"
    // alone would let it through.
    for (double value : {1.5, -0.2, std::numeric_limits<double>::quiet_NaN()}) {
        try {
            paintRingProgress(painter, QRectF(0, 0, 100, 100), value, 8, Qt::red, Qt::gray);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << "painted " << value;
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "progress value must be a double between 0.0 and 1.0");
        }
    }
    // Both ends of the range are valid values.
    EXPECT_NO_THROW(paintRingProgress(painter, QRectF(0, 0, 100, 100), 0.0, 8, Qt::red, Qt::gray));
    EXPECT_NO_THROW(paintRingProgress(painter, QRectF(0, 0, 100, 100), 1.0, 8, Qt::red, Qt::gray));
}

}  // namespace
}  // namespace lumvale
