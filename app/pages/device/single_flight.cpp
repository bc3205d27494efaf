/*
 * Shares one future among callers, numbering each run to tell completions apart.
 */
#include "app/pages/device/single_flight.h"

namespace lumvale {

base::Future<void> SingleFlight::run(const std::function<base::Future<void>()>& start) {
    if (_pending) return _pending->future;
    const std::uint64_t id = ++_sequence;
    base::Future<void> work = start();
    _pending = Pending{id, work};
    work.onComplete([this, alive = _lifetime.watch(), id](const base::Future<void>&) {
        // After forget() and a new run, the completion of run 1 finds id 2 and leaves it alone.
        if (alive && _pending && _pending->id == id) _pending.reset();
    });
    return work;
}

}  // namespace lumvale
