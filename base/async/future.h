#pragma once
// Future<T>, Completer<T> and the coroutine glue.
//
// Semantics the application relies on:
// - A coroutine returning Future<T> starts running at once (eager).
// - Any number of coroutines may await one future; each receives a copy of the
//   value or the exception.
// - An awaiter always resumes on a later turn of the event loop, never inline,
//   even when the future has already completed.
// - A failed future that nobody listened to reports its error to the
//   process-wide uncaught-error handler when the last handle goes away.
// A future belongs to the thread that created it: complete it on that thread.
#include "base/async/dispatcher.h"
#include "base/async/uncaught.h"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace base {

template <class T>
class Future;
template <class T>
class Completer;

namespace detail {

// Always owned by a shared_ptr (make_shared): a completed state keeps itself
// alive until its posted callbacks have run.
class StateBase : public std::enable_shared_from_this<StateBase> {
public:
    StateBase() = default;
    StateBase(const StateBase&) = delete;
    StateBase& operator=(const StateBase&) = delete;
    ~StateBase() {
        if (_done && _error && !_observed) reportUncaughtError(_error);
    }

    bool isDone() const { return _done; }
    std::exception_ptr error() const { return _error; }
    // Reading the outcome counts as handling an error.
    void markObserved() const { _observed = true; }

    // `callback` runs on a later turn once the state is complete.
    void whenDone(Task callback) {
        _observed = true;
        if (_done) {
            post([keep = shared_from_this(), callback = std::move(callback)] { callback(); });
        } else {
            _callbacks.push_back(std::move(callback));
        }
    }

    void fail(std::exception_ptr error) {
        ensurePending();
        _error = std::move(error);
        finish();
    }

protected:
    void ensurePending() const {
        if (_done) throw std::logic_error("Future already completed");
    }
    void finish() {
        _done = true;
        auto callbacks = std::move(_callbacks);
        _callbacks.clear();
        for (auto& cb : callbacks) post([keep = shared_from_this(), cb = std::move(cb)] { cb(); });
    }

private:
    bool _done = false;
    mutable bool _observed = false;
    std::exception_ptr _error;
    std::vector<Task> _callbacks;
};

template <class T>
class State : public StateBase {
public:
    void succeed(T value) {
        ensurePending();
        _value.emplace(std::move(value));
        finish();
    }
    T get() const {
        if (error()) std::rethrow_exception(error());
        return *_value;
    }

private:
    std::optional<T> _value;
};

template <>
class State<void> : public StateBase {
public:
    void succeed() {
        ensurePending();
        finish();
    }
    void get() const {
        if (error()) std::rethrow_exception(error());
    }
};

template <class T>
struct PromiseBase {
    std::shared_ptr<State<T>> state = std::make_shared<State<T>>();
    Future<T> get_return_object();
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { state->fail(std::current_exception()); }
};

template <class T>
struct Promise : PromiseBase<T> {
    void return_value(T value) { this->state->succeed(std::move(value)); }
};

template <>
struct Promise<void> : PromiseBase<void> {
    void return_void() { this->state->succeed(); }
};

}  // namespace detail

template <class T>
class Future {
public:
    using promise_type = detail::Promise<T>;
    using value_type = T;

    // An empty handle; awaiting it is an error. Useful for members assigned later.
    Future() = default;

    template <class U = T>
        requires(!std::is_void_v<U>)
    static Future value(U v) {
        auto s = std::make_shared<detail::State<T>>();
        s->succeed(std::move(v));
        return Future(std::move(s));
    }
    static Future error(std::exception_ptr e) {
        auto s = std::make_shared<detail::State<T>>();
        s->fail(std::move(e));
        return Future(std::move(s));
    }

    bool isValid() const { return static_cast<bool>(_state); }
    bool isCompleted() const { return _state && _state->isDone(); }
    bool hasError() const { return isCompleted() && _state->error() != nullptr; }

    // The result of a completed future: its value, or its exception rethrown.
    T result() const {
        requireValid();
        if (!_state->isDone()) throw std::logic_error("Future not completed");
        _state->markObserved();
        return _state->get();
    }

    // Calls `callback` with this future on a later turn once it completes.
    // Counts as listening, so an error is not reported as uncaught. The
    // listener does not keep the future alive: a future that nobody can
    // complete any more is freed with its listeners.
    void onComplete(std::function<void(const Future&)> callback) const {
        requireValid();
        std::weak_ptr<detail::State<T>> weak = _state;
        // The state keeps itself alive until its callbacks have run.
        _state->whenDone([weak, cb = std::move(callback)] { cb(Future(weak.lock())); });
    }

    // Awaiter: never resumes inline.
    auto operator co_await() const {
        requireValid();
        struct Awaiter {
            std::shared_ptr<detail::State<T>> state;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> handle) {
                state->whenDone([handle] { handle.resume(); });
            }
            T await_resume() const { return state->get(); }
        };
        return Awaiter{_state};
    }

private:
    template <class>
    friend class Completer;
    template <class>
    friend struct detail::PromiseBase;

    explicit Future(std::shared_ptr<detail::State<T>> state) : _state(std::move(state)) {}
    void requireValid() const {
        if (!_state) throw std::logic_error("empty Future");
    }

    std::shared_ptr<detail::State<T>> _state;
};

template <class T>
Future<T> detail::PromiseBase<T>::get_return_object() {
    return Future<T>(state);
}

// The producing side of a future that is not a coroutine's result.
template <class T>
class Completer {
public:
    Completer() : _state(std::make_shared<detail::State<T>>()) {}

    Future<T> future() const { return Future<T>(_state); }
    bool isCompleted() const { return _state->isDone(); }

    template <class... V>
    void complete(V&&... value) {
        _state->succeed(std::forward<V>(value)...);
    }
    void completeError(std::exception_ptr error) { _state->fail(std::move(error)); }
    template <class E>
    void completeError(E error) {
        _state->fail(std::make_exception_ptr(std::move(error)));
    }

private:
    std::shared_ptr<detail::State<T>> _state;
};

// Copies the outcome of a completed `from` into `to`.
template <class T>
void completeFrom(Completer<T>& to, const Future<T>& from) {
    try {
        if constexpr (std::is_void_v<T>) {
            from.result();
            to.complete();
        } else {
            to.complete(from.result());
        }
    } catch (...) {
        to.completeError(std::current_exception());
    }
}

}  // namespace base
