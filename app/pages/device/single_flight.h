#pragma once
// One piece of work at a time: while it runs, every caller gets its future; once it
// has completed (or was forgotten) the next call starts new work. The device pages'
// loads and the list's device-total refresh share it.
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace lumvale {

// Thread rule: UI thread. Not guaranteed: forgotten work still runs to its end.
class SingleFlight {
public:
    // The running work's future, else the future of `start()`, now the running work.
    base::Future<void> run(const std::function<base::Future<void>()>& start);
    // The next `run` starts new work, whatever runs now.
    void forget() { _pending.reset(); }
    bool running() const { return _pending.has_value(); }

private:
    struct Pending {
        std::uint64_t id;
        base::Future<void> future;
    };

    std::optional<Pending> _pending;
    std::uint64_t _sequence = 0;
    // Last member: completions after the owner went find nothing.
    base::Lifetime _lifetime;
};

}  // namespace lumvale
