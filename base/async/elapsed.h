#pragma once
// Elapsed time for log lines, on an injectable clock.
#include "base/async/clock.h"

#include <chrono>
#include <cstdint>

namespace base {

// Whole milliseconds of `clock`'s monotonic time since `start`.
inline std::int64_t millisecondsSince(const Clock& clock, Clock::MonotonicTime start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonicNow() - start).count();
}

}  // namespace base
