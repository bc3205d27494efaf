#pragma once
// A wait that also ends when the worker it runs in is stopping, so that no
// coroutine of an ended worker stays suspended.
#include "app/awg/p2p/p2p_errors.h"
#include "base/async/until_stopped.h"

namespace lumvale {

template <class T>
base::Future<T> unlessStopping(base::Future<T> work, base::Future<void> stopping) {
    return base::untilStopped(std::move(work), std::move(stopping), [](const base::Future<void>&) {
        return std::make_exception_ptr(P2PStateError("P2P worker stopping"));
    });
}

}  // namespace lumvale
