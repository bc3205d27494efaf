#pragma once
// The application's version as the client reports it, and the platform's package
// information behind it.
#include "base/async/future.h"

#include <optional>
#include <string>

namespace lumvale {

struct PackageInfo {
    std::string appName;
    std::string version;
};

class AppEnvConfig {
public:
    // Loads the platform's package information into the process-wide value.
    static base::Future<PackageInfo> getPackageInfo();
    // The version sent to the control plane and shown to the user.
    static std::string appVersion();
    // The client's version is fixed by the build, whatever the package says.
    static std::string resolveAppVersion(const std::optional<PackageInfo>& packageInfo);
};

}  // namespace lumvale
