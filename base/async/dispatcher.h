#pragma once
// Per-thread queue of continuations run on a later turn of that thread's Qt event loop.
//
// Every resumption of an awaiting coroutine goes through here, so a continuation
// never runs inline in the code that completed a future or published an event.
#include <functional>

namespace base {

using Task = std::function<void()>;

// Queue `task` to run on a later turn of the current thread's event loop.
void post(Task task);

// Run queued tasks of the current thread until none is left (tasks that queue
// more tasks are run too). Used by FakeClock::advance so that the coroutines a
// fired timer wakes have run before it returns.
void drainPosted();

}  // namespace base
