/*
 * Takes the shared modal dialog route, which a click outside leaves open, and turns off its back
 * action too.
 */
#include "app/widgets/theme/ox_input_dialog.h"

#include "app/widgets/theme/modal_dialog_route.h"

namespace lumvale {

NewRoute OxInputDialog::route(QString name, QString view, std::unique_ptr<QObject> controller) {
    NewRoute route = ModalDialogRoute::route(std::move(name), std::move(view), std::move(controller));
    route.backAllowed = false;
    return route;
}

}  // namespace lumvale
