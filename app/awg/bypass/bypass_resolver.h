#pragma once
// Destinations that stay outside the tunnel, which addresses may be one, and
// the HTTP layer's questions about the maintenance hosts (the control plane and
// the host of the update metadata) and the addresses it may dial directly.
#include "app/awg/bypass/bypass_target.h"
#include "app/utils/ip_address.h"

#include <QUrl>

#include <string>
#include <vector>

namespace lumvale {

class BypassResolver {
public:
    // First octet 10, 0 or 224 and above; 172.16.0.0/12; 192.168.0.0/16. False for IPv6.
    static bool _isPrivateIpv4(const IpAddress& address);
    // Not loopback, link-local, multicast or private IPv4; public IPv6 is allowed.
    static bool _isAllowedBypassIp(const IpAddress& address);

    // The fallback address of each region, in region order ("control_plane_region"),
    // then each known address of the current API host ("control_plane_current"); tcp 443.
    static std::vector<BypassTarget> collectControlPlaneTargets();
    static std::vector<BypassTarget> collectCurrentControlPlaneTargets();
    static std::vector<std::string> collectAllControlPlaneIps();

    // A control-plane URI, or one of the update-metadata host.
    static bool isMaintenanceUri(const QUrl& uri);
    static bool isControlPlaneUri(const QUrl& uri);
    // The URI's host is the current API host.
    static bool isCurrentApiHost(const QUrl& uri);
    // The addresses a connection to the URI may dial directly, in order of preference.
    static std::vector<std::string> resolveIpsForUri(const QUrl& uri);
    // After a connection to a maintenance host other than the current API host
    // succeeded: the address goes first in that host's cache entry.
    static void rememberMaintenanceAddress(const QUrl& uri, const std::string& address);

    // The origin that serves the update metadata; only its host and port matter here.
    static QUrl updateMetadataUrl();
};

}  // namespace lumvale
