#pragma once
// The purchase flow of the out-of-data notice: the payment confirmation dialog, and
// beside it the plan's purchase page in the external browser. Only a web address
// (http or https with a host) is handed to the browser: a control plane's answer must
// not make the desktop start a file or a custom protocol's handler. Anything else
// shows the failure toast. The address is logged without its query.
//
// Thread rule: UI thread only. A confirmation that comes after the controller is gone
// does nothing. Not guaranteed: that the browser actually shows the page; a launch the
// desktop refuses is reported to the uncaught-error handler and the dialog stays.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/widgets/theme/ox_alert_dialog.h"

#include <QPointer>
#include <QQuickItem>

#include <optional>

namespace engine {
class UrlLauncherPlugin;
}

namespace lumvale {

class HubStartController;

class HubPurchasePlanFlow {
public:
    struct Services {
        OxAlertDialog& alerts;
        const TranslationPort& texts;
        AppToastPort& toasts;
        // Null: the host has no URL launcher, which counts as a refused launch.
        engine::UrlLauncherPlugin* urlLauncher = nullptr;
    };

    explicit HubPurchasePlanFlow(Services services) : _services(services) {}

    // `_showPurchasePlanDialog` of the hub view, for its controller and its view.
    void show(HubStartController& logic, std::optional<QPointer<QQuickItem>> context = std::nullopt) const;

private:
    void openPurchasePage(const QString& payUrl) const;

    Services _services;
};

}  // namespace lumvale
