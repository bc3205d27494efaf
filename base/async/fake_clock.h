#pragma once
// A clock whose time moves only when told. advance(d) fires every timer due
// within d in order of due time (then creation), and lets the coroutines each
// timer wakes run before the next fires and before advance returns.
// Timers may be started from any thread: a timer started on another thread
// fires on that thread's event loop, after advance has handed it over, so a
// test waits for its effect (tests/support/run_loop.h). Advance from one thread.
#include "base/async/clock.h"

#include <cstdint>
#include <memory>

namespace base {

class FakeClock final : public Clock {
public:
    FakeClock();
    ~FakeClock() override;

    WallTime now() const override;
    MonotonicTime monotonicNow() const override;
    Timer startTimer(Duration after, std::function<void()> callback, bool periodic) override;
    void runAfter(Duration after, std::function<void()> callback) override;

    void advance(Duration by);
    // Runs what is already due and queued, without moving time.
    void flush() { advance(Duration::zero()); }
    std::size_t pendingTimers() const;
    Duration elapsed() const;

    struct Shared;

private:
    std::shared_ptr<Shared> _shared;
};

// Installs a FakeClock as the process clock for the scope of a test.
class ScopedFakeClock {
public:
    ScopedFakeClock() : _previous(setClock(&_clock)) {}
    ~ScopedFakeClock() { setClock(_previous); }
    ScopedFakeClock(const ScopedFakeClock&) = delete;
    ScopedFakeClock& operator=(const ScopedFakeClock&) = delete;

    FakeClock& operator*() { return _clock; }
    FakeClock* operator->() { return &_clock; }

private:
    FakeClock _clock;
    Clock* _previous;
};

}  // namespace base
