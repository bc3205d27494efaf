#pragma once
// A race of one-shot events: which of several futures completes first.
#include "base/async/future.h"

#include <cstddef>
#include <vector>

namespace base {

// The index of the first of `events` to complete, with a value or an error
// (the caller reads the winner's outcome from it). Later completions are
// ignored and their errors count as handled; the losers go on unobserved.
// Never completes when no event ever does.
template <class T>
Future<std::size_t> firstOf(const std::vector<Future<T>>& events) {
    Completer<std::size_t> first;
    for (std::size_t i = 0; i < events.size(); ++i) {
        events[i].onComplete([first, i](const Future<T>&) mutable {
            if (!first.isCompleted()) first.complete(i);
        });
    }
    return first.future();
}

// The same over the events as arguments (a braced list held across a
// coroutine's suspension trips g++ 12).
template <class T, class... Rest>
Future<std::size_t> firstOf(const Future<T>& event, const Rest&... rest) {
    return firstOf(std::vector<Future<T>>{event, rest...});
}

}  // namespace base
