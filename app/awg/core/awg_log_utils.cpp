/*
 * Bounds the wait for a log flush and builds the JSON record of a log line.
 */
#include "app/awg/core/awg_log_utils.h"

#include "base/async/combinators.h"

namespace lumvale {

base::Future<void> flushAwgLogs(const std::function<base::Future<void>()>& flush, base::Clock& clock) {
    // Only the time-out is swallowed; an error from the flush itself reaches the caller.
    try {
        co_await base::timeout(flush(), kAwgLogFlushLimit, clock);
    } catch (const base::TimeoutException&) {
        // Only the wait ends; the flush goes on.
    }
}

base::Json awgLogPayload(const std::string& module, const std::string& message) {
    return base::Json{{"module", module}, {"message", message}, {"persist", true}};
}

}  // namespace lumvale
