#pragma once
// Another window of the desktop that the person turns to, and back from.
#include "tests/support/run_loop.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace test {

// A plain window that takes the desktop's keyboard from `window` (`turnTo`) until the
// person comes back (`turnBack`): `window` is inactive meanwhile, as when the person
// reads their mail. Each waits, with a limit, until the activation has arrived; a test
// checks with ASSERT_NO_FATAL_FAILURE. Thread rule: the GUI thread.
class AnotherWindow {
public:
    void turnTo(QWindow& window) {
        _window.resize(200, 200);
        _window.show();
        _window.requestActivate();
        ASSERT_TRUE(runUntil([&] { return _window.isActive() && !window.isActive(); })) << "the other window is active";
    }
    void turnBack(QWindow& window) {
        window.requestActivate();
        ASSERT_TRUE(runUntil([&] { return window.isActive(); })) << "the window is active again";
    }

private:
    QWindow _window;
};

}  // namespace test
