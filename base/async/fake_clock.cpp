#include "base/async/fake_clock.h"

#include "base/async/dispatcher.h"

#include <map>
#include <utility>

namespace base {

struct FakeClock::Shared {
    struct Entry {
        Duration period;
        bool periodic;
        std::function<void()> callback;
    };
    using Key = std::pair<Duration, std::uint64_t>;  // due time, then creation order

    Duration elapsed{0};
    std::uint64_t nextId = 0;
    std::map<Key, Entry> timers;

    std::uint64_t add(Duration after, std::function<void()> callback, bool periodic);
};

namespace {

class FakeTimer final : public TimerImpl {
public:
    FakeTimer(std::weak_ptr<FakeClock::Shared> shared, std::uint64_t id) : _shared(std::move(shared)), _id(id) {}
    void cancel() override {
        if (auto s = _shared.lock()) {
            if (auto it = find(*s); it != s->timers.end()) s->timers.erase(it);
        }
    }
    bool isActive() const override {
        auto s = _shared.lock();
        return s && find(*s) != s->timers.end();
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
};

}  // namespace

FakeClock::FakeClock() : _shared(std::make_shared<Shared>()) {}
FakeClock::~FakeClock() = default;

Clock::WallTime FakeClock::now() const {
    // A fixed, plausible start (2026-01-01 UTC) plus the time advanced so far.
    static const WallTime start = WallTime(std::chrono::seconds(1767225600));
    return start + _shared->elapsed;
}

Clock::MonotonicTime FakeClock::monotonicNow() const { return MonotonicTime(_shared->elapsed); }

Duration FakeClock::elapsed() const { return _shared->elapsed; }

std::size_t FakeClock::pendingTimers() const { return _shared->timers.size(); }

std::uint64_t FakeClock::Shared::add(Duration after, std::function<void()> callback, bool periodic) {
    if (after < Duration::zero()) after = Duration::zero();
    // A zero period would fire forever within one advance.
    if (periodic && after == Duration::zero()) after = Duration(1);
    const std::uint64_t id = nextId++;
    timers.emplace(Key{elapsed + after, id}, Entry{after, periodic, std::move(callback)});
    return id;
}

Timer FakeClock::startTimer(Duration after, std::function<void()> callback, bool periodic) {
    return Timer(std::make_unique<FakeTimer>(_shared, _shared->add(after, std::move(callback), periodic)));
}

void FakeClock::runAfter(Duration after, std::function<void()> callback) {
    _shared->add(after, std::move(callback), false);
}

void FakeClock::advance(Duration by) {
    auto shared = _shared;  // a callback may destroy this clock's owner
    const Duration target = shared->elapsed + (by < Duration::zero() ? Duration::zero() : by);
    drainPosted();
    while (!shared->timers.empty() && shared->timers.begin()->first.first <= target) {
        auto node = shared->timers.extract(shared->timers.begin());
        shared->elapsed = node.key().first;
        auto callback = node.mapped().callback;
        if (node.mapped().periodic) {
            node.key().first += node.mapped().period;
            shared->timers.insert(std::move(node));
        }
        callback();
        drainPosted();
    }
    shared->elapsed = target;
    drainPosted();
}

}  // namespace base
