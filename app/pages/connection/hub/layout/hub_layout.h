#pragma once
// The display rules of the hub's connected page: the height rule, the power button's
// hint line, the status notice, and the exit IP as the network card shows it. Plain
// functions of their inputs, and `HubLayout`, which hands them to the views.
#include "app/pages/connection/hub/enums.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumvale {

// The result of the height rule, in pixels: the gap above the status notice and the
// space below the power button.
struct HubConnectedDesktopSpacing {
    double statusNoticeTop = 0;
    double ringBottom = 0;

    friend bool operator==(const HubConnectedDesktopSpacing&, const HubConnectedDesktopSpacing&) = default;
};

// The connected page's spacing for the available height; none: unbounded.
HubConnectedDesktopSpacing resolveHubConnectedDesktopSpacing(bool hasNotice, std::optional<double> availableHeight);

// Whether the connected page shows a status notice for `status`.
bool showsNoticeFor(VpnConnectStatus status);

// The translation key of the power button's hint line; none: an empty line.
std::optional<QString> resolveHubPowerButtonHintKey(VpnConnectStatus status);

// How the status notice looks for a status that has one.
struct HubStatusNoticeLook {
    enum class Tone { red, grey, yellow };
    Tone tone = Tone::grey;
    // No minimum height and less space around the content.
    bool compact = false;
    // The text's key; the plan-limit notice (yellow) is three texts around a link instead.
    QString textKey;
};
std::optional<HubStatusNoticeLook> hubStatusNoticeLook(VpnConnectStatus status);

// The exit IP as the network card shows it: either a value or, while a first address is
// being obtained, a placeholder.
struct HubNetworkIpDisplay {
    QString labelKey = QStringLiteral("connection_public_ip");
    std::optional<QString> value;
    std::optional<QString> placeholderKey;
    bool isObtaining = false;
};

HubNetworkIpDisplay resolveHubNetworkIpDisplay(const QString& ip, bool loading);

// An IPv4 address as its first and last parts around " *** *** "; anything else fully masked.
QString maskHubNetworkIp(const QString& ip);

// The rules for the views. Thread rule: UI thread; it keeps no state.
class HubLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // {statusNoticeTop, ringBottom}; a height of infinity or below 0 is unbounded.
    Q_INVOKABLE QVariantMap connectedSpacing(bool hasNotice, double availableHeight) const;
    Q_INVOKABLE bool showsNotice(int vpnStatus) const;
    // "" for none.
    Q_INVOKABLE QString powerButtonHintKey(int vpnStatus) const;
    // {tone: "red" | "grey" | "yellow", compact, textKey}; empty for a status without one.
    Q_INVOKABLE QVariantMap statusNotice(int vpnStatus) const;
    // {labelKey, value (or undefined), placeholderKey (or undefined), isObtaining}.
    Q_INVOKABLE QVariantMap networkIpDisplay(const QString& ip, bool loading) const;
    Q_INVOKABLE QString maskIp(const QString& ip) const { return maskHubNetworkIp(ip); }
    Q_INVOKABLE bool isConnected(int vpnStatus) const {
        return static_cast<VpnConnectStatus>(vpnStatus) == VpnConnectStatus::connected;
    }
    Q_INVOKABLE bool isRemoved(int vpnStatus) const {
        return static_cast<VpnConnectStatus>(vpnStatus) == VpnConnectStatus::removedFromNetwork;
    }
};

}  // namespace lumvale
