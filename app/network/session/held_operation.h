#pragma once
// A running operation kept for later callers until it completes. Holding a
// newer one replaces it; the older one completing then clears nothing.
//
// UI thread only. The completion callback checks the holder is still alive,
// so an operation may outlive its holder.
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <cstdint>
#include <optional>

namespace lumvale {

template <class T>
class HeldOperation {
public:
    const std::optional<base::Future<T>>& current() const { return _operation; }
    bool running() const { return _operation && !_operation->isCompleted(); }

    base::Future<T> hold(base::Future<T> operation) {
        const std::uint64_t ticket = ++_ticket;
        _operation = operation;
        operation.onComplete([this, alive = _lifetime.watch(), ticket](const base::Future<T>&) {
            if (alive && ticket == _ticket) _operation.reset();
        });
        return operation;
    }
    void forget() {
        ++_ticket;
        _operation.reset();
    }

private:
    std::optional<base::Future<T>> _operation;
    std::uint64_t _ticket = 0;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
