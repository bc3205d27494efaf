#pragma once
// The update manager's contexts on the application's navigator: a route (the page the
// check was asked on, or the update dialog itself) told apart by its controller.
#include "app/update/update_dialog_context.h"
#include "app/update/update_util.h"
#include "app/widgets/app_navigator.h"
#include "app/widgets/snack_bar_messenger.h"

#include <QPointer>

#include <memory>

namespace lumvale {

// Thread rule: UI thread. The navigator, the snack bar and the text helpers outlive
// every context. A route is mounted while its controller exists (the navigator deletes
// a controller when its route leaves the stack); a route without one counts as gone.
class NavigatorUpdateDialogContext : public UpdateDialogContext {
public:
    // Black at 54 %.
    static constexpr QRgb kBarrierColor = 0x8A000000;

    struct Shell {
        AppNavigator& navigator;
        SnackBarMessenger& snackBar;
        const UpdateUtil& util;
    };

    NavigatorUpdateDialogContext(Shell shell, QObject* routeController)
        : _shell(shell), _routeController(routeController) {}

    // The context of the route on top of the navigator now; unmounted when there is none.
    static std::shared_ptr<NavigatorUpdateDialogContext> current(Shell shell);

    bool mounted() const override { return !_routeController.isNull(); }
    base::Future<void> showUpdateDialog(UpdateDialogRequest request) override;
    // On the next turn, when the route is still on top: the caller may be its view.
    void pop() override;
    void showSnackBar(const std::string& message) override;

private:
    Shell _shell;
    QPointer<QObject> _routeController;
};

}  // namespace lumvale
