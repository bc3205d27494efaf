// The application's tappable area: dimming on stepped animation time, taps, cursor; and
// the pressable with a tip, shown while the pointer rests on it.
#include "tests/app/widgets/widget_screen.h"
#include "tests/support/run_loop.h"
#include "tests/support/stepped_animations.h"

#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// Each test loads a scene, presses at the area's centre and moves the animations on by hand, so an
// opacity can be read at an exact moment of the fade. Dimming is read from the inner item named
// "body", and taps from a counter on the scene's root.
class OxPressableTest : public WidgetScreenTest {
protected:
    // A 100 × 40 red area at (10, 10) with `properties`; with `feedbackOnly` a mouse area
    // inside counts its own clicks.
    void loadPressable(const char* properties) {
        // `properties` replaces %1 and so becomes QML lines inside the pressable. The pressable's
        // children end up one item further in, which is why the mouse area reaches `feedbackOnly`
        // through parent.parent and the root's counter through one parent more.
        ASSERT_TRUE(load(QStringLiteral(R"(
            Item {
                width: 320; height: 120
                property int taps: 0
                property int innerClicks: 0
                OxPressable {
                    objectName: "pressable"; x: 10; y: 10; width: 100; height: 40
                    tapAction: () => parent.taps += 1
                    %1
                    Rectangle { anchors.fill: parent; color: "red" }
                    MouseArea { objectName: "inner"; anchors.fill: parent; enabled: parent.parent.feedbackOnly; onClicked: parent.parent.parent.innerClicks += 1 }
                }
            }
        )").arg(QLatin1String(properties)).toUtf8()));
        pressable = bench.item(QStringLiteral("pressable"));
        body = pressable->findChild<QQuickItem*>(QStringLiteral("body"));
    }
    double opacity() const { return body->opacity(); }
    // Both counters are properties of the scene's root, the pressable's parent item. A name the
    // root lacks would read as 0.
    int rootCount(const char* name) const { return pressable->parentItem()->property(name).toInt(); }
    // (60, 30) is the centre of the area: 10 + 100 / 2 across and 10 + 40 / 2 down.
    void press() { QTest::mousePress(&bench.window(), Qt::LeftButton, {}, QPoint(60, 30)); }
    void release(QPoint at = QPoint(60, 30)) { QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, at); }

    // Opacity fades advance only through step(), so a test must step before it reads an opacity
    // that should have changed.
    test::SteppedAnimations animations;
    QQuickItem* pressable = nullptr;
    QQuickItem* body = nullptr;
};

TEST_F(OxPressableTest, DimsOverEightyMillisecondsWhilePressedAndTapsOnRelease) {
    loadPressable("");
    press();
    animations.step(40);
    // Halfway through the 80 ms the value must lie strictly between rest and pressed, so a jump
    // straight to 0.72 would fail here.
    EXPECT_GT(opacity(), 0.72);
    EXPECT_LT(opacity(), 1.0);
    animations.step(40);
    EXPECT_DOUBLE_EQ(opacity(), 0.72);
    bench.grab(QStringLiteral("pressed"));
    release();
    // The tap is counted before the fade back is stepped, so it does not wait for the animation.
    EXPECT_EQ(rootCount("taps"), 1);
    animations.step(80);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);

    EXPECT_EQ(pressable->property("cursorShape").toInt(), int(Qt::PointingHandCursor));
}

TEST_F(OxPressableTest, DisabledNeitherDimsNorTaps) {
    loadPressable("enabled: false");
    press();
    // Steps the whole fade time: had the press started a dimming, the opacity would be 0.72 by
    // now.
    animations.step(80);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    release();
    EXPECT_EQ(rootCount("taps"), 0);
}

TEST_F(OxPressableTest, WithoutTapActionIsShownButNotTappable) {
    loadPressable("");
    // An invalid QVariant clears the action that the scene gave, so the area has to react to the
    // change after it was built.
    pressable->setProperty("tapAction", QVariant());
    press();
    animations.step(80);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    release();
    EXPECT_EQ(pressable->property("cursorShape").toInt(), int(Qt::ArrowCursor));
}

TEST_F(OxPressableTest, FeedbackOnlyDimsWhileTheContentTakesThePress) {
    loadPressable("feedbackOnly: true");
    press();
    // The press reaches the inner mouse area even though the pressable around it reacts to it as
    // well.
    EXPECT_TRUE(bench.item(QStringLiteral("inner"))->property("pressed").toBool());
    animations.step(80);
    EXPECT_DOUBLE_EQ(opacity(), 0.72);
    release();
    animations.step(80);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    EXPECT_EQ(rootCount("innerClicks"), 1);
    // `tapAction` is still set in this scene, so 0 shows that feedback alone never runs it.
    EXPECT_EQ(rootCount("taps"), 0);
}

TEST_F(OxPressableTest, PressDraggedOffIsCancelledWithoutTap) {
    loadPressable("");
    press();
    animations.step(80);
    // Fully dimmed first, so that the 1.0 further down proves a fade back and not a press that was
    // missed.
    EXPECT_DOUBLE_EQ(opacity(), 0.72);
    // The area ends at (110, 50), so (250, 100) is well outside it but still in the scene.
    QTest::mouseMove(&bench.window(), QPoint(250, 100));
    release(QPoint(250, 100));
    animations.step(80);
    EXPECT_DOUBLE_EQ(opacity(), 1.0);
    EXPECT_EQ(rootCount("taps"), 0);
}

// Where a press is caught over an area whose content draws only a 20 × 20 square at its
// left end.
struct HitRow {
    const char* name;
    // Name of an `OxPressable` enum value, pasted into the QML after "OxPressable.".
    const char* behavior;
    QPoint at;
    // Expected taps, 0 or 1; it also decides whether the press is expected to dim.
    int taps;
};

class OxPressableBehaviorTest : public OxPressableTest, public ::testing::WithParamInterface<HitRow> {};

TEST_P(OxPressableBehaviorTest, CatchesThePressWhereTheRuleSays) {
    const HitRow& row = GetParam();
    // The content item fills the area but draws nothing itself. Its square covers (10, 10) to (30,
    // 30) in the window, so (20, 20) hits it and (80, 30) meets only the empty part.
    ASSERT_TRUE(load(QStringLiteral(R"(
        Item {
            width: 320; height: 120
            property int taps: 0
            OxPressable {
                objectName: "pressable"; x: 10; y: 10; width: 100; height: 40
                behavior: OxPressable.%1
                tapAction: () => parent.taps += 1
                Item { anchors.fill: parent; Rectangle { width: 20; height: 20; color: "red" } }
            }
        }
    )").arg(QLatin1String(row.behavior)).toUtf8()));
    pressable = bench.item(QStringLiteral("pressable"));
    body = pressable->findChild<QQuickItem*>(QStringLiteral("body"));

    QTest::mousePress(&bench.window(), Qt::LeftButton, {}, row.at);
    animations.step(80);
    // Dimming and tapping must agree: a press that is not caught leaves the opacity at 1.0 and the
    // counter at 0.
    EXPECT_DOUBLE_EQ(opacity(), row.taps == 1 ? 0.72 : 1.0);
    release(row.at);
    EXPECT_EQ(rootCount("taps"), row.taps);
}

// The row's name becomes the end of the test's name, so it may hold only letters, digits and
// underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Rules, OxPressableBehaviorTest,
    ::testing::Values(HitRow{"OpaqueOnTheEmptyPart", "Opaque", QPoint(80, 30), 1},
                      HitRow{"DeferToChildOnTheEmptyPart", "DeferToChild", QPoint(80, 30), 0},
                      HitRow{"DeferToChildOnTheContent", "DeferToChild", QPoint(20, 20), 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A pressable with a tip at (10, 10) whose tap opens a dialog over the whole window, as a
// dialog route comes up over its barrier.
class TipPressableTest : public WidgetScreenTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(load(R"(
            import QtQuick.Controls
            Item {
                width: 320; height: 120
                TipPressable {
                    objectName: "pressable"; x: 10; y: 10; width: 40; height: 40
                    tooltip: "More"
                    tapAction: () => dialog.visible = true
                    Rectangle { anchors.fill: parent; color: "red" }
                }
                Rectangle {
                    id: dialog
                    objectName: "dialog"
                    anchors.fill: parent
                    visible: false
                    color: "#80000000"
                    MouseArea { anchors.fill: parent }
                }
            }
        )"));
        pressable = bench.item(QStringLiteral("pressable"));
    }
    bool tipShown() const {
        // `ToolTip.visible` is an attached property, which a plain property() call does not find;
        // QQmlProperty resolves the type name through the item's QML context.
        return QQmlProperty(pressable, QStringLiteral("ToolTip.visible"), qmlContext(pressable)).read().toBool();
    }
    void pointAt(QPoint at) { QTest::mouseMove(&bench.window(), at); }

    QQuickItem* pressable = nullptr;
};

TEST_F(TipPressableTest, ATapThatOpensADialogPutsTheTipAwayUntilThePointerComesBack) {
    const QPoint onPressable(30, 30);
    pointAt(onPressable);
    // The tip has to be up before the click, or its absence afterwards would prove nothing.
    ASSERT_TRUE(test::runUntil([&] { return tipShown(); }));

    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, onPressable);
    QQuickItem* dialog = bench.item(QStringLiteral("dialog"));
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_FALSE(tipShown()) << "the tip stays over the dialog";
    bench.grab(QStringLiteral("dialog"));

    // The order matters: the pointer leaves while the dialog is still up, so the last move is a
    // new entry and not the old hover uncovered again.
    pointAt(QPoint(200, 100));
    dialog->setVisible(false);
    pointAt(onPressable);
    EXPECT_TRUE(test::runUntil([&] { return tipShown(); })) << "the tip does not come back on a new hover";
}

}  // namespace
}  // namespace lumvale
