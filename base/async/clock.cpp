/*
 * Implements the real clock on Qt timers and std::chrono, and holds the process-wide clock
 * pointer. When a timer expires, its callback goes through the thread's dispatcher queue.
 */
#include "base/async/clock.h"

#include "base/async/dispatcher.h"

#include <QTimer>

#include <atomic>

namespace base {
namespace {

// The callback runs from the dispatcher, outside QTimer's signal, so it may
// drop the handle (and so this object) safely; cancelling stops a run that was
// already queued.
class QtTimer final : public TimerImpl {
public:
    QtTimer(Duration after, std::function<void()> callback, bool periodic)
        : _callback(std::make_shared<std::function<void()>>(std::move(callback))) {
        _timer.setSingleShot(!periodic);
        _timer.setTimerType(Qt::PreciseTimer);
        // The lambda holds only a weak pointer, so once cancel() drops the owning one, a queued
        // run finds nothing to lock. Locking also keeps the function alive while it runs, even if
        // it cancels its own timer.
        QObject::connect(&_timer, &QTimer::timeout, [weak = std::weak_ptr(_callback)] {
            post([weak] {
                if (auto callback = weak.lock()) (*callback)();
            });
        });
        _timer.start(after);
    }
    void cancel() override {
        _timer.stop();
        _callback.reset();
    }
    bool isActive() const override { return _timer.isActive(); }

private:
    QTimer _timer;
    std::shared_ptr<std::function<void()>> _callback;
};

class SystemClock final : public Clock {
public:
    WallTime now() const override { return std::chrono::system_clock::now(); }
    MonotonicTime monotonicNow() const override { return std::chrono::steady_clock::now(); }
    Timer startTimer(Duration after, std::function<void()> callback, bool periodic) override {
        return Timer(std::make_unique<QtTimer>(after, std::move(callback), periodic));
    }
    void runAfter(Duration after, std::function<void()> callback) override {
        // No handle exists here, so the lambda owns the callback until the timer fires.
        QTimer::singleShot(after, Qt::PreciseTimer, [callback = std::move(callback)] { post(callback); });
    }
};

std::atomic<Clock*>& current() {
    static std::atomic<Clock*> c{nullptr};
    return c;
}

}  // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

Clock& clock() {
    Clock* c = current().load();
    return c ? *c : Clock::system();
}

// The exchange installs the new pointer and fetches the old one in a single atomic step. The
// pointer is not owned: the caller must keep the clock alive while it is installed.
Clock* setClock(Clock* clock) { return current().exchange(clock); }

}  // namespace base
