/*
 * Starts the payment confirmation as a detached coroutine, then reads the controller's pay address
 * and, if there is one, tries to open it. The address has to parse as a web address before it
 * reaches the URL launcher. A rejected address ends in a toast, a refused launch in a detached
 * future that fails.
 */
#include "app/pages/connection/hub/widgets/hub_purchase_plan_flow.h"

#include "app/pages/connection/hub/services/hub_start_controller.h"
#include "app/pages/connection/hub/services/hub_start_support.h"
#include "app/utils/logan/logan.h"
#include "app/utils/web_address.h"
#include "engine/plugins/url_launcher_plugin.h"

#include <stdexcept>

namespace lumvale {

namespace {

// The co_return after the throw is never reached, but it makes this a coroutine: the exception
// then ends up in the returned future instead of leaving the call itself.
base::Future<void> failLaunch(std::string message) {
    throw std::runtime_error(message);
    co_return;
}

}  // namespace

void HubPurchasePlanFlow::show(HubStartController& logic, std::optional<QPointer<QQuickItem>> context) const {
    QPointer<HubStartController> guarded = &logic;
    const TranslationPort& texts = _services.texts;
    base::spawn(_services.alerts.showReplacing(
        QStringLiteral("base_confirm"), QString::fromStdString(texts.translate("scan_paymentConfirmationContent")),
        [guarded] {
            // A plan bought meanwhile restores the connection's status.
            if (guarded) hub_support::spawnDiscarding(guarded->getVPNDisconnectedInfo());
        },
        QString::fromStdString(texts.translate("scan_paymentConfirmationTitle")), QStringLiteral("base_cancel"),
        std::nullopt, {}, true, std::move(context)));
    // Without waiting for the dialog.
    const QString payUrl = logic.payUrl();
    // With an empty address only the dialog appears, with no toast and no log line.
    if (!payUrl.isEmpty()) openPurchasePage(payUrl);
}

void HubPurchasePlanFlow::openPurchasePage(const QString& payUrl) const {
    const QString logged = loggableAddress(payUrl);
    const std::optional<QUrl> address = webAddressOf(payUrl);
    if (!address) {
        Logan::code("StartLogic: purchase page is not a web address: " + logged.toStdString(), false, hub_support::kTag);
        _services.toasts.showFailure(_services.texts.translate("web_page_invalid_address"));
        return;
    }
    Logan::code("StartLogic: opening the purchase page " + logged.toStdString(), false, hub_support::kTag);
    // A null launcher short-circuits to false and takes the same path as a refused launch. The
    // address goes out fully percent-encoded, so a space in its path is sent as %20.
    const bool launched =
        _services.urlLauncher && _services.urlLauncher->launchUrl(address->toString(QUrl::FullyEncoded).toStdString());
    // Nobody awaits it: the uncaught-error handler records it.
    if (!launched) base::spawn(failLaunch("Could not launch " + logged.toStdString()));
}

}  // namespace lumvale
