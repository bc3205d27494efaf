#pragma once
// Two small log helpers of the tunnel runtime and the P2P workers.
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/json.h"

#include <functional>
#include <string>

namespace lumvale {

inline constexpr base::Duration kAwgLogFlushLimit{500};

// Asks the log to write out what it holds (`flush`, the log's flush) and waits
// at most 500 ms on `clock`; a slower flush completes the wait without an error
// and goes on by itself.
base::Future<void> flushAwgLogs(const std::function<base::Future<void>()>& flush, base::Clock& clock);

// What a worker with its own memory sends to the main event loop to have a
// tunnel line of `module` written: {"module", "message", "persist": true}.
base::Json awgLogPayload(const std::string& module, const std::string& message);

}  // namespace lumvale
