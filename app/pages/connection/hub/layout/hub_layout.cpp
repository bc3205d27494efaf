/*
 * Turns the connection status, the free height and the exit address into values the views can
 * show. The free functions decide on typed values and optionals; the HubLayout methods cast the
 * views' int status to VpnConnectStatus, call the matching function and unpack its answer into a
 * map or a string. Nothing is stored between calls, so they may come in any order.
 */
#include "app/pages/connection/hub/layout/hub_layout.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace lumvale {

// Adds up the page's full height and, when that exceeds the available height, shrinks the gaps in
// a fixed order until the overflow is gone or each gap is at its floor. Without a notice the full
// height is 486, with one 508. For 440 without a notice the overflow is 46: the allowance takes 2,
// c 16, ringBottom 16, b 10 and a the last 2, which gives {14, 0}.
HubConnectedDesktopSpacing resolveHubConnectedDesktopSpacing(bool hasNotice, std::optional<double> availableHeight) {
    double a = hasNotice ? 8 : 16;
    double b = hasNotice ? 10 : 20;
    double c = hasNotice ? 8 : 16;
    const double noticeBlock = hasNotice ? 144 : 96;
    double ringBottom = 16;
    if (availableHeight && std::isfinite(*availableHeight)) {
        const double required = 78 + a + noticeBlock + b + 184 + 16 + 24 + c + 12 + 24;
        double overflow = required - *availableHeight;
        // Takes from `value` down to `floor`, never more than the overflow.
        auto take = [&overflow](double& value, double floor) {
            // Also keeps the clamp below valid, since its upper bound must not be less than 0.
            if (overflow <= 0) return;
            const double taken = std::clamp(value - floor, 0.0, overflow);
            value -= taken;
            overflow -= taken;
        };
        // Absorbs the first 2 pixels of overflow, so a shortage that small changes no gap.
        double allowance = 2;
        take(allowance, 0);
        // c and b are not returned, but they must give way in this order, as what they absorb
        // decides how much is left for ringBottom and a.
        take(c, 0);
        take(ringBottom, 0);
        // With a notice b already starts at its floor of 10 and gives nothing.
        take(b, 10);
        take(a, 4);
    }
    return {a, ringBottom};
}

// Must stay in step with hubStatusNoticeLook, which has no look for the same two statuses.
bool showsNoticeFor(VpnConnectStatus status) {
    return status != VpnConnectStatus::connected && status != VpnConnectStatus::disconnecting;
}

std::optional<QString> resolveHubPowerButtonHintKey(VpnConnectStatus status) {
    switch (status) {
        case VpnConnectStatus::connected:
        case VpnConnectStatus::unavailable:
        case VpnConnectStatus::serverDown:
        case VpnConnectStatus::outOfData:
            return QStringLiteral("connection_hub_tapToDisconnect");
        case VpnConnectStatus::connecting:
            return QStringLiteral("network_connecting");
        case VpnConnectStatus::disconnecting:
            return QStringLiteral("network_disconnecting");
        case VpnConnectStatus::disconnected:
            return QStringLiteral("connection_hub_tapToConnect");
        case VpnConnectStatus::removedFromNetwork:
            return std::nullopt;
    }
    // Reached only by a value outside the enumerators, which the int casts in HubLayout can
    // produce.
    return std::nullopt;
}

std::optional<HubStatusNoticeLook> hubStatusNoticeLook(VpnConnectStatus status) {
    using Tone = HubStatusNoticeLook::Tone;
    switch (status) {
        case VpnConnectStatus::serverDown:
            return HubStatusNoticeLook{Tone::red, false, QStringLiteral("connection_hub_fail_notice")};
        case VpnConnectStatus::removedFromNetwork:
            return HubStatusNoticeLook{Tone::grey, false, QStringLiteral("scan_pleaseEnterNewAccessCodeToReconnect")};
        case VpnConnectStatus::unavailable:
            return HubStatusNoticeLook{Tone::grey, true, QStringLiteral("connection_tunnelNotReady")};
        case VpnConnectStatus::disconnected:
            return HubStatusNoticeLook{Tone::grey, true, QStringLiteral("connection_hub_disconnected_notice")};
        case VpnConnectStatus::connecting:
            return HubStatusNoticeLook{Tone::grey, true, QStringLiteral("scan_connectingPleaseWait")};
        case VpnConnectStatus::outOfData:
            return HubStatusNoticeLook{Tone::yellow, false, QString()};
        case VpnConnectStatus::connected:
        case VpnConnectStatus::disconnecting:
            return std::nullopt;
    }
    return std::nullopt;
}

HubNetworkIpDisplay resolveHubNetworkIpDisplay(const QString& ip, bool loading) {
    const QString trimmed = ip.trimmed();
    HubNetworkIpDisplay display;
    display.isObtaining = loading && trimmed.isEmpty();
    if (display.isObtaining) {
        display.placeholderKey = QStringLiteral("connection_hub_obtaining");
    } else {
        display.value = trimmed.isEmpty() ? QStringLiteral("--") : trimmed;
    }
    return display;
}

QString maskHubNetworkIp(const QString& ip) {
    const QString trimmed = ip.trimmed();
    // "--" is what resolveHubNetworkIpDisplay gives for no address, so it passes through instead
    // of being masked.
    if (trimmed.isEmpty() || trimmed == QStringLiteral("--")) return QStringLiteral("--");
    static const QString fullyMasked = QStringLiteral("*** *** *** ***");
    const QStringList parts = trimmed.split(u'.');
    if (parts.size() != 4) return fullyMasked;
    for (const QString& part : parts) {
        // split keeps empty parts, so "1..2.3" does have four and is caught here. The limit of
        // three characters also keeps toInt below from overflowing.
        if (part.isEmpty() || part.size() > 3) return fullyMasked;
        // Compares with ASCII digits because QChar::isDigit would accept those of other scripts
        // too.
        if (!std::all_of(part.begin(), part.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) return fullyMasked;
        if (part.toInt() > 255) return fullyMasked;
    }
    return parts.front() + QStringLiteral(" *** *** ") + parts.back();
}

QVariantMap HubLayout::connectedSpacing(bool hasNotice, double availableHeight) const {
    const std::optional<double> height =
        std::isfinite(availableHeight) && availableHeight >= 0 ? std::optional<double>(availableHeight) : std::nullopt;
    const HubConnectedDesktopSpacing spacing = resolveHubConnectedDesktopSpacing(hasNotice, height);
    return {{QStringLiteral("statusNoticeTop"), spacing.statusNoticeTop}, {QStringLiteral("ringBottom"), spacing.ringBottom}};
}

bool HubLayout::showsNotice(int vpnStatus) const { return showsNoticeFor(static_cast<VpnConnectStatus>(vpnStatus)); }

QString HubLayout::powerButtonHintKey(int vpnStatus) const {
    return resolveHubPowerButtonHintKey(static_cast<VpnConnectStatus>(vpnStatus)).value_or(QString());
}

QVariantMap HubLayout::statusNotice(int vpnStatus) const {
    const std::optional<HubStatusNoticeLook> look = hubStatusNoticeLook(static_cast<VpnConnectStatus>(vpnStatus));
    if (!look) return {};
    // Indexed by the Tone value, so the order must match the enum's: red, grey, yellow.
    static const char* const tones[] = {"red", "grey", "yellow"};
    return {{QStringLiteral("tone"), QString::fromLatin1(tones[static_cast<int>(look->tone)])},
            {QStringLiteral("compact"), look->compact},
            {QStringLiteral("textKey"), look->textKey}};
}

QVariantMap HubLayout::networkIpDisplay(const QString& ip, bool loading) const {
    const HubNetworkIpDisplay display = resolveHubNetworkIpDisplay(ip, loading);
    QVariantMap map{{QStringLiteral("labelKey"), display.labelKey}, {QStringLiteral("isObtaining"), display.isObtaining}};
    // Keys without a value are left out, which the views read as undefined.
    if (display.value) map.insert(QStringLiteral("value"), *display.value);
    if (display.placeholderKey) map.insert(QStringLiteral("placeholderKey"), *display.placeholderKey);
    return map;
}

}  // namespace lumvale
