/*
 * Starts with a completed tail, so the first operation has no predecessor.
 */
#include "app/awg/core/async_operation_lock.h"

namespace lumvale {
AsyncOperationLock::AsyncOperationLock(base::Clock& clock) : _clock(clock), _tail(base::completed()) {}

}  // namespace lumvale
