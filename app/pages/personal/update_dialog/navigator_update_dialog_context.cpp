/*
 * Shows the update dialog as a navigator route and ties each context to its route by a weak
 * pointer to the route's controller. `showUpdateDialog` finishes when the pushed route's future
 * does, so a caller can wait for the dialog to close.
 */
#include "app/pages/personal/update_dialog/navigator_update_dialog_context.h"

#include "app/pages/personal/update_dialog/update_dialog_model.h"

namespace lumvale {

std::shared_ptr<NavigatorUpdateDialogContext> NavigatorUpdateDialogContext::current(Shell shell) {
    const Route* top = shell.navigator.top();
    return std::make_shared<NavigatorUpdateDialogContext>(shell, top ? top->controller() : nullptr);
}

base::Future<void> NavigatorUpdateDialogContext::showUpdateDialog(UpdateDialogRequest request) {
    if (!mounted()) co_return;
    // Read before `request` is moved into the model; a release without the flag counts as not
    // forced.
    const bool force = request.versionInfo.forceUpdate.value_or(false);
    auto model = std::make_unique<UpdateDialogModel>(std::move(request), _shell.util);
    // The model owns this context while the context points back weakly, so the two do not keep
    // each other alive in a cycle.
    model->setContext(std::make_shared<NavigatorUpdateDialogContext>(_shell, model.get()));
    NewRoute route{.name = QStringLiteral("UpdateDialog"),
                   .view = QStringLiteral("UpdateDialog"),
                   .kind = RouteKind::dialog,
                   .barrierColor = QColor::fromRgba(kBarrierColor),
                   .barrierDismissible = false,
                   // A forced release refuses every back request.
                   .backAllowed = !force};
    route.controller = std::move(model);
    const base::Future<QVariant> closed = _shell.navigator.push(std::move(route));
    co_await closed;
}

void NavigatorUpdateDialogContext::pop() {
    if (mounted()) closeRouteLater(_shell.navigator, _routeController.data(), QVariant());
}

void NavigatorUpdateDialogContext::showSnackBar(const std::string& message) {
    _shell.snackBar.show(QString::fromStdString(message));
}

}  // namespace lumvale
