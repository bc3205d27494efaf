#pragma once
// Listeners called synchronously, inside `deliver`, in the order they
// subscribed: for values whose listeners must have run before the code that
// published them goes on (unlike Stream, which delivers on a later turn).
//
// One thread: the thread that delivers is the thread that listens. Cancelling
// a subscription (or dropping it) removes its listener, also from inside a
// delivery; a listener added during a delivery first hears the next one. The
// first listener that throws ends the delivery and its exception reaches the
// caller of `deliver`: later listeners miss that value.
#include "base/async/stream.h"

#include <functional>
#include <memory>
#include <vector>

namespace base {

template <class T>
class SyncListeners;

// The listening side of a SyncListeners, for holders that may listen but not
// deliver. Valid while its SyncListeners lives.
template <class T>
class SyncStream {
public:
    [[nodiscard]] StreamSubscription listen(std::function<void(const T&)> listener) const {
        return _listeners->listen(std::move(listener));
    }

private:
    friend class SyncListeners<T>;
    explicit SyncStream(SyncListeners<T>& listeners) : _listeners(&listeners) {}
    SyncListeners<T>* _listeners;
};

template <class T>
class SyncListeners {
public:
    using Listener = std::function<void(const T&)>;

    SyncListeners() = default;
    SyncListeners(const SyncListeners&) = delete;
    SyncListeners& operator=(const SyncListeners&) = delete;

    [[nodiscard]] StreamSubscription listen(Listener listener) {
        auto active = std::make_shared<bool>(true);
        _entries.push_back(std::make_shared<Entry>(Entry{active, std::move(listener)}));
        return StreamSubscription(active);
    }

    SyncStream<T> stream() { return SyncStream<T>(*this); }

    void deliver(const T& value) {
        std::erase_if(_entries, [](const auto& entry) { return !*entry->active; });
        const auto targets = _entries;
        for (const auto& entry : targets) {
            if (*entry->active) entry->listener(value);
        }
    }

private:
    struct Entry {
        std::shared_ptr<bool> active;
        Listener listener;
    };
    std::vector<std::shared_ptr<Entry>> _entries;
};

}  // namespace base
