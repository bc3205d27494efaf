#pragma once
// Another window of the desktop that the person turns to, and back from; and where a
// window keeps its keyboard meanwhile.
#include "tests/support/run_loop.h"

#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

namespace test {

// The item that has `window`'s keyboard, or will have it once the window is active again:
// the end of the focus scopes' chain from the window's content. An inactive window has no
// active focus item but keeps that chain, which a page's own move may still change.
inline const QQuickItem* windowKeyboard(const QQuickWindow& window) {
    const QQuickItem* item = window.contentItem();
    while (item && item->isFocusScope() && item->scopedFocusItem()) item = item->scopedFocusItem();
    return item;
}

// Types `key` where the person types: into the window that has the desktop's keyboard,
// which is not the screen's own window while another window is active.
inline void typeWhereTheKeyboardIs(char key) {
    QWindow* focused = QGuiApplication::focusWindow();
    ASSERT_TRUE(focused) << "no window has the desktop's keyboard";
    QTest::keyClick(focused, key);
}

// A plain window that takes the desktop's keyboard from `window` (`turnTo`) until the
// person comes back (`turnBack`): `window` is inactive meanwhile, as when the person
// reads their mail, and keeps its own keyboard where they left it (`keptWhereLeft`).
// Each turn waits, with a limit, until the activation has arrived; a test checks with
// ASSERT_NO_FATAL_FAILURE. Thread rule: the GUI thread.
class AnotherWindow {
public:
    void turnTo(QQuickWindow& window) {
        _window.resize(200, 200);
        _window.show();
        _window.requestActivate();
        ASSERT_TRUE(runUntil([&] { return _window.isActive() && !window.isActive(); })) << "the other window is active";
        _left = windowKeyboard(window);
        ASSERT_TRUE(_left) << "the window had no keyboard item to keep";
    }
    void turnBack(QQuickWindow& window) {
        window.requestActivate();
        ASSERT_TRUE(runUntil([&] { return window.isActive(); })) << "the window is active again";
    }
    // Whether `window` still keeps its keyboard where it was when the person turned away:
    // nothing that happened in it meanwhile took it.
    bool keptWhereLeft(const QQuickWindow& window) const { return _left && windowKeyboard(window) == _left; }

private:
    QWindow _window;
    QPointer<const QQuickItem> _left;
};

}  // namespace test
