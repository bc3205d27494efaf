#pragma once
// The process's interrupt (Ctrl+C) as an event of the UI loop. A listener
// gets the chance to finish work (the gRPC server closes its engine streams)
// before the process ends; the interrupt is never swallowed: once every
// listener's work has completed, the process ends as the interrupt ends it.
#include "base/async/future.h"
#include "base/async/stream.h"

#include <functional>

namespace lumvale {

class InterruptSignal {
public:
    using Listener = std::function<base::Future<void>()>;

    virtual ~InterruptSignal() = default;
    // `listener` runs on the UI loop at the interrupt; the process ends when
    // the future it returns completes (successfully or not).
    [[nodiscard]] virtual base::StreamSubscription listen(Listener listener) = 0;
};

}  // namespace lumvale
