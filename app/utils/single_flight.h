#pragma once
// At most one piece of work of a kind at a time: while it runs every caller gets its
// future; it is forgotten when it ends (work that ends after its owner went forgets
// nothing), or when the owner says so, after which the next call starts new work.
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <cstdint>
#include <optional>

namespace lumvale {

// Thread rule: the owner's thread. Not guaranteed: forgotten work still runs to its end.
template <class Result>
class SingleFlight {
public:
    template <class Start>
    base::Future<Result> run(Start start) {
        if (_pending) return *_pending;
        const std::uint64_t generation = ++_generation;
        base::Future<Result> work = start();
        _pending = work;
        work.onComplete([this, generation, alive = _lifetime.watch()](const base::Future<Result>&) {
            if (alive && _generation == generation) _pending.reset();
        });
        return work;
    }
    // The next `run` starts new work, whatever runs now.
    void forget() {
        _pending.reset();
        ++_generation;
    }
    bool running() const { return _pending.has_value(); }

private:
    std::optional<base::Future<Result>> _pending;
    std::uint64_t _generation = 0;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
