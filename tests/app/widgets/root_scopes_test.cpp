// The root scopes: the log shortcut's keys (by a table, then through real key events),
// the gesture scope's tap that drops a text field's focus and its pan that starts
// moving the window, and the navigation bar observer's bookkeeping of dialog barriers.
#include "app/routes/app_router.h"
#include "app/widgets/log_shortcut_scope.h"
#include "app/widgets/system_navigation_bar_overlay_observer.h"
#include "base/async/combinators.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/run_loop.h"


#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace lumvale {
namespace {

struct KeyCase {
    const char* label;
    LogShortcutKey::Phase phase;
    int logicalKey;
    bool shift, control, meta;
    bool handled;
};

class LogShortcutHandlerTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(LogShortcutHandlerTest, OpensTheViewerOnlyForShiftWithControlOrMetaAndL) {
    const KeyCase& c = GetParam();
    std::vector<QString> opened;
    std::vector<std::function<void()>> tasks;
    LogShortcutHandler handler({
        .openRoute = [&](const QString& route) { opened.push_back(route); },
        .shiftPressed = [&] { return c.shift; },
        .controlPressed = [&] { return c.control; },
        .metaPressed = [&] { return c.meta; },
        .scheduleTask = [&](std::function<void()> task) { tasks.push_back(std::move(task)); },
    });
    EXPECT_EQ(handler.handle({c.phase, c.logicalKey}), c.handled);
    // A second press before the task ran is consumed without a second opening.
    EXPECT_EQ(handler.handle({c.phase, c.logicalKey}), c.handled);
    EXPECT_TRUE(opened.empty()) << "the opening waits for the scheduled task";
    for (const auto& task : tasks) task();
    EXPECT_EQ(opened, c.handled ? std::vector<QString>{QStringLiteral("/logShowPage")} : std::vector<QString>{});
}

using Phase = LogShortcutKey::Phase;
INSTANTIATE_TEST_SUITE_P(
    Keys, LogShortcutHandlerTest,
    ::testing::Values(KeyCase{"ctrlShiftL", Phase::down, 108, true, true, false, true},
                      KeyCase{"metaShiftL", Phase::down, 108, true, false, true, true},
                      KeyCase{"ctrlL", Phase::down, 108, false, true, false, false},
                      KeyCase{"shiftL", Phase::down, 108, true, false, false, false},
                      KeyCase{"altShiftL", Phase::down, 108, true, false, false, false},
                      KeyCase{"ctrlShiftK", Phase::down, 107, true, true, false, false},
                      KeyCase{"repeat", Phase::repeat, 108, true, true, false, false},
                      KeyCase{"keyUp", Phase::up, 108, true, true, false, false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.label); });

// Real key events through the application's event filter, into the route table.
class LogShortcutScopeTest : public ShellScreenTest {
protected:
    // The viewer's own objects (the log's copy) are not built here: a plain page stands in.
    LogShortcutScopeTest() { bench.plainViews().replace(QStringLiteral("LogShowPage.qml"), "plainLogViewer"); }
    AppRouter router{navigator, {}, [] { return 400.0; }};
};

TEST_F(LogShortcutScopeTest, TheShortcutOpensTheViewerOnceAndNotASecondTime) {
    ASSERT_TRUE(loadShell("TextInput { objectName: \"field\"; focus: true; width: 200; height: 30 }"));
    LogShortcutScope scope(LogShortcutHandler::defaults(router));
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
          Qt::AltModifier | Qt::ShiftModifier}) {
        QTest::keyClick(&bench.window(), Qt::Key_L, modifiers);
    }
    test::await(base::completed());
    EXPECT_EQ(navigator.stack().size(), 1u);

    QTest::keyClick(&bench.window(), Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/logShowPage"); }));
    // The viewer shows: the shortcut again (Meta this time) opens no second one.
    QTest::keyClick(&bench.window(), Qt::Key_L, Qt::MetaModifier | Qt::ShiftModifier);
    test::await(base::completed());
    test::await(base::completed());
    EXPECT_EQ(navigator.stack().size(), 2u);
}

class AppGestureScopeTest : public ShellScreenTest {};

TEST_F(AppGestureScopeTest, ATapOnAnEmptySpotDropsTheFocusAndAPanStartsMovingTheWindow) {
    ASSERT_TRUE(load(R"(
        Item {
            objectName: "root"
            width: 400; height: 600
            property int pans: 0
            AppGestureScope {
                anchors.fill: parent
                panStartAction: function() { parent.pans += 1 }
                FocusScope {
                    anchors.fill: parent
                    focus: true
                    TextInput { objectName: "field"; x: 10; y: 10; width: 200; height: 30; focus: true; text: "abc" }
                    Rectangle {
                        objectName: "button"; x: 10; y: 100; width: 100; height: 40
                        MouseArea { anchors.fill: parent }
                    }
                }
            }
        })"));
    QQuickItem* field = bench.item(QStringLiteral("field"));
    ASSERT_TRUE(field->hasActiveFocus());
    // A tap on a control does not go through the scope.
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(50, 120));
    EXPECT_TRUE(field->hasActiveFocus());
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(300, 400));
    EXPECT_FALSE(field->hasActiveFocus());

    QQuickItem* root = bench.item(QStringLiteral("root"));
    QTest::mousePress(&bench.window(), Qt::LeftButton, {}, QPoint(300, 400));
    for (int x = 302; x <= 340; x += 2) QTest::mouseMove(&bench.window(), QPoint(x, 400));
    QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, QPoint(340, 400));
    EXPECT_EQ(root->property("pans").toInt(), 1);
}

// The observer over a real navigator; its syncs run when the test says the frame came.
class NavigationBarObserverTest : public ::testing::Test {
protected:
    NavigationBarObserverTest() { navigator.addObserver(observer); }
    void frame() {
        std::vector<std::function<void()>> due = std::move(frames);
        frames.clear();
        for (const auto& task : due) task();
    }
    static NewRoute dialog(QRgb barrier) {
        NewRoute route{QStringLiteral("/dialog")};
        route.kind = RouteKind::dialog;
        route.barrierColor = QColor::fromRgba(barrier);
        return route;
    }

    std::vector<std::function<void()>> frames;
    AppNavigator navigator;
    SystemNavigationBarOverlayObserver observer{[this](std::function<void()> task) { frames.push_back(std::move(task)); }};
};

TEST_F(NavigationBarObserverTest, ADialogPushedAndPoppedLeavesTheColourAsItWas) {
    navigator.push(NewRoute{QStringLiteral("/home")});
    navigator.push(dialog(0x8A000000));
    frame();
    ASSERT_EQ(observer.topBarrierColor(), QColor::fromRgba(0x8A000000));
    int changes = 0;
    QObject::connect(&observer, &SystemNavigationBarOverlayObserver::topBarrierColorChanged, [&] { ++changes; });

    navigator.push(dialog(0x40102030));
    EXPECT_TRUE(observer.syncPending());
    navigator.push(NewRoute{QStringLiteral("/page")});  // a page does not count
    navigator.pop();
    navigator.pop();
    frame();
    EXPECT_EQ(observer.topBarrierColor(), QColor::fromRgba(0x8A000000));
    EXPECT_EQ(changes, 0) << "one coalesced sync, with the colour unchanged";

    // A clear barrier does not count; removing every route leaves none tracked.
    navigator.push(dialog(0x00000000));
    EXPECT_FALSE(observer.syncPending());
    navigator.pushAndRemoveAll(NewRoute{QStringLiteral("/hub")});
    frame();
    EXPECT_EQ(observer.topBarrierColor(), std::nullopt);
    EXPECT_EQ(changes, 1);

    observer.dispose();
    navigator.push(dialog(0x8A000000));
    frame();
    EXPECT_EQ(observer.topBarrierColor(), std::nullopt);
}

}  // namespace
}  // namespace lumvale
