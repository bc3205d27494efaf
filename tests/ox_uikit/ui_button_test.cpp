// Kit buttons on screen: colours by state and the move between them, sizes, padding and
// cursors.
#include "tests/ox_uikit/kit_screen.h"
#include "tests/support/stepped_animations.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// Colours move to a new state over 200 ms: the tests move the animations' time themselves.
class UIButtonTest : public KitScreenTest {
protected:
    // The animations' clock starts anew with the first step after a change of state.
    void start() { animations.step(0); }
    void settle() {
        start();
        animations.step(200);
    }

    test::SteppedAnimations animations;
};

TEST_F(UIButtonTest, PrimaryButtonAtRestPressedAndDisabled) {
    ASSERT_TRUE(load(R"(
        Item {
            width: 300; height: 100
            property int taps: 0
            UIPrimaryButton { objectName: "button"; y: 10; text: "Connect"; pressAction: () => parent.taps += 1 }
        }
    )"));
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("button"), QRectF(0, 10, 300, 55)));
    EXPECT_TRUE(bench.hasText(QStringLiteral("label"), {QStringLiteral("Connect"), 16, 500, 0xFFFFFFFF}));
    EXPECT_TRUE(test::ScreenBench::hasPixel(bench.grab(QStringLiteral("rest")), QPoint(20, 37), 0xFF36A6B3));

    QTest::mousePress(&bench.window(), Qt::LeftButton, {}, centreOf(button()));
    settle();
    EXPECT_TRUE(test::ScreenBench::hasPixel(bench.grab(QStringLiteral("pressed")), QPoint(20, 37), 0xFF145866));
    EXPECT_TRUE(bench.hasText(QStringLiteral("label"), {QStringLiteral("Connect"), 16, 500, 0xFFFFFFFF}));
    QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, centreOf(button()));
    EXPECT_EQ(button()->parentItem()->property("taps").toInt(), 1);

    button()->setProperty("pressAction", QVariant());
    settle();
    EXPECT_TRUE(test::ScreenBench::hasPixel(bench.grab(QStringLiteral("disabled")), QPoint(20, 37), 0xFFD8E6E5));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(button()));
    EXPECT_EQ(button()->parentItem()->property("taps").toInt(), 1);
}

TEST_F(UIButtonTest, PlainButtonWithoutActionIsMutedWithTheForbiddenCursor) {
    ASSERT_TRUE(load(R"(
        Item { width: 300; height: 100; UIButton { objectName: "button"; text: "Edit" } }
    )"));
    EXPECT_TRUE(bench.hasText(QStringLiteral("label"), {QStringLiteral("Edit"), 16, 500, 0xFFD8E6E5}));
    EXPECT_EQ(button()->property("cursorShape").toInt(), int(Qt::ForbiddenCursor));
    bench.grab(QStringLiteral("disabled"));

    button()->setProperty("pressAction", QVariant::fromValue(bench.engine().evaluate(QStringLiteral("(function() {})"))));
    settle();
    EXPECT_TRUE(bench.hasText(QStringLiteral("label"), {QStringLiteral("Edit"), 16, 500, 0xFF36A6B3}));
    EXPECT_EQ(button()->property("cursorShape").toInt(), int(Qt::PointingHandCursor));
    QTest::mousePress(&bench.window(), Qt::LeftButton, {}, centreOf(button()));
    settle();
    EXPECT_TRUE(bench.hasText(QStringLiteral("label"), {QStringLiteral("Edit"), 16, 500, 0xFFD8E6E5}));
    bench.grab(QStringLiteral("pressed"));
    QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, centreOf(button()));
}

TEST_F(UIButtonTest, ButtonWithoutStyleKeepsTheMainStylesPaddingAndMinimumSize) {
    ASSERT_TRUE(load(R"(
        Item {
            width: 300; height: 100
            UIButton { objectName: "button"; text: "i"; pressAction: () => {} }
            UIIconButton { objectName: "icon"; x: 100; pressAction: () => {} }
        }
    )"));
    EXPECT_EQ(button()->property("leftPadding").toDouble(), 7);
    EXPECT_EQ(button()->property("topPadding").toDouble(), 7);
    EXPECT_GE(button()->width(), 36);
    EXPECT_GE(button()->height(), 36);
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("icon"), QRectF(100, 0, 36, 36)));
    EXPECT_EQ(bench.item(QStringLiteral("icon"))->property("leftPadding").toDouble(), 0);
    // No overlay or background: the page shows through the button.
    EXPECT_TRUE(test::ScreenBench::hasPixel(bench.grab(QStringLiteral("plain_and_icon")), QPoint(103, 3), 0xFFFFFFFF));
}

// Fill and label leave the old colour at once and reach the new one after 200 ms, the fill
// ahead of the label (fast out, slow in against a straight line), and come back as slowly.
TEST_F(UIButtonTest, AStateChangeMovesTheColoursOverTwoHundredMilliseconds) {
    ASSERT_TRUE(load(R"(
        Item {
            width: 300; height: 100
            UIPrimaryButton { objectName: "button"; y: 10; text: "Connect"; pressAction: () => {} }
            UIButton { objectName: "plain"; x: 100; y: 70; text: "Edit"; pressAction: () => {} }
        }
    )"));
    const auto fillAt = [&](const char* name) {
        return bench.grab(QString::fromLatin1(name)).pixel(20, 37);
    };
    const QColor rest = QColor::fromRgba(0xFF36A6B3), pressed = QColor::fromRgba(0xFF145866);
    // How far a colour has come from `from` towards `to`, by its green channel.
    const auto share = [](QColor colour, QColor from, QColor to) {
        return double(colour.green() - from.green()) / (to.green() - from.green());
    };

    QTest::mousePress(&bench.window(), Qt::LeftButton, {}, centreOf(button()));
    start();
    animations.step(100);
    const double fillHalfway = share(QColor::fromRgba(fillAt("pressing_100ms")), rest, pressed);
    EXPECT_GT(fillHalfway, 0.6);
    EXPECT_LT(fillHalfway, 1.0);
    animations.step(100);
    EXPECT_EQ(fillAt("pressed_200ms"), pressed.rgba());
    QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, centreOf(button()));
    start();
    animations.step(199);
    EXPECT_NE(fillAt("released_199ms"), rest.rgba());
    animations.step(1);
    EXPECT_EQ(fillAt("released_200ms"), rest.rgba());

    // The plain button's label, from 0xFF36A6B3 to 0xFFD8E6E5 in a straight line.
    QQuickItem* plain = bench.item(QStringLiteral("plain"));
    QQuickItem* label = plain->property("contentItem").value<QQuickItem*>();
    QTest::mousePress(&bench.window(), Qt::LeftButton, {}, centreOf(plain));
    start();
    animations.step(100);
    EXPECT_NEAR(share(label->property("color").value<QColor>(), rest, QColor::fromRgba(0xFFD8E6E5)), 0.5, 0.05);
    animations.step(100);
    EXPECT_EQ(label->property("color").value<QColor>().rgba(), 0xFFD8E6E5);
    QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, centreOf(plain));
}

}  // namespace
}  // namespace lumvale
