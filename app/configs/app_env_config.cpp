/*
 * Caches Qt's application name and version on first request, and reports a client version that
 * comes from the constant below instead.
 */
#include "app/configs/app_env_config.h"

#include <QCoreApplication>

namespace lumvale {

namespace {

constexpr const char* kAppVersion = "1.0.0-beta4";

std::optional<PackageInfo>& loadedPackageInfo() {
    static std::optional<PackageInfo> info;
    return info;
}

PackageInfo readPackageInfo() {
    return PackageInfo{QCoreApplication::applicationName().toStdString(),
                       QCoreApplication::applicationVersion().toStdString()};
}

}  // namespace

base::Future<PackageInfo> AppEnvConfig::getPackageInfo() {
    // Only the first call reads from Qt; a name or version set on the application later is not
    // picked up.
    if (!loadedPackageInfo()) loadedPackageInfo() = readPackageInfo();
    return base::Future<PackageInfo>::value(*loadedPackageInfo());
}

// Works before the package information is loaded, as the argument does not affect the result.
std::string AppEnvConfig::appVersion() { return resolveAppVersion(loadedPackageInfo()); }

std::string AppEnvConfig::resolveAppVersion(const std::optional<PackageInfo>&) { return kAppVersion; }

}  // namespace lumvale
