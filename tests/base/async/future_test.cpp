/*
 * Pins down how futures, timers, streams and lifetimes behave when coroutines use them. The tests
 * complete a future, advance a fake clock or add to a stream, then run the loop, because awaiters
 * and listeners are resumed through posted work and not inside the completing call. The small
 * coroutines at the top supply the waiting sides, either recording what they receive or failing on
 * demand. Coroutines that take a vector by reference need it to outlive them, so the tests declare
 * it first.
 */
#include "base/async.h"
#include "base/async/fake_clock.h"
#include "base/async/until_stopped.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using base::Completer;
using base::Future;

namespace {

// The future is taken by value and so lives in the coroutine frame, while out stays the caller's
// vector.
Future<void> awaitInto(Future<int> source, std::vector<int>& out) {
    out.push_back(co_await source);
}

Future<void> recordOrder(Future<int> source, std::vector<std::string>& events) {
    events.push_back("before await");
    int v = co_await source;
    events.push_back("resumed " + std::to_string(v));
}

// Turns a runtime_error from the awaited future into an ordinary string result, so a test can
// compare messages. Other exception types would end up as the error of the returned future.
Future<std::string> awaitError(Future<int> source) {
    try {
        co_await source;
    } catch (const std::runtime_error& e) {
        co_return e.what();
    }
    co_return "no error";
}

Future<int> completesWith(Future<void> gate, int value) {
    co_await gate;
    co_return value;
}

// The message pointer is kept across the wait, so it must still be valid when the gate opens;
// string literals are.
Future<void> failsAfter(Future<void> gate, const char* message) {
    co_await gate;
    throw std::runtime_error(message);
}

// Restores the uncaught-error handler after each test that replaces it.
class HandlerScope {
public:
    explicit HandlerScope(base::UncaughtErrorHandler h) : _previous(base::setUncaughtErrorHandler(std::move(h))) {}
    // Handlers in these tests capture a local vector by reference. The scope is declared after
    // that vector and destroyed before it, so the handler is gone before the vector is.
    ~HandlerScope() { base::setUncaughtErrorHandler(std::move(_previous)); }

private:
    base::UncaughtErrorHandler _previous;
};

}  // namespace

TEST(Future, TwoAwaitersBothReceiveTheValue) {
    Completer<int> completer;
    std::vector<int> received;
    auto a = awaitInto(completer.future(), received);
    auto b = awaitInto(completer.future(), received);
    completer.complete(42);
    EXPECT_TRUE(received.empty()) << "completion must not resume awaiters inline";
    // Both coroutines are still suspended here, and running the loop until the pair is done
    // resumes them.
    test::runUntilComplete(base::waitAll(std::vector<Future<void>>{a, b}));
    EXPECT_EQ(received, (std::vector<int>{42, 42}));
}

TEST(Future, AwaitingACompletedFutureDoesNotResumeInline) {
    std::vector<std::string> events;
    // The value is there before the wait starts, yet the coroutine suspends at co_await and
    // control comes back here. The resumption comes once the loop runs, which puts "caller
    // continues" ahead of "resumed 7".
    auto done = recordOrder(Future<int>::value(7), events);
    events.push_back("caller continues");
    test::runUntilComplete(done);
    EXPECT_EQ(events, (std::vector<std::string>{"before await", "caller continues", "resumed 7"}));
}

TEST(Future, AnExceptionReachesEveryAwaiter) {
    Completer<int> completer;
    auto a = awaitError(completer.future());
    auto b = awaitError(completer.future());
    completer.completeError(std::runtime_error("boom"));
    EXPECT_EQ(test::await(a), "boom");
    EXPECT_EQ(test::await(b), "boom");
}

TEST(Future, CompletingTwiceIsRejected) {
    Completer<int> completer;
    completer.complete(1);
    // The second call throws and leaves the first value in place.
    EXPECT_THROW(completer.complete(2), std::logic_error);
    EXPECT_EQ(completer.future().result(), 1);
}

TEST(Future, TimeoutThrowsWhileTheOperationStillCompletesLater) {
    base::ScopedFakeClock clock;
    Completer<void> gate;
    auto operation = completesWith(gate.future(), 5);
    auto limited = base::timeout(operation, 800ms);
    // The limit is 800ms: at 799 the wait is still open, and the next millisecond ends it with the
    // exception.
    clock->advance(799ms);
    EXPECT_FALSE(limited.isCompleted());
    clock->advance(1ms);
    ASSERT_TRUE(limited.isCompleted());
    EXPECT_THROW(limited.result(), base::TimeoutException);

    // Timing out ended the wait but not the operation, which is still suspended at its gate and
    // can finish with 5.
    gate.complete();
    test::runUntilComplete(operation);
    EXPECT_EQ(operation.result(), 5);  // the late result is there, and dropped by the wait
    EXPECT_THROW(limited.result(), base::TimeoutException);
}

TEST(Future, AListenerDoesNotKeepAFutureNobodyCanCompleteAlive) {
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    {
        Completer<int> never;
        never.future().onComplete([captured](const Future<int>&) {});
        // The pending one-second timer on the system clock must not keep the future alive either,
        // although the wait refers to it.
        base::timeout(never.future(), 1s, base::Clock::system());
        // Drops the test's own reference. The listener's copy is then the last one, so watch
        // expires exactly when the listener is destroyed.
        captured.reset();
    }
    EXPECT_TRUE(watch.expired()) << "the listener must be freed with its future";
}

TEST(Future, ACompletedFutureOutlivesItsLastHandleUntilListenersRan) {
    int seen = 0;
    {
        Completer<int> completer;
        completer.future().onComplete([&seen](const Future<int>& done) { seen = done.result(); });
        // The listener has not run when the block ends and the completer goes, so the posted
        // delivery has to hold the value until then.
        completer.complete(7);
    }
    test::runUntil([&] { return seen == 7; });
    EXPECT_EQ(seen, 7);
}

TEST(Future, TimeoutPassesAResultThatArrivesInTime) {
    base::ScopedFakeClock clock;
    Completer<int> completer;
    auto limited = base::timeout(completer.future(), 2s);
    completer.complete(9);
    // No time is advanced here, so the result gets through well before the two-second limit.
    clock->flush();
    EXPECT_EQ(limited.result(), 9);
    EXPECT_EQ(clock->pendingTimers(), 0u) << "the limit's timer must be cancelled";
}

TEST(Future, WaitAllKeepsOrderAndFailsWithTheFirstError) {
    Completer<int> first, second, third;
    auto all = base::waitAll(std::vector<Future<int>>{first.future(), second.future(), third.future()});
    // Completed in the order 3, 1, 2, while the result follows the positions in the input vector.
    third.complete(3);
    first.complete(1);
    second.complete(2);
    EXPECT_EQ(test::await(all), (std::vector<int>{1, 2, 3}));

    Completer<void> gateA, gateB;
    auto late = failsAfter(gateA.future(), "late");
    // The future that fails first stands second in the list, so the error is chosen by time and
    // not by position.
    auto failing = base::waitAll(std::vector<Future<void>>{late, failsAfter(gateB.future(), "early")});
    gateB.complete();
    test::runUntilComplete(failing);
    // The other future fails too before the result is read, which shows that a later error does
    // not replace the first.
    gateA.complete();
    test::runUntilComplete(late);
    try {
        failing.result();
        FAIL() << "waitAll must fail";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "early");
    }
}

// The stop's reason as the error the race ends with.
static std::exception_ptr stoppedWith(const Future<std::string>& stop) {
    return std::make_exception_ptr(std::runtime_error(stop.result()));
}

static std::string outcomeOf(const Future<int>& raced) {
    // Waits without reading the result, so an error surfaces in the try block below and comes back
    // as its message.
    test::runUntilComplete(raced);
    try {
        return std::to_string(raced.result());
    } catch (const std::runtime_error& e) {
        return e.what();
    }
}

TEST(Future, UntilStoppedEndsWithWhicheverComesFirst) {
    Completer<int> work;
    Completer<std::string> stop;
    auto raced = base::untilStopped(work.future(), stop.future(), stoppedWith);
    work.complete(4);
    EXPECT_EQ(outcomeOf(raced), "4");
    stop.complete("late");  // after the work: nothing changes

    Completer<int> abandoned;
    Completer<std::string> cancel;
    auto stopped = base::untilStopped(abandoned.future(), cancel.future(), stoppedWith);
    cancel.complete("cancelled");
    EXPECT_EQ(outcomeOf(stopped), "cancelled");
    // The abandoned work goes on; its late error is nobody's.
    abandoned.completeError(std::runtime_error("ignored"));
    // Lets the late error pass through the loop while the stopped race already has its outcome.
    test::runUntilComplete(abandoned.future());
}

TEST(Future, UntilStoppedLetsAStopThatAlreadyHappenedWinOverFinishedWork) {
    Completer<std::string> stop;
    stop.complete("deadline");
    // Both sides are complete before the race begins, so order of completion cannot decide it: the
    // stop takes precedence over the value 1.
    auto raced = base::untilStopped(Future<int>::value(1), stop.future(), stoppedWith);
    EXPECT_EQ(outcomeOf(raced), "deadline");
}

TEST(Future, WaitAllOfNothingCompletes) {
    auto all = base::waitAll(std::vector<Future<int>>{});
    EXPECT_TRUE(test::await(all).empty());
}

TEST(Future, SpawnedWorkReportsItsErrorToTheHandler) {
    std::vector<std::string> reported;
    // Collects messages through the replaced handler, since a spawned coroutine has no awaiter to
    // receive its error.
    HandlerScope scope([&](std::exception_ptr e) { reported.push_back(base::describeException(e)); });
    Completer<void> gate;
    base::spawn([&]() { return failsAfter(gate.future(), "detached failure"); });
    // Without co_await or co_return this lambda is a plain function, so it throws before a future
    // exists and spawn itself has to catch it. It is reported first although spawned second,
    // because the other failure waits for the gate.
    base::spawn([]() -> Future<void> { throw std::runtime_error("thrown before any wait"); });
    gate.complete();
    test::runUntil([&] { return reported.size() == 2; });
    EXPECT_EQ(reported, (std::vector<std::string>{"thrown before any wait", "detached failure"}));
}

TEST(Future, AFailedFutureNobodyListenedToIsReported) {
    std::vector<std::string> reported;
    HandlerScope scope([&](std::exception_ptr e) { reported.push_back(base::describeException(e)); });
    { Future<int>::error(std::make_exception_ptr(std::runtime_error("dropped"))); }
    // Checked without running the loop: the report is made as the last handle to the unread error
    // is destroyed.
    EXPECT_EQ(reported, (std::vector<std::string>{"dropped"}));
    {
        auto read = Future<int>::error(std::make_exception_ptr(std::runtime_error("read")));
        EXPECT_THROW(read.result(), std::runtime_error);
    }
    EXPECT_EQ(reported.size(), 1u) << "an error read through result() was handled";
}

TEST(FakeClock, ATimerFiresExactlyAtItsDueTime) {
    base::FakeClock clock;
    int fired = 0;
    auto timer = clock.oneShot(90s, [&] { ++fired; });
    // 90s is 90000ms, so this stops one millisecond short.
    clock.advance(89999ms);
    EXPECT_EQ(fired, 0);
    clock.advance(1ms);
    EXPECT_EQ(fired, 1);
    clock.advance(1h);
    EXPECT_EQ(fired, 1);
}

TEST(FakeClock, TimersFireInDueOrderAndPeriodicRepeats) {
    base::FakeClock clock;
    std::vector<std::string> fired;
    // Records the clock's time as seen inside the callback. In a single 30s advance it reads 15000
    // and then 30000, so the clock steps to each due time and does not jump to the end.
    auto periodic = clock.periodic(15s, [&] { fired.push_back("poll@" + std::to_string(clock.elapsed().count())); });
    auto once = clock.oneShot(20s, [&] { fired.push_back("once"); });
    auto cancelled = clock.oneShot(10s, [&] { fired.push_back("cancelled"); });
    cancelled.cancel();
    clock.advance(30s);
    EXPECT_EQ(fired, (std::vector<std::string>{"poll@15000", "once", "poll@30000"}));
}

TEST(FakeClock, CoroutinesWokenByATimerRunBeforeAdvanceReturns) {
    base::FakeClock clock;
    std::vector<std::string> events;
    // A named lambda: a coroutine lambda's captures live in the lambda object.
    auto body = [&]() -> Future<void> {
        co_await base::delay(3s, clock);
        events.push_back("after delay");
        co_await base::delay(2s, clock);
        events.push_back("after second delay");
    };
    // The body runs up to its first delay during this call, so that delay counts from 0 and ends
    // at 3s. The second starts at 3s and ends at 5s, which the next two advances reach.
    auto work = body();
    clock.advance(3s);
    EXPECT_EQ(events, (std::vector<std::string>{"after delay"}));
    clock.advance(2s);
    EXPECT_EQ(events.size(), 2u);
    EXPECT_TRUE(work.isCompleted());
}

TEST(FakeClock, DroppingTheHandleCancelsTheTimer) {
    base::FakeClock clock;
    int fired = 0;
    { auto timer = clock.oneShot(1s, [&] { ++fired; }); }
    clock.advance(2s);
    EXPECT_EQ(fired, 0);
}

TEST(SystemClock, ATimerMayDropItsOwnHandleWhileFiring) {
    auto holder = std::make_unique<base::Timer>();
    bool fired = false;
    *holder = base::Clock::system().oneShot(1ms, [&] {
        fired = true;
        // Destroys the timer handle while its own callback is still running, which the clock has
        // to tolerate.
        holder.reset();
    });
    test::runUntil([&] { return fired; });
    EXPECT_EQ(holder, nullptr);
}

TEST(Stream, AListenerAddedDuringDeliveryDoesNotReceiveThatEvent) {
    base::StreamController<int> controller;
    std::vector<std::string> seen;
    base::StreamSubscription late;
    auto first = controller.stream().listen([&](int v) {
        seen.push_back("first " + std::to_string(v));
        // The check keeps the second event from subscribing again. Event 1 reaches the first
        // listener alone, and event 2 reaches both in the order they subscribed, giving three
        // entries.
        if (!late.isActive())
            late = controller.stream().listen([&](int w) { seen.push_back("late " + std::to_string(w)); });
    });
    controller.add(1);
    EXPECT_TRUE(seen.empty()) << "delivery is never inline";
    test::runUntil([&] { return !seen.empty(); });
    controller.add(2);
    test::runUntil([&] { return seen.size() == 3; });
    EXPECT_EQ(seen, (std::vector<std::string>{"first 1", "first 2", "late 2"}));
}

TEST(Stream, CancelledListenersAndErrorsAndNext) {
    base::StreamController<std::string> controller;
    std::vector<std::string> seen;
    auto sub = controller.stream().listen([&](const std::string& v) { seen.push_back(v); },
                                          [&](std::exception_ptr e) { seen.push_back(base::describeException(e)); });
    // Takes one event: it completes with "a", and the error that follows goes to the listener.
    auto next = controller.stream().next();
    controller.add("a");
    controller.addError(std::make_exception_ptr(std::runtime_error("bad")));
    EXPECT_EQ(test::await(next), "a");
    test::runUntil([&] { return seen.size() == 2; });
    // Cancelled before the next add, so seen stays at two entries.
    sub.cancel();
    controller.add("after cancel");
    controller.close();
    // A closed stream has no next event, so this future ends with an error and does not wait
    // forever.
    auto afterClose = controller.stream().next();
    test::runUntilComplete(afterClose);
    EXPECT_THROW(afterClose.result(), std::runtime_error);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "bad"}));
}

namespace {
// An object whose coroutine may outlive it. The coroutine holds a plain this pointer, so it has to
// learn after the wait whether the object still exists.
class Owner {
public:
    Future<void> waitThenTouch(Future<void> gate) {
        // Taken before the wait and kept in the coroutine frame, so checking it later does not
        // read a member of an object that may be gone.
        auto alive = _lifetime.watch();
        co_await gate;
        if (!alive) co_return;
        _touched = true;  // would be a use-after-free without the guard
    }
    bool touched() const { return _touched; }

private:
    bool _touched = false;
    base::Lifetime _lifetime;
};
}  // namespace

TEST(Lifetime, AGuardedCoroutineDoesNotTouchADestroyedOwner) {
    Completer<void> gate;
    auto owner = std::make_unique<Owner>();
    auto work = owner->waitThenTouch(gate.future());
    owner.reset();
    gate.complete();
    test::runUntilComplete(work);
    // The coroutine leaves through its early co_return, which counts as normal completion.
    EXPECT_FALSE(work.hasError());

    Owner living;
    Completer<void> gate2;
    auto work2 = living.waitThenTouch(gate2.future());
    gate2.complete();
    test::runUntilComplete(work2);
    EXPECT_TRUE(living.touched());
}
