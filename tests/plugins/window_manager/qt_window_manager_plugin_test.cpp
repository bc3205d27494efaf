// The window-management plug-in on a real window, offscreen: the system refuses to move
// the window there, so dragging falls back to following the pointer.
#include "plugins/window_manager/qt_window_manager_plugin.h"

#include <QCloseEvent>
#include <QScreen>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// Refuses closing, as the application's main window does (it hides to the tray).
class RefusingWindow : public QQuickWindow {
public:
    // Counts the close events that arrive, so a test can tell a refused request from one that
    // never reached the window.
    int closeRequests = 0;

protected:
    void closeEvent(QCloseEvent* event) override {
        ++closeRequests;
        // An ignored close event leaves the window visible.
        event->ignore();
    }
};

class QtWindowManagerPluginTest : public ::testing::Test {
protected:
    QtWindowManagerPluginTest() {
        window.setGeometry(100, 100, 300, 200);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Declared before the plug-in, which is built from this window's content item: members are
    // built in this order and destroyed in reverse, so the window outlives the plug-in.
    RefusingWindow window;
    QtWindowManagerPlugin plugin{*window.contentItem()};
};

TEST_F(QtWindowManagerPluginTest, AskingToCloseReachesTheWindowWhichMayRefuse) {
    plugin.close();
    EXPECT_EQ(window.closeRequests, 1);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(QtWindowManagerPluginTest, HideShowAndMinimiseActOnTheWindow) {
    plugin.hide();
    EXPECT_FALSE(window.isVisible());
    plugin.show();
    EXPECT_TRUE(window.isVisible());
    plugin.minimize();
    EXPECT_EQ(window.windowState(), Qt::WindowMinimized);
}

TEST_F(QtWindowManagerPluginTest, ADragFollowsThePointerUntilRelease) {
    const QPoint start = window.position();
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(50, 20));
    plugin.startDragging();
    // Local positions that put the pointer at the wanted global places as the window moves.
    const QPoint anchor = start + QPoint(60, 20);
    // Reads the window's position anew on each call, because the drag changes it. With the window
    // at `start` the anchor is local (60, 20); once the window has moved by (40, 25), that same
    // local point lies at the anchor plus (40, 25).
    auto moveTo = [&](QPoint global) { QTest::mouseMove(&window, global - window.position()); };
    // The first move sets the reference point of the drag, not the press at local (50, 20).
    // Counted from the press, the next move would shift the window by (50, 25) instead of the
    // expected (40, 25).
    moveTo(anchor);
    moveTo(anchor + QPoint(40, 25));
    EXPECT_EQ(window.position(), start + QPoint(40, 25));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, anchor + QPoint(40, 25) - window.position());
    moveTo(anchor + QPoint(90, 90));
    EXPECT_EQ(window.position(), start + QPoint(40, 25)) << "released: the window stays";
}

TEST_F(QtWindowManagerPluginTest, APreventedCloseIsReportedAndLeavesTheWindowUntilAllowed) {
    // The fixture's window refuses each close by itself, so a plain one is needed to show that the
    // plug-in does the refusing.
    QQuickWindow plain;
    plain.setGeometry(100, 100, 300, 200);
    plain.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&plain));
    QtWindowManagerPlugin manager{*plain.contentItem()};
    int refused = 0;
    // Runs only for a close that was held back: the allowed close further down leaves the count at
    // 1.
    manager.setCloseListener([&] { ++refused; });
    manager.setPreventClose(true);
    manager.close();
    EXPECT_EQ(refused, 1);
    EXPECT_TRUE(plain.isVisible());
    manager.setPreventClose(false);
    manager.close();
    EXPECT_EQ(refused, 1);
    EXPECT_FALSE(plain.isVisible());
}

TEST_F(QtWindowManagerPluginTest, TheStartUpSettingsShapeTheHiddenWindow) {
    QQuickWindow hidden;
    hidden.setWindowStates(Qt::WindowMaximized);
    QtWindowManagerPlugin manager{*hidden.contentItem()};
    EXPECT_TRUE(manager.isMaximized());
    manager.unmaximize();
    manager.setTitleBarHidden();
    manager.setSize(800, 620);
    manager.setMinimumSize(800, 620);
    manager.setMaximumSize(800, 620);
    manager.setBackgroundColor(0xFFF4F9FD);
    manager.centerOnPointerScreen();
    manager.setSkipTaskbar(true);
    EXPECT_FALSE(hidden.isVisible());
    EXPECT_FALSE(manager.isMaximized());
    EXPECT_TRUE(hidden.flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(hidden.size(), QSize(800, 620));
    EXPECT_EQ(hidden.minimumSize(), QSize(800, 620));
    EXPECT_EQ(hidden.maximumSize(), QSize(800, 620));
    EXPECT_EQ(hidden.color().rgba(), 0xFFF4F9FDu);
    const QRect area = hidden.screen()->availableGeometry();
    EXPECT_EQ(hidden.position(),
              QPoint(area.x() + (area.width() - 800) / 2, area.y() + (area.height() - 620) / 2));
    // Compares the whole window type, since the bits of Qt::Tool include those of Qt::Window:
    // testing for the Qt::Window flag alone would succeed in both states.
    EXPECT_EQ(hidden.flags() & Qt::WindowType_Mask, Qt::Tool);
    manager.setSkipTaskbar(false);
    EXPECT_EQ(hidden.flags() & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(hidden.flags().testFlag(Qt::FramelessWindowHint)) << "the other flags stay";
}

TEST_F(QtWindowManagerPluginTest, WithoutAWindowEveryRequestDoesNothing) {
    // An item outside any scene has no window, so window() is null for it.
    QQuickItem loose;
    QtWindowManagerPlugin detached{loose};
    detached.minimize();
    detached.close();
    detached.startDragging();
    detached.hide();
    detached.show();
    detached.focus();
    EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace lumvale
