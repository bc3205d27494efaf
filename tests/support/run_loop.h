#pragma once
// Runs the Qt event loop until a future completes, with a generous real-time
// safety limit that fails the test instead of hanging it.
#include "base/async/clock.h"
#include "base/async/future.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace test {

constexpr std::chrono::milliseconds kSafetyLimit{30000};

// Returns true when the future completed; fails the test otherwise.
template <class T>
bool runUntilComplete(const base::Future<T>& future, std::chrono::milliseconds limit = kSafetyLimit) {
    if (future.isCompleted()) return true;
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(limit);
    // The future may complete after a failed wait, when this loop is gone.
    future.onComplete([alive = QPointer<QEventLoop>(&loop)](const base::Future<T>&) {
        if (alive) alive->quit();
    });
    loop.exec();
    if (!future.isCompleted()) {
        ADD_FAILURE() << "future did not complete within " << limit.count() << " ms";
        return false;
    }
    return true;
}

// Runs the loop until `predicate` holds (checked each turn), or fails.
template <class Predicate>
bool runUntil(Predicate predicate, std::chrono::milliseconds limit = kSafetyLimit) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (predicate()) loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (predicate()) return true;
    poll.start(1);
    guard.start(limit);
    loop.exec();
    if (!predicate()) {
        ADD_FAILURE() << "condition not met within " << limit.count() << " ms";
        return false;
    }
    return true;
}

// Runs the loop, moving the fake clock `clock` in small steps, until `done`
// holds: for work that waits on the fake clock and on real I/O in turn.
template <class FakeClock, class Predicate>
bool runUntilAdvancing(FakeClock& clock, Predicate done) {
    return runUntil([&] {
        if (done()) return true;
        clock.advance(base::Duration(10));
        return done();
    });
}

// Result of a future run to its end with runUntilAdvancing (rethrows its error).
template <class FakeClock, class T>
T settleAdvancing(FakeClock& clock, const base::Future<T>& future) {
    EXPECT_TRUE(runUntilAdvancing(clock, [&] { return future.isCompleted(); }));
    return future.result();
}

// Result of a completed future (rethrows its error).
template <class T>
T await(const base::Future<T>& future) {
    runUntilComplete(future);
    return future.result();
}

}  // namespace test
