#pragma once
// A wait that also ends when the worker it runs in is stopping, so that no
// coroutine of an ended worker stays suspended.
#include "app/awg/p2p/p2p_errors.h"
#include "base/async/future.h"

namespace lumvale {

template <class T>
base::Future<T> unlessStopping(base::Future<T> work, base::Future<void> stopping) {
    base::Completer<T> completer;
    work.onComplete([completer](const base::Future<T>& done) mutable {
        if (!completer.isCompleted()) base::completeFrom(completer, done);
    });
    stopping.onComplete([completer](const base::Future<void>&) mutable {
        if (!completer.isCompleted()) completer.completeError(P2PStateError("P2P worker stopping"));
    });
    return completer.future();
}

}  // namespace lumvale
