/*
 * Asks the user about an invitation and carries an accepted code to the hub. The handoff runs in a
 * fixed order: bring the hub to the front, wait for a frame, look up the hub's controller, then
 * call its handler and wait for the verdict. Failures found on the way are thrown inside the
 * coroutine, so the caller sees them as a failed future.
 */
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_hub_handoff.h"

#include "app/pages/connection/hub/logic.h"
#include "app/routes/app_router.h"
#include "app/widgets/theme/ox_alert_dialog.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace lumvale {

namespace {

constexpr char kHubRoute[] = "/homePage";

}  // namespace

base::Future<bool> showClipboardAccessCodeConfirmation(OxAlertDialog& alerts, const TranslationPort& texts,
                                                       bool joinWording) {
    AlertOptions options;
    options.title = QString::fromStdString(texts.translate("clipboard_shareConfirmationTitle"));
    options.contentText = QString::fromStdString(texts.translate(
        joinWording ? "clipboard_shareConfirmationContent" : "clipboard_addNetworkConfirmationContent"));
    options.showCancel = true;
    options.cancelText = QStringLiteral("base_cancel");
    options.confirmText = QStringLiteral("base_confirm");
    options.cancelPopValue = false;
    options.confirmPopValue = true;
    const base::Future<QVariant> closed = alerts.show(std::move(options));
    const QVariant answer = co_await closed;
    // An answer that is not a bool, such as an invalid QVariant, counts as not confirmed. The type
    // test matters because toBool alone also converts other types, for instance the integer 1 to
    // true.
    co_return answer.typeId() == QMetaType::Bool && answer.toBool();
}

base::Future<void> dispatchClipboardAccessCodeToHub(AppRouter& router, HubNextFrame nextFrame, QString code) {
    AppNavigator& navigator = router.navigator();
    const auto& stack = navigator.stack();
    // Looks through the whole stack, since the hub may lie below other pages; popUntil then has a
    // match to stop at.
    const bool hubOnStack =
        std::any_of(stack.begin(), stack.end(), [](const auto& route) { return route->name() == kHubRoute; });
    if (hubOnStack) {
        navigator.popUntil([](const Route& route) { return route.name() == kHubRoute; });
    } else {
        // Completes when the hub is closed again; a route that cannot open leaves
        // the stack as it was, which the check below reports.
        router.pushAndRemoveAll(QString::fromLatin1(kHubRoute)).onComplete([](const base::Future<QVariant>&) {});
    }
    const base::Future<void> frame = nextFrame();
    co_await frame;
    // Read again after the wait: the hub's controller is the one now on the stack.
    auto* hub = qobject_cast<StartLogic*>(router.find(QString::fromLatin1(kStartLogicRegistration)));
    // qobject_cast gives null both for a missing object and for one of another type, so either
    // ends here. The route name is tested as well, because a controller can be found while another
    // page is in front.
    if (navigator.currentName() != kHubRoute || !hub) throw std::runtime_error("Clipboard invitation Hub is unavailable");
    // Tested before the call, so that a hub without a registered handler fails with its own
    // message.
    if (!hub->onClipboardAccessCode) throw std::runtime_error("Clipboard invitation Hub handler is unavailable");
    const base::Future<bool> handled = hub->onClipboardAccessCode(code.toStdString());
    const bool accepted = co_await handled;
    // A refusal has to become a failure, because the clipboard check marks an invitation consumed
    // whenever the dispatch completes normally.
    if (!accepted) throw std::runtime_error("Clipboard invitation Hub did not accept the code");
}

}  // namespace lumvale
