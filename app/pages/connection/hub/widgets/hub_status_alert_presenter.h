#pragma once
// The hub view's status alerts: which alert a VPN status raises (suspended for
// serverDown and outOfData, terminated for removedFromNetwork), how a repeated status
// is kept from stacking a second alert, what acknowledging each alert does, and how a
// later good status closes a suspended alert without acknowledging it.
//
// Thread rule: UI thread only. An acknowledgement that runs after the presenter is gone
// changes nothing. Not guaranteed: an alert on screen when the presenter goes stays on
// screen until the user closes it.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/pages/connection/connection_test_popup_dismisser.h"
#include "app/pages/connection/hub/enums.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "base/async/lifetime.h"

#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <optional>

namespace lumvale {

class HubStartController;

class HubStatusAlertPresenter {
public:
    struct Services {
        HubStartController& logic;
        OxAlertDialog& alerts;
        ConnectionTestPopupDismisser& dismisser;
        const TranslationPort& texts;
        // The view records the removed network and starts its page switcher afresh,
        // in one rebuild; run when the removal alert is acknowledged.
        std::function<void()> removalAcknowledged;
        // The view the alerts are shown for: no alert opens once it is gone. None: no view to check.
        std::optional<QPointer<QQuickItem>> context;
    };

    explicit HubStatusAlertPresenter(Services services) : _services(std::move(services)) {}

    // The presenter the controller calls through `onVpnStatusAlert`.
    void _changAlertStyleByStatus(VpnConnectStatus status);
    HubVpnAlertKind alertKind() const { return _alertKind; }

private:
    void showSuspended(VpnConnectStatus status);
    void showRemoved();
    void show(const char* titleKey, const char* messageKey, std::function<void()> acknowledge);

    Services _services;
    HubVpnAlertKind _alertKind = HubVpnAlertKind::none;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
