/*
 * Puts the network sheet and its two dialogs on the navigator as dialog routes and turns what a
 * route closes with into a typed answer. The sheet's ownership passes to its route while the
 * caller keeps a guarded pointer, and a close request acts only when that sheet controls the top
 * route. The rename and delete coroutines push a route, wait for its result and check the result's
 * exact type before using it.
 */
#include "app/pages/connection/hub/widgets/hub_network_switcher_route.h"

#include "app/pages/connection/hub/widgets/hub_network_dialogs.h"
#include "app/widgets/theme/modal_dialog_route.h"

namespace lumvale {

NewRoute NavigatorNetworkSwitcherHost::route(std::unique_ptr<HubNetworkSwitcherLogic> sheet) {
    return NewRoute{.name = QStringLiteral("/myNetworks"),
                    .view = QStringLiteral("HubNetworkSwitcherDialog"),
                    .kind = RouteKind::dialog,
                    .barrierColor = QColor::fromRgba(kBarrierColor),
                    .barrierDismissible = true,
                    .controller = std::move(sheet)};
}

NavigatorNetworkSwitcherHost::Shown NavigatorNetworkSwitcherHost::show(
    HubNetworkSwitcher inputs, HubNetworkSwitcherLogic::DefaultErrorText defaultError) {
    auto sheet = std::make_unique<HubNetworkSwitcherLogic>(std::move(inputs), *this, std::move(defaultError));
    // Taken before the move below: from then on the route owns the sheet, and the QPointer turns
    // null when the sheet is destroyed.
    const QPointer<HubNetworkSwitcherLogic> shown = sheet.get();
    return Shown{shown, _navigator.push(route(std::move(sheet)))};
}

bool NavigatorNetworkSwitcherHost::close(const QObject& sheet) {
    if (!isCurrentDialogRoute(sheet) || !_navigator.canPop()) return false;
    closeRouteLater(_navigator, const_cast<QObject*>(&sheet), QVariant());
    return true;
}

bool NavigatorNetworkSwitcherHost::isCurrentDialogRoute(const QObject& sheet) const {
    const Route* top = _navigator.top();
    return top && top->kind() == RouteKind::dialog && top->hasController() && top->controller() == &sheet;
}

base::Future<std::optional<QString>> NavigatorNetworkSwitcherHost::showRenameDialog(QString initialName) {
    const base::Future<QVariant> closing = _navigator.push(
        ModalDialogRoute::route(QStringLiteral("/renameNetwork"), QStringLiteral("HubRenameNetworkDialog"),
                                std::make_unique<HubRenameNetworkDialogState>(_navigator, std::move(initialName))));
    const QVariant name = co_await closing;
    // Only an exact QString counts as a name. A route closed with an empty QVariant gives nullopt,
    // while an empty string would still come back as a name.
    if (name.metaType() != QMetaType::fromType<QString>()) co_return std::nullopt;
    co_return name.toString();
}

base::Future<bool> NavigatorNetworkSwitcherHost::showDeleteDialog() {
    const base::Future<QVariant> closing =
        _navigator.push(ModalDialogRoute::route(QStringLiteral("/deleteNetwork"), QStringLiteral("HubDeleteNetworkDialog"),
                                                std::make_unique<HubDeleteNetworkDialogState>(_navigator)));
    const QVariant confirmed = co_await closing;
    // A missing or non-bool result counts as no: QVariant(1) would convert to true but fails the
    // type test.
    co_return confirmed.metaType() == QMetaType::fromType<bool>() && confirmed.toBool();
}

}  // namespace lumvale
