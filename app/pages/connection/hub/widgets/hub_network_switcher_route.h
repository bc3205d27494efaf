#pragma once
// The My Networks sheet on the application's navigator: the dialog route that shows it
// over the hub, and the host through which it closes itself and asks its two dialogs.
#include "app/pages/connection/hub/widgets/hub_network_switcher.h"
#include "app/widgets/app_navigator.h"

#include <QPointer>
#include <QRgb>

#include <memory>

namespace lumvale {

// Thread rule: UI thread. The navigator must outlive every sheet shown through this host.
// Not guaranteed: a close asked while another route covers the sheet closes nothing.
class NavigatorNetworkSwitcherHost : public HubNetworkSwitcherHost {
public:
    // Black at 35 %, the barrier behind the sheet.
    static constexpr QRgb kBarrierColor = 0x59000000;

    explicit NavigatorNetworkSwitcherHost(AppNavigator& navigator) : _navigator(navigator) {}

    // The sheet's route: closed by a click outside or the back action; its view is the
    // panel "HubNetworkSwitcherDialog" holding the sheet, which fades in first.
    static NewRoute route(std::unique_ptr<HubNetworkSwitcherLogic> sheet);

    // The sheet shown: its state (gone once the sheet closed) and the completion of its closing.
    struct Shown {
        QPointer<HubNetworkSwitcherLogic> sheet;
        base::Future<QVariant> closed;
    };
    // Shows the sheet with `inputs` over the current route; the caller hands it new
    // inputs (`setInputs`) while it lives.
    Shown show(HubNetworkSwitcher inputs, HubNetworkSwitcherLogic::DefaultErrorText defaultError);

    bool close(const QObject& sheet) override;
    bool isCurrentDialogRoute(const QObject& sheet) const override;
    // The rename and delete dialogs: a click outside leaves them open, the back action
    // closes them as their cancel does.
    base::Future<std::optional<QString>> showRenameDialog(QString initialName) override;
    base::Future<bool> showDeleteDialog() override;

private:
    AppNavigator& _navigator;
};

}  // namespace lumvale
