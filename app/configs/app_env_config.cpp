#include "app/configs/app_env_config.h"

#include <QCoreApplication>

namespace {

constexpr const char* kAppVersion = "1.0.0-beta4";

std::optional<PackageInfo>& loadedPackageInfo() {
    static std::optional<PackageInfo> info;
    return info;
}

// An application version of the form "<version>+<build number>" carries the build number.
PackageInfo readPackageInfo() {
    const QString full = QCoreApplication::applicationVersion();
    const qsizetype plus = full.indexOf(QLatin1Char('+'));
    PackageInfo info;
    info.appName = QCoreApplication::applicationName().toStdString();
    info.version = (plus < 0 ? full : full.left(plus)).toStdString();
    info.buildNumber = plus < 0 ? std::string() : full.mid(plus + 1).toStdString();
    return info;
}

}  // namespace

base::Future<PackageInfo> AppEnvConfig::getPackageInfo() {
    if (!loadedPackageInfo()) loadedPackageInfo() = readPackageInfo();
    return base::Future<PackageInfo>::value(*loadedPackageInfo());
}

std::string AppEnvConfig::appVersion() { return resolveAppVersion(loadedPackageInfo()); }

std::string AppEnvConfig::resolveAppVersion(const std::optional<PackageInfo>&) { return kAppVersion; }
