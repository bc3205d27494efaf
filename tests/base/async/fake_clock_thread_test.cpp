/*
 * Checks that a fake clock shared between threads runs a timer's callback on the thread that
 * started it. The worker starts its timers, sets a flag and enters its event loop. The test thread
 * waits for that flag before it advances the clock, as otherwise the time could pass before the
 * timers exist.
 */
#include "base/async/fake_clock.h"

#include "tests/support/run_loop.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace {

// A thread with a loop that starts timers on the shared fake clock.
class TimerThread : public QThread {
public:
    explicit TimerThread(base::FakeClock& clock) : _clock(clock) {}
    // Instead: one timer without a handle, which nothing cancels when the thread ends.
    bool detached = false;

    // Written on the worker and polled from the test thread, hence atomic.
    std::atomic<bool> armed{false};
    std::atomic<bool> fired{false};
    std::atomic<bool> firedOnOwnThread{false};
    std::atomic<bool> cancelledFired{false};

protected:
    void run() override {
        if (detached) {
            _clock.runAfter(base::Duration(5000), [this] { fired = true; });
            armed = true;
            exec();
            return;
        }
        base::Timer timer = _clock.oneShot(base::Duration(5000), [this] {
            // Stored before fired, so a test that has seen fired can read the thread check at
            // once.
            firedOnOwnThread = QThread::currentThread() == this;
            fired = true;
        });
        base::Timer cancelled = _clock.oneShot(base::Duration(5000), [this] { cancelledFired = true; });
        cancelled.cancel();
        armed = true;
        exec();
    }

private:
    base::FakeClock& _clock;
};

TEST(FakeClockThreads, TimerOfAWorkerThreadFiresOnThatThreadOnlyWhenDue) {
    base::FakeClock clock;
    TimerThread thread(clock);
    thread.start();
    ASSERT_TRUE(test::runUntil([&] { return thread.armed.load(); }));

    clock.advance(base::Duration(4999));
    EXPECT_EQ(clock.pendingTimers(), 1u);  // the cancelled one is gone, the other not due
    clock.advance(base::Duration(1));
    ASSERT_TRUE(test::runUntil([&] { return thread.fired.load(); }));
    EXPECT_TRUE(thread.firedOnOwnThread);
    EXPECT_FALSE(thread.cancelledFired);

    thread.quit();
    thread.wait();
}

TEST(FakeClockThreads, TimerOfAnEndedThreadIsDropped) {
    base::FakeClock clock;
    TimerThread thread(clock);
    thread.detached = true;
    thread.start();
    ASSERT_TRUE(test::runUntil([&] { return thread.armed.load(); }));
    thread.quit();
    thread.wait();
    // The ended thread's timer still counts until it falls due at 5000. Advancing to 10000 then
    // removes it without running its callback.
    EXPECT_EQ(clock.pendingTimers(), 1u);
    clock.advance(base::Duration(10000));
    EXPECT_EQ(clock.pendingTimers(), 0u);
    EXPECT_FALSE(thread.fired);
}

}  // namespace
