/*
 * Builds the request for a modal dialog route that uses the alert dialog's barrier colour, ignores
 * barrier clicks and allows back.
 */
#include "app/widgets/theme/modal_dialog_route.h"

#include "app/widgets/theme/ox_alert_dialog.h"

namespace lumvale {

// The controller moves into the result, so the caller gives it up.
NewRoute ModalDialogRoute::route(QString name, QString view, std::unique_ptr<QObject> controller) {
    return NewRoute{.name = std::move(name),
                    .view = std::move(view),
                    .kind = RouteKind::dialog,
                    .barrierColor = QColor::fromRgba(OxAlertDialog::kBarrierColor),
                    .barrierDismissible = false,
                    .backAllowed = true,
                    .controller = std::move(controller)};
}

}  // namespace lumvale
