#include "app/awg/core/async_operation_lock.h"

namespace lumvale {
namespace {

base::Future<void> completed() {
    base::Completer<void> done;
    done.complete();
    return done.future();
}

}  // namespace

AsyncOperationLock::AsyncOperationLock(base::Clock& clock) : _clock(clock), _tail(completed()) {}

}  // namespace lumvale
