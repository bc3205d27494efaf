#pragma once
// What a failed guest-token renewal leaves behind: a diagnostic, and a new
// registration when the control plane no longer knows this client.
#include "app/network/_dio/lumvale/base_response.h"
#include "base/async/future.h"

#include <cstdint>

namespace lumvale {

// The control plane does not know the client id.
inline constexpr std::int64_t kUnknownClientCode = 50003230;

base::Future<void> handleGuestNewTokenFailure(ResponseEnvelope response);
// Forgets the client id (stored and in memory) and registers once more; a
// failure is recorded and not retried: the next token request registers again.
base::Future<void> clearGuestClientIdAndReRegister();

}  // namespace lumvale
