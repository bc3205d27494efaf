#include "base/async/fake_clock.h"

#include "base/async/dispatcher.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace base {

struct FakeClock::Shared {
    struct Entry {
        Duration period;
        bool periodic;
        std::function<void()> callback;
        LoopRef loop;  // the loop of the thread that started the timer
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    using Key = std::pair<Duration, std::uint64_t>;  // due time, then creation order

    // Timers may be started and cancelled on worker threads while the test's
    // thread advances the clock.
    mutable std::mutex mutex;
    Duration elapsed{0};
    std::uint64_t nextId = 0;
    std::map<Key, Entry> timers;

    std::uint64_t add(Duration after, std::function<void()> callback, bool periodic,
                      std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false));
};

namespace {

class FakeTimer final : public TimerImpl {
public:
    FakeTimer(std::weak_ptr<FakeClock::Shared> shared, std::uint64_t id, std::shared_ptr<std::atomic<bool>> cancelled)
        : _shared(std::move(shared)), _id(id), _cancelled(std::move(cancelled)) {}
    void cancel() override {
        // Also stops a run already handed to the timer's own loop.
        *_cancelled = true;
        if (auto s = _shared.lock()) {
            std::lock_guard lock(s->mutex);
            if (auto it = find(*s); it != s->timers.end()) s->timers.erase(it);
        }
    }
    bool isActive() const override {
        auto s = _shared.lock();
        if (!s) return false;
        std::lock_guard lock(s->mutex);
        return find(*s) != s->timers.end();
    }

private:
    std::map<FakeClock::Shared::Key, FakeClock::Shared::Entry>::iterator find(FakeClock::Shared& s) const {
        for (auto it = s.timers.begin(); it != s.timers.end(); ++it) {
            if (it->first.second == _id) return it;
        }
        return s.timers.end();
    }

    std::weak_ptr<FakeClock::Shared> _shared;
    std::uint64_t _id;
    std::shared_ptr<std::atomic<bool>> _cancelled;
};

}  // namespace

FakeClock::FakeClock() : _shared(std::make_shared<Shared>()) {}
FakeClock::~FakeClock() = default;

Clock::WallTime FakeClock::now() const {
    // A fixed, plausible start (2026-01-01 UTC) plus the time advanced so far.
    static const WallTime start = WallTime(std::chrono::seconds(1767225600));
    return start + elapsed();
}

Clock::MonotonicTime FakeClock::monotonicNow() const { return MonotonicTime(elapsed()); }

Duration FakeClock::elapsed() const {
    std::lock_guard lock(_shared->mutex);
    return _shared->elapsed;
}

std::size_t FakeClock::pendingTimers() const {
    std::lock_guard lock(_shared->mutex);
    return _shared->timers.size();
}

std::uint64_t FakeClock::Shared::add(Duration after, std::function<void()> callback, bool periodic,
                                     std::shared_ptr<std::atomic<bool>> cancelled) {
    if (after < Duration::zero()) after = Duration::zero();
    // A zero period would fire forever within one advance.
    if (periodic && after == Duration::zero()) after = Duration(1);
    std::lock_guard lock(mutex);
    const std::uint64_t id = nextId++;
    timers.emplace(Key{elapsed + after, id}, Entry{after, periodic, std::move(callback), currentLoop(), std::move(cancelled)});
    return id;
}

Timer FakeClock::startTimer(Duration after, std::function<void()> callback, bool periodic) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    const auto id = _shared->add(after, std::move(callback), periodic, cancelled);
    return Timer(std::make_unique<FakeTimer>(_shared, id, std::move(cancelled)));
}

void FakeClock::runAfter(Duration after, std::function<void()> callback) {
    _shared->add(after, std::move(callback), false);
}

void FakeClock::advance(Duration by) {
    auto shared = _shared;  // a callback may destroy this clock's owner
    const Duration target = elapsed() + (by < Duration::zero() ? Duration::zero() : by);
    drainPosted();
    for (;;) {
        std::unique_lock lock(shared->mutex);
        if (shared->timers.empty() || shared->timers.begin()->first.first > target) break;
        auto node = shared->timers.extract(shared->timers.begin());
        shared->elapsed = node.key().first;
        Shared::Entry entry = node.mapped();
        if (entry.periodic) {
            node.key().first += entry.period;
            shared->timers.insert(std::move(node));
        }
        lock.unlock();
        if (entry.loop.isCurrent()) {
            entry.callback();
            drainPosted();
        } else {
            // A timer of another thread fires on that thread's loop, later;
            // the test waits for its effect. A timer of an ended thread is dropped.
            entry.loop.post([callback = std::move(entry.callback), cancelled = entry.cancelled] {
                if (!*cancelled) callback();
            });
        }
    }
    {
        std::lock_guard lock(shared->mutex);
        shared->elapsed = target;
    }
    drainPosted();
}

}  // namespace base
