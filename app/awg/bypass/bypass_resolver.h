#pragma once
// Destinations that stay outside the tunnel, which addresses may be one, and
// the HTTP layer's questions about the maintenance hosts (the control plane and
// the host of the update metadata) and the addresses it may dial directly.
#include "app/awg/bypass/bypass_target.h"
#include "app/network/_models/net_config.h"
#include "app/utils/ip_address.h"
#include "base/async/future.h"

#include <QUrl>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

class AppGlobalData;
class MaintenanceHostCache;

// Thread rule: UI thread only. The known API addresses and the maintenance-host
// cache it reads belong to the owner and must outlive it. Not guaranteed: two
// collections give the same list, since the known addresses change between them.
class BypassResolver {
public:
    BypassResolver(const AppGlobalData& known, MaintenanceHostCache& cache) : _known(known), _cache(cache) {}
    BypassResolver(const BypassResolver&) = delete;
    BypassResolver& operator=(const BypassResolver&) = delete;

    // First octet 10, 0 or 224 and above; 172.16.0.0/12; 192.168.0.0/16. False for IPv6.
    static bool _isPrivateIpv4(const IpAddress& address);
    // Not loopback, link-local, multicast or private IPv4; public IPv6 is allowed.
    static bool _isAllowedBypassIp(const IpAddress& address);

    // The fallback address of each region, in region order ("control_plane_region"),
    // then each known address of the current API host ("control_plane_current"); tcp 443.
    std::vector<BypassTarget> collectControlPlaneTargets() const;
    std::vector<BypassTarget> collectCurrentControlPlaneTargets() const;
    std::vector<std::string> collectAllControlPlaneIps() const;
    // The distinct ips, in order, of the targets whose reason begins with "control_plane_".
    static std::vector<std::string> collectControlPlaneIps(const std::vector<BypassTarget>& targets);

    // The targets of a tunnel start: the current API addresses, the cloud
    // relay's endpoint ("vpn_transport_endpoint", and "p2p_stun_probe" on udp
    // 62000), and the update-metadata host's addresses from `snapshot`.
    std::vector<BypassTarget> collectMaintenanceTargets(
        const NetConfig& config, const std::map<std::string, std::vector<std::string>>& snapshot) const;
    // Refreshes the maintenance hosts' addresses first (at most 2 s per host).
    base::Future<std::vector<BypassTarget>> collectCurrentMaintenanceTargets(NetConfig config);
    // With the addresses cached now, without resolving.
    std::vector<BypassTarget> collectCachedCurrentMaintenanceTargets(const NetConfig& config) const;
    base::Future<void> refreshCurrentMaintenanceTargets();
    // The configuration text without its trailing white space, a line break,
    // then each target's firewall-bypass line and a line break; unchanged
    // without targets.
    static std::string appendFirewallBypassRules(std::string_view text, const std::vector<BypassTarget>& targets);

    struct Endpoint {
        std::string host;  // as written, brackets kept
        int port = 0;
    };
    // "host:port" split at the last ":", the port 1..65535; none otherwise.
    static std::optional<Endpoint> _parseEndpoint(const std::optional<std::string>& text);

    // A control-plane URI, or one of the update-metadata host.
    bool isMaintenanceUri(const QUrl& uri) const;
    bool isControlPlaneUri(const QUrl& uri) const;
    // The URI's host is the current API host.
    static bool isCurrentApiHost(const QUrl& uri);
    // The addresses a connection to the URI may dial directly, in order of preference.
    std::vector<std::string> resolveIpsForUri(const QUrl& uri) const;
    // After a connection to a maintenance host other than the current API host
    // succeeded: the address goes first in that host's cache entry.
    void rememberMaintenanceAddress(const QUrl& uri, const std::string& address);

    // The origin that serves the update metadata; only its host and port matter here.
    static QUrl updateMetadataUrl();

private:
    const AppGlobalData& _known;
    MaintenanceHostCache& _cache;
};

}  // namespace lumvale
