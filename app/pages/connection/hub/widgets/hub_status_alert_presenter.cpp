/*
 * Turns a reported VPN status into the controller's status value and, for a suspension or a
 * removal, into an alert. The alert kind kept here outlives a single call and decides whether a
 * later report is dropped, replaces the alert or dismisses it. The acknowledgement callbacks run
 * later, so they check that both presenter and controller still exist before they reset the kind,
 * dismiss the popups and start the follow-up request.
 */
#include "app/pages/connection/hub/widgets/hub_status_alert_presenter.h"

#include "app/pages/connection/hub/services/hub_start_controller.h"
#include "app/pages/connection/hub/services/hub_start_support.h"

namespace lumvale {

namespace {

using VS = VpnConnectStatus;

}  // namespace

void HubStatusAlertPresenter::_changAlertStyleByStatus(VpnConnectStatus status) {
    HubStartController& logic = _services.logic;
    const VS current = logic.vpnStatus();
    // A removal is never cleared by a later status.
    const bool removalHeld = _alertKind == HubVpnAlertKind::terminated || current == VS::removedFromNetwork;

    if (status == VS::connected) {
        // Leaves the status value as it is too, so a late connected report cannot hide that the
        // network was removed.
        if (removalHeld) return;
        logic.vpnStatu().setValue(VS::connected);
        logic.clearSuspendedAcknowledgement();
        if (_alertKind == HubVpnAlertKind::suspended && _services.alerts.showing()) {
            _services.alerts.dismiss();
            _alertKind = HubVpnAlertKind::none;
        }
        return;
    }

    // A repeated status never stacks a second alert; only a removal replaces a suspended one.
    if (status == current && _services.alerts.showing() &&
        !(status == VS::removedFromNetwork && _alertKind != HubVpnAlertKind::terminated)) {
        // With outOfData current and its alert showing, a second outOfData stops here, while
        // serverDown differs from the current status and goes on. A removal also goes on when the
        // controller already holds removedFromNetwork but no terminated alert was raised.
        return;
    }
    // These statuses would overwrite removedFromNetwork in the controller. A new removal report
    // still passes, so its alert can be raised again once it has left the screen.
    if (removalHeld && (isSuspendedVpnStatus(status) || status == VS::disconnected)) return;

    switch (status) {
        case VS::serverDown:
        case VS::outOfData:
            showSuspended(status);
            break;
        case VS::removedFromNetwork:
            showRemoved();
            break;
        case VS::disconnected:
            logic.vpnStatu().setValue(VS::disconnected);
            logic.clearSuspendedAcknowledgement();
            break;
        // Connected has already returned above; the other three change neither the status value
        // nor the alert here.
        case VS::connected:
        case VS::connecting:
        case VS::disconnecting:
        case VS::unavailable:
            break;
    }
}

void HubStatusAlertPresenter::showSuspended(VpnConnectStatus status) {
    HubStartController& logic = _services.logic;
    // Tested before anything is stored: after an acknowledgement, further suspended reports change
    // nothing until it is cleared, as the connected and disconnected branches do.
    if (logic.isSuspendedStatusAcknowledged()) return;
    logic.vpnStatu().setValue(status);
    _alertKind = HubVpnAlertKind::suspended;
    const bool outOfData = status == VS::outOfData;
    const base::LifetimeWatch alive = _lifetime.watch();
    QPointer<HubStartController> guarded = &logic;
    show("scan_connectionSuspended", outOfData ? "scan_connectionInterruptedDueToDataOrPlan" : "scan_connectionInterrupted",
         [this, alive, guarded, status, outOfData] {
             // The watch covers `this` and the QPointer covers the controller, since either can go
             // while the dialog waits.
             if (!alive || !guarded) return;
             const bool acknowledged = guarded->acknowledgeSuspendedStatus(status);
             _alertKind = HubVpnAlertKind::none;
             _services.dismisser.dismissAll();
             // The purchase page is known by the time the user asks for it.
             if (outOfData && acknowledged) hub_support::spawnDiscarding(guarded->getPayURLReq());
         });
}

void HubStatusAlertPresenter::showRemoved() {
    HubStartController& logic = _services.logic;
    logic.vpnStatu().setValue(VS::removedFromNetwork);
    _alertKind = HubVpnAlertKind::terminated;
    const base::LifetimeWatch alive = _lifetime.watch();
    QPointer<HubStartController> guarded = &logic;
    show("scan_connectionTerminated", "scan_pleaseEnterNewAccessCodeToReconnect", [this, alive, guarded] {
        if (!alive || !guarded) return;
        // Runs before clearConfig() is started, because the view's callback reads the active
        // network id to remember which network was removed.
        if (_services.removalAcknowledged) _services.removalAcknowledged();
        _alertKind = HubVpnAlertKind::none;
        _services.dismisser.dismissAll();
        hub_support::spawnDiscarding(guarded->clearConfig(std::nullopt, true));
    });
}

void HubStatusAlertPresenter::show(const char* titleKey, const char* messageKey, std::function<void()> acknowledge) {
    const TranslationPort& texts = _services.texts;
    base::spawn(_services.alerts.showReplacing(QStringLiteral("base_ok"), QString::fromStdString(texts.translate(messageKey)),
                                               std::move(acknowledge), QString::fromStdString(texts.translate(titleKey)),
                                               QStringLiteral("base_cancel"), std::nullopt, {}, false, _services.context));
}

}  // namespace lumvale
