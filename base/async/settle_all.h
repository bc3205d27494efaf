#pragma once
// settleAll over Future<void>: every operation runs to its end, failed or not.
#include "base/async/future.h"

#include <exception>
#include <vector>

namespace base {

// Waits for every operation, also after one has failed, and answers the first
// failure in their order, or none.
inline Future<std::exception_ptr> settleAll(std::vector<Future<void>> operations) {
    std::exception_ptr first;
    for (const auto& operation : operations) {
        try {
            co_await operation;
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    co_return first;
}

}  // namespace base
