#pragma once
// timeout, waitAll, delay and spawn over Future<T>.
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/uncaught.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace base {

class TimeoutException : public std::runtime_error {
public:
    explicit TimeoutException(Duration limit)
        : std::runtime_error("Future not completed within " + std::to_string(limit.count()) + " ms"),
          _limit(limit) {}
    // A time-out that names what ran out of time.
    TimeoutException(Duration limit, const std::string& message) : std::runtime_error(message), _limit(limit) {}
    Duration limit() const { return _limit; }

private:
    Duration _limit;
};

// An already completed future. Awaiting it still resumes on a later turn of the
// event loop (every resumption is posted), so it is also "continue on the next turn".
inline Future<void> completed() {
    Completer<void> completer;
    completer.complete();
    return completer.future();
}

// Completes as `future` does, dropping its value.
template <class T>
Future<void> withoutResult(Future<T> future) {
    co_await future;
}

// Completes after `after` on `clock`.
inline Future<void> delay(Duration after, Clock& clock = base::clock()) {
    Completer<void> completer;
    clock.runAfter(after, [completer]() mutable { completer.complete(); });
    return completer.future();
}

// Waits for `future` at most `limit`; past it throws TimeoutException. Only the
// wait is abandoned: the operation goes on and its late result is dropped.
template <class T>
Future<T> timeout(Future<T> future, Duration limit, Clock& clock = base::clock()) {
    Completer<T> completer;
    auto timer = std::make_shared<Timer>();
    *timer = clock.oneShot(limit, [completer, limit]() mutable {
        if (!completer.isCompleted()) completer.completeError(TimeoutException(limit));
    });
    future.onComplete([completer, timer](const Future<T>& done) mutable {
        timer->cancel();
        if (!completer.isCompleted()) completeFrom(completer, done);
    });
    return completer.future();
}

// Results in the order of `futures`; fails with the first error to occur.
template <class T>
auto waitAll(std::vector<Future<T>> futures)
    -> Future<std::conditional_t<std::is_void_v<T>, void, std::vector<T>>> {
    using Result = std::conditional_t<std::is_void_v<T>, void, std::vector<T>>;
    struct Pending {
        Completer<Result> completer;
        std::size_t remaining;
        std::vector<Future<T>> futures;
    };
    auto pending = std::make_shared<Pending>(Pending{{}, futures.size(), futures});
    auto finishAll = [pending] {
        if constexpr (std::is_void_v<T>) {
            pending->completer.complete();
        } else {
            std::vector<T> values;
            values.reserve(pending->futures.size());
            for (const auto& f : pending->futures) values.push_back(f.result());
            pending->completer.complete(std::move(values));
        }
    };
    if (futures.empty()) {
        finishAll();
        return pending->completer.future();
    }
    for (const auto& f : futures) {
        f.onComplete([pending, finishAll](const Future<T>& done) {
            if (pending->completer.isCompleted()) return;
            if (done.hasError()) {
                try {
                    done.result();
                } catch (...) {
                    pending->completer.completeError(std::current_exception());
                }
                return;
            }
            if (--pending->remaining == 0) finishAll();
        });
    }
    return pending->completer.future();
}

// Detached work: an error it ends with goes to the uncaught-error handler.
inline void spawn(Future<void> work) {
    work.onComplete([](const Future<void>& done) {
        if (done.hasError()) {
            try {
                done.result();
            } catch (...) {
                reportUncaughtError(std::current_exception());
            }
        }
    });
}

// Starts `fn` (a coroutine function returning Future<void>) detached; an error
// it throws, before or after its first wait, goes to the handler.
template <class Fn>
    requires std::is_invocable_r_v<Future<void>, Fn>
void spawn(Fn&& fn) {
    try {
        spawn(std::forward<Fn>(fn)());
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}

}  // namespace base
