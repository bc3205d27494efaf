#pragma once
// A queue of asynchronous operations on the event loop: one at a time, each
// after every operation queued before it has finished, with a limit on the
// wait to enter. The tunnel runtime's configuration lock.
//
// UI thread only. Not re-entrant: an operation that enters the same lock
// waits for itself and fails with its limit. The limit bounds only the wait
// to enter, never the operation. Even an idle lock is entered on a later turn,
// so calls made in one turn run in the order they were made.
#include "base/async/clock.h"
#include "base/async/combinators.h"
#include "base/async/future.h"

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace lumvale {

inline constexpr char kSerializedOperationTimeoutMessage[] = "Timed out waiting to enter the serialized operation";

class AsyncOperationLock {
public:
    explicit AsyncOperationLock(base::Clock& clock);

    // The action's result. When it cannot begin within `limit`, fails with
    // base::TimeoutException (the message above, carrying the limit) and the
    // action never runs; the call still keeps its place in the queue.
    template <class Action>
    auto synchronized(Action action, base::Duration limit) -> std::invoke_result_t<Action>;

private:
    struct Entry {
        bool begun = false;
        bool timedOut = false;
        base::Timer timer;
    };

    base::Clock& _clock;
    base::Future<void> _tail;
};

template <class Action>
auto AsyncOperationLock::synchronized(Action action, base::Duration limit) -> std::invoke_result_t<Action> {
    using Result = std::invoke_result_t<Action>;
    using T = typename Result::value_type;

    const base::Future<void> predecessor = _tail;
    base::Completer<void> release;
    _tail = release.future();

    base::Completer<T> result;
    auto entry = std::make_shared<Entry>();
    entry->timer = _clock.oneShot(limit, [entry = std::weak_ptr<Entry>(entry), result, limit]() mutable {
        auto waiting = entry.lock();
        if (!waiting || waiting->begun) return;
        waiting->timedOut = true;
        result.completeError(base::TimeoutException(limit, kSerializedOperationTimeoutMessage));
    });
    // Held until the action's result is complete: a coroutine lambda's captures live in the lambda.
    auto held = std::make_shared<Action>(std::move(action));
    predecessor.onComplete([entry, result, release, held](const base::Future<void>&) mutable {
        entry->timer.cancel();
        if (entry->timedOut) {
            release.complete();
            return;
        }
        entry->begun = true;
        Result running;
        try {
            running = (*held)();
        } catch (...) {
            running = Result::error(std::current_exception());
        }
        running.onComplete([result, release, held](const Result& done) mutable {
            base::completeFrom(result, done);
            release.complete();
        });
    });
    return result.future();
}

}  // namespace lumvale
