#pragma once
// The hub's enumerations that its views and other areas share. The values keep
// their declaration order: the hub's views branch on a value's position.
#include <QObject>

#include <string_view>

namespace lumvale {

namespace HubEnums {
Q_NAMESPACE

// Which page the hub shows; also the "/homePage" route argument "pageUI".
enum class PageStatus { inputCode, connecting, connected };
Q_ENUM_NS(PageStatus)

// The access-code input and its tip: idle, being verified, wrong code, no network,
// service unreachable, device limit reached, locked with a countdown, device already
// in another network, device clock wrong.
enum class ChatCodeStatus {
    normal,
    verifying,
    failed,
    networkError,
    serviceUnavailable,
    deviceLimitExceeded,
    rateLimited,
    alreadyInNetwork,
    invalidTimestamp,
};
Q_ENUM_NS(ChatCodeStatus)

// The VPN status of the connected page. outOfData: the plan is used up; serverDown:
// the network was stopped in the cloud; removedFromNetwork: the device was removed;
// unavailable: connected but the network is not ready (never produced on the desktop).
enum class VpnConnectStatus {
    connected,
    connecting,
    disconnected,
    disconnecting,
    outOfData,
    serverDown,
    removedFromNetwork,
    unavailable,
};
Q_ENUM_NS(VpnConnectStatus)

// The kind of status alert the hub view shows.
enum class HubVpnAlertKind { none, suspended, terminated };
Q_ENUM_NS(HubVpnAlertKind)

// The network card's path badge.
enum class HubConnectionPathBadge { none, p2p, relay };
Q_ENUM_NS(HubConnectionPathBadge)

// What picking a QR image from the gallery came to: a code, scan again, give up.
enum class HubGalleryQrDisposition { accessCode, retryScanner, blocked };
Q_ENUM_NS(HubGalleryQrDisposition)

}  // namespace HubEnums

using HubEnums::ChatCodeStatus;
using HubEnums::HubConnectionPathBadge;
using HubEnums::HubGalleryQrDisposition;
using HubEnums::HubVpnAlertKind;
using HubEnums::PageStatus;
using HubEnums::VpnConnectStatus;

// The values' names ("inputCode", "serverDown"), as log lines write them.
std::string_view pageStatusName(PageStatus status);
std::string_view chatCodeStatusName(ChatCodeStatus status);
std::string_view vpnConnectStatusName(VpnConnectStatus status);

// A suspended status: the network was stopped in the cloud or its plan is used up.
constexpr bool isSuspendedVpnStatus(VpnConnectStatus status) {
    return status == VpnConnectStatus::serverDown || status == VpnConnectStatus::outOfData;
}

}  // namespace lumvale
