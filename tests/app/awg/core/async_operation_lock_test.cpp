/*
 * Drives the lock's queue with timed actions on a fake clock, so that the order of entry, the
 * limit on waiting and the recovery after a failure can be checked to the millisecond. The
 * fixture's actions write their start time into a shared list, and the tests read the order of
 * entry from it. Nothing runs until the clock is flushed or advanced, so each test queues its
 * entries first and then moves the time.
 */
#include "app/awg/core/async_operation_lock.h"

#include "base/async/combinators.h"
#include "base/async/fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {
namespace {

using std::chrono::seconds;

class AsyncOperationLockTest : public ::testing::Test {
protected:
    // An action that records when it began, runs `duration` on the fake clock
    // and then answers `value` (or fails when `value` is negative).
    auto action(std::string name, base::Duration duration, int value) {
        // The captures live in the closure and not in the coroutine frame, so whoever runs the
        // action must keep the closure alive until its future completes.
        return [this, name, duration, value]() -> base::Future<int> {
            began.push_back(name + "@" + std::to_string(clock.elapsed().count()));
            co_await base::delay(duration, clock);
            if (value < 0) throw std::runtime_error(name + " failed");
            co_return value;
        };
    }

    base::FakeClock clock;
    AsyncOperationLock lock{clock};
    std::vector<std::string> began;
};

TEST_F(AsyncOperationLockTest, RunsOneAtATimeInCallOrderEvenAfterAFailure) {
    auto first = lock.synchronized(action("first", seconds(1), -1), seconds(5));
    bool firstDoneWhenSecondBegan = false;
    auto second = lock.synchronized(
        [&]() -> base::Future<int> {
            firstDoneWhenSecondBegan = first.isCompleted();
            co_return 2;
        },
        seconds(5));
    EXPECT_TRUE(began.empty());  // even an idle lock is entered on a later turn

    // One second ends the failing holder, and the same advance lets the second entry in: an error
    // releases the lock just as a result does.
    clock.advance(seconds(1));
    EXPECT_EQ(began, std::vector<std::string>{"first@0"});
    EXPECT_THROW(first.result(), std::runtime_error);
    EXPECT_TRUE(firstDoneWhenSecondBegan);
    EXPECT_EQ(second.result(), 2);
}

// The limit covers the wait to enter and not the run: the holder has a limit of 5 s too, yet runs
// its 8 s to the end.
TEST_F(AsyncOperationLockTest, AWaiterThatTimesOutNeverRunsAndTheNextEntersWhenTheHolderEnds) {
    auto holder = lock.synchronized(action("holder", seconds(8), 1), seconds(5));
    auto waiter = lock.synchronized(action("waiter", seconds(0), 2), seconds(5));
    auto third = lock.synchronized(action("third", seconds(0), 3), seconds(60));

    clock.advance(seconds(5));
    ASSERT_TRUE(waiter.hasError());
    try {
        waiter.result();
    } catch (const base::TimeoutException& timeout) {
        EXPECT_STREQ(timeout.what(), "Timed out waiting to enter the serialized operation");
        EXPECT_EQ(timeout.limit(), seconds(5));
    }
    EXPECT_FALSE(third.isCompleted());

    clock.advance(seconds(3));
    EXPECT_EQ(holder.result(), 1);
    EXPECT_EQ(third.result(), 3);
    // Times are in milliseconds: 5 s and 3 s were advanced, so the third entry began at 8000, the
    // moment the holder ended. The waiter left no entry although its turn would have come before.
    EXPECT_EQ(began, (std::vector<std::string>{"holder@0", "third@8000"}));
}

TEST_F(AsyncOperationLockTest, ANestedEntryFailsAfterItsLimitInsteadOfHanging) {
    // The inner entry waits for the outer one to leave, and the outer one waits for the inner
    // result. Only the inner limit breaks that circle, and its timeout passes out through the
    // outer future.
    auto outer = lock.synchronized(
        [this]() -> base::Future<int> { co_return co_await lock.synchronized(action("inner", seconds(0), 1), seconds(5)); },
        seconds(5));
    clock.advance(seconds(5) - base::Duration(1));
    EXPECT_FALSE(outer.isCompleted());
    clock.advance(base::Duration(1));
    EXPECT_THROW(outer.result(), base::TimeoutException);
    EXPECT_TRUE(began.empty());

    // The lock is free again afterwards.
    auto next = lock.synchronized(action("next", seconds(0), 4), seconds(5));
    clock.flush();
    EXPECT_EQ(next.result(), 4);
}

}  // namespace
}  // namespace lumvale
