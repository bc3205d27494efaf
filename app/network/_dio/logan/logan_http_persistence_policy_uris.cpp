// The URI tests of the persistence policy. They read the deployment settings,
// which the catalogue itself does not need, so they live apart from it.
#include "app/utils/logan/logan_http_persistence_policy.h"

#include "app/network/_dio/lumvale/sdwan_api.h"
#include "app/configs/deployment_settings.h"
#include "app/utils/text_util.h"

#include <algorithm>

namespace lumvale {

namespace {

constexpr int kDeviceServicePort = 7890;

// The gateway device's exit-address service.
bool isDeviceExitIp(const QUrl& uri) { return uri.port() == kDeviceServicePort && uri.path() == QLatin1String("/ip"); }

// Whether `uri` goes to a public-address service named "host" (any port) or
// "host:port" (that port only), as a local deployment names its services.
bool isPublicAddressHost(const QUrl& uri, const std::string& named) {
    const QUrl service(QStringLiteral("https://") + QString::fromStdString(named));
    return uri.host() == service.host() && (service.port() == -1 || uri.port() == service.port());
}

}  // namespace

std::string LoganHttpPersistencePolicy::endpoint(const QUrl& uri) {
    const std::string path = uri.path().toStdString();
    for (const auto& row : catalogue()) {
        if (row.path == path) return std::string(row.label);
    }
    if (isAppVersionUri(uri)) return "appVersion";
    if (isDeviceExitIp(uri)) return "deviceExitIp";
    const auto& hosts = DeploymentSettings::current().publicAddressHosts;
    const auto named = [&uri](const std::string& host) { return isPublicAddressHost(uri, host); };
    if (std::any_of(hosts.begin(), hosts.end(), named)) return "publicIpProbe";
    return "other-" + text_util::logDigest(path);
}

bool LoganHttpPersistencePolicy::isAppVersionUri(const QUrl& uri) {
    const QUrl update(QString::fromStdString(DeploymentSettings::current().updateOrigin));
    if (uri.host() != update.host()) return false;
    return uri.path().toStdString() == SdwanApi::appVersionUrl();
}

bool LoganHttpPersistencePolicy::isPollingUri(const QUrl& uri) {
    if (uri.path() == QLatin1String("/inc/m-lumvale/p/network/v1/simpleInfo") || isDeviceExitIp(uri)) return true;
    if (uri.host().isEmpty()) return false;
    const auto& hosts = DeploymentSettings::current().publicAddressHosts;
    const QString path = uri.path();
    if ((isPublicAddressHost(uri, hosts[0]) || isPublicAddressHost(uri, hosts[1])) &&
        (path.isEmpty() || path == QLatin1String("/"))) {
        return true;
    }
    return isPublicAddressHost(uri, hosts[2]) && path == QLatin1String("/ip");
}

}  // namespace lumvale
