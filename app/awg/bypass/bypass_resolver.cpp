/*
 * Collects the addresses that stay outside the tunnel and answers which URIs belong to the
 * maintenance hosts. Targets come from the region table, the known API addresses, the
 * configuration's cloud peer and the maintenance-host cache, and pass through a target set that
 * filters and merges them. Apart from the refresh, nothing here resolves a name: a host without a
 * cached address simply yields none. The URI questions build on the same collections, so a change
 * to the control-plane targets also changes what counts as a control-plane URI.
 */
#include "app/awg/bypass/bypass_resolver.h"

#include "app/awg/bypass/maintenance_host_cache.h"
#include "app/configs/deployment_settings.h"
#include "app/tool/app_global_data.h"
#include "app/tool/region_tool.h"
#include "app/utils/text_util.h"

#include <algorithm>
#include <optional>

namespace lumvale {

namespace {

// The cloud relay's address-discovery service of P2P negotiation.
constexpr int kStunProbePort = 62000;

// The host part of a configured host, which may carry a port ("host:port").
QString hostPart(const std::string& configured) {
    // The leading slashes make QUrl read the text as an authority; without them "host:8443" would
    // have "host" as its scheme. The port falls away and the host is lower-cased, as in the URI it
    // is compared with.
    return QUrl(QStringLiteral("//") + QString::fromStdString(configured)).host();
}

bool sameHost(const QUrl& uri, const std::string& configured) {
    // Without the first test, a URI without a host would match a configured text from which no
    // host can be read.
    return !uri.host().isEmpty() && uri.host() == hostPart(configured);
}

// The canonical form of the URI's host when it is an IP literal.
std::optional<IpAddress> literalHost(const QUrl& uri) { return IpAddress::parse(uri.host().toStdString()); }

void addAllowedOnce(std::vector<std::string>& ips, const std::string& text) {
    const std::optional<IpAddress> address = IpAddress::parse(text);
    if (!address || !BypassResolver::_isAllowedBypassIp(*address)) return;
    std::string canonical = address->toString();
    // Compared in canonical form, so two spellings of one IPv6 address are kept once, at the first
    // one's place.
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

std::vector<BypassTarget> BypassResolver::collectControlPlaneTargets() const {
    BypassTargetSet targets;
    for (TolvarRegion region : kTolvarRegions) {
        targets._addTarget(TolvarRegionTool::apiHost(region), TolvarRegionTool::fallbackIp(region),
                           "control_plane_region");
    }
    // Added after the regions on purpose: a current address that equals a region's fallback keeps
    // the region's place but takes the reason "control_plane_current".
    for (const BypassTarget& target : collectCurrentControlPlaneTargets()) {
        targets._addTarget(target.host, target.ip, target.reason, target.port, target.protocol);
    }
    return targets.values();
}

std::vector<BypassTarget> BypassResolver::collectCurrentControlPlaneTargets() const {
    BypassTargetSet targets;
    const std::string host = TolvarRegionTool::currentApiHost();
    for (const std::string& ip : TolvarRegionTool::currentApiIps(_known)) {
        targets._addTarget(host, ip, "control_plane_current");
    }
    return targets.values();
}

std::vector<std::string> BypassResolver::collectAllControlPlaneIps() const {
    std::vector<std::string> ips;
    // These targets all use tcp 443, so the set's key already makes the addresses distinct.
    for (const BypassTarget& target : collectControlPlaneTargets()) ips.push_back(target.ip);
    return ips;
}

std::vector<std::string> BypassResolver::collectControlPlaneIps(const std::vector<BypassTarget>& targets) {
    std::vector<std::string> ips;
    for (const BypassTarget& target : targets) {
        // The caller's list may hold one address under several ports or protocols, hence the
        // search for repeats.
        if (target.reason.starts_with("control_plane_") && std::find(ips.begin(), ips.end(), target.ip) == ips.end()) {
            ips.push_back(target.ip);
        }
    }
    return ips;
}

std::optional<BypassResolver::Endpoint> BypassResolver::_parseEndpoint(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    // The last colon is the separator, so "[::1]:5000" splits into "[::1]" and 5000. Texts without
    // a colon, or with nothing before or after it, are refused.
    const std::size_t colon = text->rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text->size()) return std::nullopt;
    const auto port = text_util::parseDecimalInt64(text_util::trimmed(std::string_view(*text).substr(colon + 1)));
    // The range is tested on the 64-bit value, before it is narrowed to int.
    if (!port || *port < 1 || *port > 65535) return std::nullopt;
    return Endpoint{text_util::trimmed(std::string_view(*text).substr(0, colon)), static_cast<int>(*port)};
}

std::vector<BypassTarget> BypassResolver::collectMaintenanceTargets(
    const NetConfig& config, const std::map<std::string, std::vector<std::string>>& snapshot) const {
    BypassTargetSet targets;
    for (const BypassTarget& target : collectCurrentControlPlaneTargets()) {
        targets._addTarget(target.host, target.ip, target.reason, target.port, target.protocol);
    }
    if (const std::optional<Peers> cloud = config.getCloudPeer()) {
        if (const std::optional<Endpoint> endpoint = _parseEndpoint(cloud->endPoint)) {
            // The endpoint's host also serves as the address, so an endpoint given by name adds
            // nothing. The two targets differ by port; if the endpoint itself uses 62000 they
            // share a key and the probe's reason replaces the first.
            targets._addTarget(endpoint->host, endpoint->host, "vpn_transport_endpoint", endpoint->port, "udp");
            targets._addTarget(endpoint->host, endpoint->host, "p2p_stun_probe", kStunProbePort, "udp");
        }
    }
    const QUrl metadata = updateMetadataUrl();
    const std::string host = metadata.host().toStdString();
    if (!host.empty()) {
        // A port written in the origin wins; otherwise the scheme decides between 80 and 443.
        const int port = metadata.port(metadata.scheme() == QStringLiteral("http") ? 80 : 443);
        std::vector<std::string> addresses;
        // A literal address needs no lookup. A name is taken from the snapshot alone, and one
        // missing there adds no target.
        if (IpAddress::parse(host)) {
            addresses.push_back(host);
        } else if (const auto entry = snapshot.find(host); entry != snapshot.end()) {
            addresses = entry->second;
        }
        for (const std::string& ip : addresses) targets._addTarget(host, ip, "update_metadata", port, "tcp");
    }
    return targets.values();
}

base::Future<std::vector<BypassTarget>> BypassResolver::collectCurrentMaintenanceTargets(NetConfig config) {
    // The wait must end before the cache is read, or the targets would hold the addresses from
    // before the refresh. The configuration is taken by value because it is needed after the wait.
    co_await refreshCurrentMaintenanceTargets();
    co_return collectCachedCurrentMaintenanceTargets(config);
}

std::vector<BypassTarget> BypassResolver::collectCachedCurrentMaintenanceTargets(const NetConfig& config) const {
    return collectMaintenanceTargets(config, _cache.snapshot());
}

base::Future<void> BypassResolver::refreshCurrentMaintenanceTargets() {
    return _cache.refresh({updateMetadataUrl().host().toStdString()});
}

std::string BypassResolver::appendFirewallBypassRules(std::string_view text, const std::vector<BypassTarget>& targets) {
    if (targets.empty()) return std::string(text);
    // The trimmed text starts at the first character that is not white space, so
    // its first occurrence is where it stands; what follows it is trailing white space.
    const std::string content = text_util::trimmed(text);
    // White space in front is kept and only the end is cut. A text of nothing but white space
    // leaves an empty start, so the result begins with the line break.
    std::string result(content.empty() ? std::string_view() : text.substr(0, text.find(content) + content.size()));
    result += '\n';
    for (const BypassTarget& target : targets) result += target.toFirewallBypassLine() + '\n';
    return result;
}

QUrl BypassResolver::updateMetadataUrl() { return QUrl(QString::fromStdString(DeploymentSettings::current().updateOrigin)); }

bool BypassResolver::isMaintenanceUri(const QUrl& uri) const {
    if (isControlPlaneUri(uri)) return true;
    const QUrl metadata = updateMetadataUrl();
    // The host test keeps an origin without a host from matching every URI that has none.
    return !uri.host().isEmpty() && uri.host() == metadata.host();
}

bool BypassResolver::isControlPlaneUri(const QUrl& uri) const {
    if (uri.host().isEmpty()) return false;
    const std::set<std::string> hosts = TolvarRegionTool::apiHosts();
    // The configured names are compared first, which settles the common case without collecting
    // targets.
    if (std::any_of(hosts.begin(), hosts.end(), [&](const std::string& host) { return sameHost(uri, host); })) {
        return true;
    }
    const std::string host = uri.host().toStdString();
    for (const BypassTarget& target : collectControlPlaneTargets()) {
        // The host may be a target's name or its address written exactly in canonical form.
        if (sameHost(uri, target.host) || host == target.ip) return true;
    }
    // Last step, for a literal spelled differently, such as an IPv6 address with its zeros written
    // out: it is put in canonical form before the comparison.
    const std::optional<IpAddress> literal = literalHost(uri);
    if (!literal) return false;
    const std::vector<std::string> ips = collectAllControlPlaneIps();
    return std::find(ips.begin(), ips.end(), literal->toString()) != ips.end();
}

bool BypassResolver::isCurrentApiHost(const QUrl& uri) { return sameHost(uri, TolvarRegionTool::currentApiHost()); }

std::vector<std::string> BypassResolver::resolveIpsForUri(const QUrl& uri) const {
    // A literal is its own answer and skips the bypass filter, which applies to the looked-up
    // addresses below.
    if (const std::optional<IpAddress> literal = literalHost(uri)) return {literal->toString()};
    std::vector<std::string> ips;
    // Tested before the maintenance hosts because the current API host can be one of them, while
    // its addresses come from the known list and not from the cache. An empty result means that no
    // direct address is known.
    if (isCurrentApiHost(uri)) {
        for (const std::string& ip : TolvarRegionTool::currentApiIps(_known)) addAllowedOnce(ips, ip);
    } else if (isMaintenanceUri(uri)) {
        const auto cache = _cache.snapshot();
        if (const auto entry = cache.find(uri.host().toStdString()); entry != cache.end()) {
            for (const std::string& ip : entry->second) addAllowedOnce(ips, ip);
        }
    }
    return ips;
}

void BypassResolver::rememberMaintenanceAddress(const QUrl& uri, const std::string& address) {
    const std::optional<IpAddress> parsed = IpAddress::parse(address);
    // The current API host is left out because its addresses are never read from this cache.
    // Addresses that do not parse or may not bypass the tunnel are ignored without an error.
    if (!parsed || !_isAllowedBypassIp(*parsed) || !isMaintenanceUri(uri) || isCurrentApiHost(uri)) return;
    _cache.remember(uri.host().toStdString(), parsed->toString());
}

}  // namespace lumvale
