// Kit buttons on screen: colours by state, sizes, padding and cursors.
#include "tests/ox_uikit/kit_screen.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

TEST_F(KitScreenTest, PrimaryButtonAtRestPressedAndDisabled) {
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
    EXPECT_TRUE(test::ScreenBench::hasPixel(bench.grab(QStringLiteral("pressed")), QPoint(20, 37), 0xFF145866));
    EXPECT_TRUE(bench.hasText(QStringLiteral("label"), {QStringLiteral("Connect"), 16, 500, 0xFFFFFFFF}));
    QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, centreOf(button()));
    EXPECT_EQ(button()->parentItem()->property("taps").toInt(), 1);

    button()->setProperty("pressAction", QVariant());
    EXPECT_TRUE(test::ScreenBench::hasPixel(bench.grab(QStringLiteral("disabled")), QPoint(20, 37), 0xFFD8E6E5));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(button()));
    EXPECT_EQ(button()->parentItem()->property("taps").toInt(), 1);
}

TEST_F(KitScreenTest, PlainButtonWithoutActionIsMutedWithTheForbiddenCursor) {
    ASSERT_TRUE(load(R"(
        Item { width: 300; height: 100; UIButton { objectName: "button"; text: "Edit" } }
    )"));
    EXPECT_TRUE(bench.hasText(QStringLiteral("label"), {QStringLiteral("Edit"), 16, 500, 0xFFD8E6E5}));
    EXPECT_EQ(button()->property("cursorShape").toInt(), int(Qt::ForbiddenCursor));
    bench.grab(QStringLiteral("disabled"));

    button()->setProperty("pressAction", QVariant::fromValue(bench.engine().evaluate(QStringLiteral("(function() {})"))));
    EXPECT_TRUE(bench.hasText(QStringLiteral("label"), {QStringLiteral("Edit"), 16, 500, 0xFF36A6B3}));
    EXPECT_EQ(button()->property("cursorShape").toInt(), int(Qt::PointingHandCursor));
    QTest::mousePress(&bench.window(), Qt::LeftButton, {}, centreOf(button()));
    EXPECT_TRUE(bench.hasText(QStringLiteral("label"), {QStringLiteral("Edit"), 16, 500, 0xFFD8E6E5}));
    bench.grab(QStringLiteral("pressed"));
    QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, centreOf(button()));
}

TEST_F(KitScreenTest, ButtonWithoutStyleKeepsTheMainStylesPaddingAndMinimumSize) {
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

}  // namespace
}  // namespace lumvale
