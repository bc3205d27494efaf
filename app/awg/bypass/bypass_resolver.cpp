#include "app/awg/bypass/bypass_resolver.h"

#include "app/awg/bypass/maintenance_host_cache.h"
#include "app/configs/deployment_settings.h"
#include "app/tool/region_tool.h"

#include <algorithm>
#include <optional>

namespace lumvale {

namespace {

// The host part of a configured host, which may carry a port ("host:port").
QString hostPart(const std::string& configured) {
    return QUrl(QStringLiteral("//") + QString::fromStdString(configured)).host();
}

bool sameHost(const QUrl& uri, const std::string& configured) {
    return !uri.host().isEmpty() && uri.host() == hostPart(configured);
}

// The canonical form of the URI's host when it is an IP literal.
std::optional<IpAddress> literalHost(const QUrl& uri) { return IpAddress::parse(uri.host().toStdString()); }

void addAllowedOnce(std::vector<std::string>& ips, const std::string& text) {
    const std::optional<IpAddress> address = IpAddress::parse(text);
    if (!address || !BypassResolver::_isAllowedBypassIp(*address)) return;
    std::string canonical = address->toString();
    if (std::find(ips.begin(), ips.end(), canonical) == ips.end()) ips.push_back(std::move(canonical));
}

}  // namespace

bool BypassResolver::_isPrivateIpv4(const IpAddress& address) {
    if (!address.isIpv4()) return false;
    const std::uint8_t first = address.bytes()[0];
    const std::uint8_t second = address.bytes()[1];
    return first == 10 || (first == 172 && second >= 16 && second <= 31) || (first == 192 && second == 168) ||
           first == 0 || first >= 224;
}

bool BypassResolver::_isAllowedBypassIp(const IpAddress& address) {
    return !address.isLoopback() && !address.isLinkLocal() && !address.isMulticast() && !_isPrivateIpv4(address);
}

std::vector<BypassTarget> BypassResolver::collectControlPlaneTargets() {
    BypassTargetSet targets;
    for (TolvarRegion region : kTolvarRegions) {
        targets._addTarget(TolvarRegionTool::apiHost(region), TolvarRegionTool::fallbackIp(region),
                           "control_plane_region");
    }
    for (const BypassTarget& target : collectCurrentControlPlaneTargets()) {
        targets._addTarget(target.host, target.ip, target.reason, target.port, target.protocol);
    }
    return targets.values();
}

std::vector<BypassTarget> BypassResolver::collectCurrentControlPlaneTargets() {
    BypassTargetSet targets;
    const std::string host = TolvarRegionTool::currentApiHost();
    for (const std::string& ip : TolvarRegionTool::currentApiIps()) targets._addTarget(host, ip, "control_plane_current");
    return targets.values();
}

std::vector<std::string> BypassResolver::collectAllControlPlaneIps() {
    std::vector<std::string> ips;
    for (const BypassTarget& target : collectControlPlaneTargets()) ips.push_back(target.ip);
    return ips;
}

QUrl BypassResolver::updateMetadataUrl() { return QUrl(QString::fromStdString(DeploymentSettings::current().updateOrigin)); }

bool BypassResolver::isMaintenanceUri(const QUrl& uri) {
    if (isControlPlaneUri(uri)) return true;
    const QUrl metadata = updateMetadataUrl();
    return !uri.host().isEmpty() && uri.host() == metadata.host();
}

bool BypassResolver::isControlPlaneUri(const QUrl& uri) {
    if (uri.host().isEmpty()) return false;
    const std::set<std::string> hosts = TolvarRegionTool::apiHosts();
    if (std::any_of(hosts.begin(), hosts.end(), [&](const std::string& host) { return sameHost(uri, host); })) {
        return true;
    }
    const std::string host = uri.host().toStdString();
    for (const BypassTarget& target : collectControlPlaneTargets()) {
        if (sameHost(uri, target.host) || host == target.ip) return true;
    }
    const std::optional<IpAddress> literal = literalHost(uri);
    if (!literal) return false;
    const std::vector<std::string> ips = collectAllControlPlaneIps();
    return std::find(ips.begin(), ips.end(), literal->toString()) != ips.end();
}

bool BypassResolver::isCurrentApiHost(const QUrl& uri) { return sameHost(uri, TolvarRegionTool::currentApiHost()); }

std::vector<std::string> BypassResolver::resolveIpsForUri(const QUrl& uri) {
    if (const std::optional<IpAddress> literal = literalHost(uri)) return {literal->toString()};
    std::vector<std::string> ips;
    if (isCurrentApiHost(uri)) {
        for (const std::string& ip : TolvarRegionTool::currentApiIps()) addAllowedOnce(ips, ip);
    } else if (isMaintenanceUri(uri)) {
        const auto cache = MaintenanceHostCache::instance().snapshot();
        if (const auto entry = cache.find(uri.host().toStdString()); entry != cache.end()) {
            for (const std::string& ip : entry->second) addAllowedOnce(ips, ip);
        }
    }
    return ips;
}

void BypassResolver::rememberMaintenanceAddress(const QUrl& uri, const std::string& address) {
    const std::optional<IpAddress> parsed = IpAddress::parse(address);
    if (!parsed || !_isAllowedBypassIp(*parsed) || !isMaintenanceUri(uri) || isCurrentApiHost(uri)) return;
    MaintenanceHostCache::instance().remember(uri.host().toStdString(), parsed->toString());
}

}  // namespace lumvale
