#pragma once
// Per-thread queue of continuations run on a later turn of that thread's Qt event loop.
//
// Every resumption of an awaiting coroutine goes through here, so a continuation
// never runs inline in the code that completed a future or published an event.
#include <functional>
#include <memory>

namespace base {

using Task = std::function<void()>;

// Queue `task` to run on a later turn of the current thread's event loop.
void post(Task task);

// A handle on one thread's event loop that any thread may post to. A task
// posted after that thread has ended its queue is dropped, never run elsewhere.
class LoopRef {
public:
    struct Anchor;
    explicit LoopRef(std::shared_ptr<Anchor> anchor) : _anchor(std::move(anchor)) {}
    // Queues `task` on that loop; false when the loop is gone.
    bool post(Task task) const;
    // Whether the calling thread is the loop's own thread.
    bool isCurrent() const;

private:
    std::shared_ptr<Anchor> _anchor;
};

// The calling thread's loop.
LoopRef currentLoop();

// Run queued tasks of the current thread until none is left (tasks that queue
// more tasks are run too). Used by FakeClock::advance so that the coroutines a
// fired timer wakes have run before it returns.
void drainPosted();

}  // namespace base
