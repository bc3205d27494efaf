#pragma once
// The device information of this computer, loaded once per process.
#include "app/utils/desktop_info_platform.h"
#include "base/async/future.h"

#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class DesktopInfoUtil {
public:
    using PlatformReader = std::function<base::Future<DesktopPlatformInfo>()>;

    // Completes when the information is loaded or loading failed. Calls while a load
    // runs share it. A platform error is logged and leaves the information unloaded, so
    // the next call tries again; other errors reach the caller.
    static base::Future<void> loadInfo();
    // The computer name, or none before loading or when unknown.
    static std::optional<std::string> clientName();
    // "major.minor.build", or none when any number is missing or nothing is loaded.
    static std::optional<std::string> systemVersion();

    // Replaces the source of the information (an empty reader restores the platform's)
    // and forgets what was loaded. For tests.
    static void setPlatformReader(PlatformReader reader);
};

class DeviceInfoUtil {
public:
    static base::Future<void> loadInfo();
};

}  // namespace lumvale
