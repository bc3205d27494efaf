/*
 * Connects a publishing StreamController to its listening Streams through one shared StreamState.
 * Listening adds an entry with a shared flag and returns a subscription holding the same flag;
 * cancelling only clears that flag. Publishing copies the current entries and posts one task that
 * walks the copy, checking each flag again just before the call. Cleared entries leave the list
 * the next time a copy is taken. Neither the flags nor the list are locked, so publishing,
 * listening and cancelling must stay on the event loop's thread.
 */
#pragma once
// Broadcast streams: any number of listeners; each event reaches the listeners
// subscribed when it was published, on a later turn of the event loop (never
// inline in the code that published it). A listener added while an event is
// being delivered does not receive that event.
#include "base/async/dispatcher.h"
#include "base/async/future.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

namespace base {

// Cancels its listener when cancelled or dropped, so a listener never outlives
// the object that holds its subscription.
class StreamSubscription {
public:
    StreamSubscription() = default;
    explicit StreamSubscription(std::shared_ptr<bool> active) : _active(std::move(active)) {}
    StreamSubscription(StreamSubscription&&) noexcept = default;
    // Cancels the old listener before taking over the new flag. A defaulted move would only drop
    // the pointer, leaving the flag true and the old listener subscribed with nobody able to
    // cancel it.
    StreamSubscription& operator=(StreamSubscription&& other) noexcept {
        cancel();
        _active = std::move(other._active);
        return *this;
    }
    ~StreamSubscription() { cancel(); }

    void cancel() {
        if (_active) *_active = false;
        _active.reset();
    }
    bool isActive() const { return _active && *_active; }

private:
    std::shared_ptr<bool> _active;
};

namespace detail {
template <class T>
struct StreamState {
    struct Listener {
        std::shared_ptr<bool> active;
        std::function<void(const T&)> onData;
        std::function<void(std::exception_ptr)> onError;
        std::function<void()> onDone;
    };
    std::vector<std::shared_ptr<Listener>> listeners;
    bool closed = false;

    // Prunes cancelled entries, then returns a copy, so callbacks may listen or cancel during a
    // delivery without disturbing the loop over it.
    std::vector<std::shared_ptr<Listener>> snapshot() {
        std::erase_if(listeners, [](const auto& l) { return !*l->active; });
        return listeners;
    }
};
}  // namespace detail

template <class T>
class Stream {
public:
    Stream() = default;
    // A default-constructed Stream has no state, so it must be assigned one from a controller
    // before `listen` or `next` is called.
    explicit Stream(std::shared_ptr<detail::StreamState<T>> state) : _state(std::move(state)) {}

    [[nodiscard]] StreamSubscription listen(std::function<void(const T&)> onData,
                                            std::function<void(std::exception_ptr)> onError = {},
                                            std::function<void()> onDone = {}) const {
        auto active = std::make_shared<bool>(true);
        // After closing, no later publish would reach a new entry, so the end is announced right
        // here, still through `post` and never inside `listen`.
        if (_state->closed) {
            if (onDone) post(std::move(onDone));
            return StreamSubscription(active);
        }
        _state->listeners.push_back(std::make_shared<typename detail::StreamState<T>::Listener>(
            typename detail::StreamState<T>::Listener{active, std::move(onData), std::move(onError),
                                                      std::move(onDone)}));
        return StreamSubscription(active);
    }

    // The next event (or error) published after this call.
    Future<T> next() const {
        auto completer = std::make_shared<Completer<T>>();
        // Created empty so that the callbacks can capture it before `listen` fills it. They are
        // its only owners once this method returns; a local subscription would cancel the listener
        // on return.
        auto subscription = std::make_shared<StreamSubscription>();
        *subscription = listen(
            [completer, subscription](const T& v) {
                if (completer->isCompleted()) return;
                completer->complete(v);
                subscription->cancel();
            },
            [completer, subscription](std::exception_ptr e) {
                if (completer->isCompleted()) return;
                completer->completeError(e);
                subscription->cancel();
            },
            [completer] {
                if (!completer->isCompleted())
                    completer->completeError(std::make_exception_ptr(std::runtime_error("Stream closed")));
            });
        return completer->future();
    }

private:
    std::shared_ptr<detail::StreamState<T>> _state;
};

template <class T>
class StreamController {
public:
    StreamController() : _state(std::make_shared<detail::StreamState<T>>()) {}
    StreamController(const StreamController&) = delete;
    StreamController& operator=(const StreamController&) = delete;

    Stream<T> stream() const { return Stream<T>(_state); }
    // Goes through `snapshot` so that cancelled entries still in the list don't count.
    bool hasListener() const { return !_state->snapshot().empty(); }
    bool isClosed() const { return _state->closed; }

    void add(T event) {
        if (_state->closed) return;
        publish([event = std::move(event)](auto& l) {
            if (l.onData) l.onData(event);
        });
    }
    void addError(std::exception_ptr error) {
        if (_state->closed) return;
        publish([error](auto& l) {
            // Decided per listener: with two listeners lacking onError, the same error is reported
            // twice.
            if (l.onError) l.onError(error);
            else reportUncaughtError(error);
        });
    }
    void close() {
        if (_state->closed) return;
        // Must come before the clear below, because `publish` copies the list at once. Events
        // already posted hold their own copies and still arrive after closing.
        publish([](auto& l) {
            if (l.onDone) l.onDone();
        });
        _state->closed = true;
        _state->listeners.clear();
    }

private:
    template <class Deliver>
    void publish(Deliver deliver) {
        // The copy is taken now, not when the task runs, which keeps out listeners added in
        // between.
        post([targets = _state->snapshot(), deliver = std::move(deliver)] {
            for (const auto& listener : targets) {
                // Checked at delivery: if the first listener cancels the second, the second misses
                // this very event.
                if (*listener->active) deliver(*listener);
            }
        });
    }

    std::shared_ptr<detail::StreamState<T>> _state;
};

}  // namespace base
