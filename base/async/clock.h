#pragma once
// Time for the application: wall time, monotonic time and timers, behind one
// interface so that tests can drive time with FakeClock.
#include <chrono>
#include <functional>
#include <memory>

namespace base {

using Duration = std::chrono::milliseconds;

class TimerImpl {
public:
    virtual ~TimerImpl() = default;
    virtual void cancel() = 0;
    virtual bool isActive() const = 0;
};

// A running timer. Dropping the handle cancels it, so a callback can never
// outlive the object that owns the handle.
class Timer {
public:
    Timer() = default;
    explicit Timer(std::unique_ptr<TimerImpl> impl) : _impl(std::move(impl)) {}
    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&& other) noexcept {
        cancel();
        _impl = std::move(other._impl);
        return *this;
    }
    ~Timer() { cancel(); }

    void cancel() {
        if (_impl) _impl->cancel();
    }
    bool isActive() const { return _impl && _impl->isActive(); }

private:
    std::unique_ptr<TimerImpl> _impl;
};

class Clock {
public:
    using WallTime = std::chrono::system_clock::time_point;
    using MonotonicTime = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual WallTime now() const = 0;
    virtual MonotonicTime monotonicNow() const = 0;
    // `callback` runs on a later turn of the calling thread's event loop.
    virtual Timer startTimer(Duration after, std::function<void()> callback, bool periodic) = 0;
    // A one-shot that nobody can cancel, for work that owns itself (delay).
    virtual void runAfter(Duration after, std::function<void()> callback) = 0;

    Timer oneShot(Duration after, std::function<void()> callback) {
        return startTimer(after, std::move(callback), false);
    }
    Timer periodic(Duration every, std::function<void()> callback) {
        return startTimer(every, std::move(callback), true);
    }

    // The real clock (Qt timers on the calling thread's event loop).
    static Clock& system();
};

// The process clock that code uses when none is injected: the system clock
// unless a test installed a FakeClock.
Clock& clock();
// Installs `clock` (nullptr restores the system clock); returns the previous one.
Clock* setClock(Clock* clock);

}  // namespace base
