#pragma once
// untilStopped: a wait for an operation that a stop signal may end first.
#include "base/async/future.h"

#include <exception>
#include <type_traits>

namespace base {

// Waits for `work` or for `stop`, whichever completes first. A stop that has
// already completed wins at once, even over work that is already done. When
// the stop wins, the wait fails with `stopError(stop)`; the work goes on and
// its late result (or error) is dropped.
template <class T, class S, class StopError>
    requires std::is_invocable_r_v<std::exception_ptr, StopError, const Future<S>&>
Future<T> untilStopped(Future<T> work, Future<S> stop, StopError stopError) {
    Completer<T> completer;
    if (stop.isCompleted()) {
        work.onComplete([](const Future<T>&) {});  // abandoned: its error is nobody's
        completer.completeError(stopError(stop));
        return completer.future();
    }
    work.onComplete([completer](const Future<T>& done) mutable {
        if (!completer.isCompleted()) completeFrom(completer, done);
    });
    stop.onComplete([completer, stopError](const Future<S>& stopped) mutable {
        if (!completer.isCompleted()) completer.completeError(stopError(stopped));
    });
    return completer.future();
}

}  // namespace base
