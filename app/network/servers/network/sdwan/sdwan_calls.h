#pragma once
// What the guest session and the SD-WAN service build their calls from.
#include "app/network/ox_tolvar.h"
#include "base/async/future.h"

#include <cstdint>
#include <string>

namespace lumvale {

class DesktopInfoUtil;

// A fresh request id (a UUID without braces).
std::string freshUuid();
// Milliseconds since the Unix epoch: the clock's microseconds divided by 1,000, rounded down.
std::int64_t nowMs();
// A call without a loading overlay or failure toast.
TolvarCall silent(Method method, std::string path, int timeoutMs);
// The call with a fresh request id header.
TolvarCall withRequestId(TolvarCall call);
// The package and device information, loaded together before a registration or a
// connect; a source that fails or exceeds its limit is logged with `prefix`.
base::Future<void> loadDeviceMetadata(const std::string& prefix, DesktopInfoUtil& deviceInfo);

}  // namespace lumvale
