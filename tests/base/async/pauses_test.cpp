/*
 * Checks that a pause ends in two ways: when its time has passed on the clock, or when the object
 * that issued it is destroyed. In both cases the waiting coroutine resumes and reports whether its
 * owner still exists.
 */
#include "base/async/pauses.h"

#include "base/async/dispatcher.h"
#include "base/async/fake_clock.h"
#include "base/async/lifetime.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr base::Duration kPause{5000};

// An owner's coroutine: it pauses, then reports whether its owner is still there.
base::Future<bool> pauseThenLook(base::Pauses& pauses, base::LifetimeWatch owner) {
    // The pauses reference is used before suspending and not afterwards, because the object may be
    // destroyed during the wait.
    const base::Future<void> pause = pauses.after(kPause);
    co_await pause;
    co_return static_cast<bool>(owner);
}

TEST(Pauses, EndWhenTheirTimeHasPassed) {
    base::FakeClock clock;
    base::Pauses pauses(clock);
    const base::Lifetime owner;
    const base::Future<bool> first = pauseThenLook(pauses, owner.watch());
    const base::Future<bool> second = pauseThenLook(pauses, owner.watch());
    // Stops at 4999 of 5000.
    clock.advance(kPause - base::Duration(1));
    EXPECT_FALSE(first.isCompleted());
    clock.advance(base::Duration(1));
    ASSERT_TRUE(first.isCompleted() && second.isCompleted());
    EXPECT_TRUE(first.result());
    EXPECT_TRUE(second.result());
}

TEST(Pauses, EndWhenTheirOwnerGoesThoughTheClockNeverFires) {
    base::Future<bool> paused;
    {
        base::FakeClock clock;
        auto owner = std::make_unique<base::Lifetime>();
        auto pauses = std::make_unique<base::Pauses>(clock);
        paused = pauseThenLook(*pauses, owner->watch());
        // The owner goes first, so the coroutine finds it gone once destroying the pauses wakes
        // it.
        owner.reset();
        pauses.reset();
    }  // the clock goes with its timer unfired
    // Runs the posted resumption; no time was advanced.
    base::drainPosted();
    ASSERT_TRUE(paused.isCompleted()) << "the coroutine stayed suspended";
    EXPECT_FALSE(paused.result()) << "it found its owner gone";
}

}  // namespace
