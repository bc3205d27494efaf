#pragma once
// The route of one of the application's small modal dialogs (a name to type, a yes or no,
// a code to show), drawn over the dialogs' barrier.
#include "app/widgets/app_navigator.h"

namespace lumvale {

struct ModalDialogRoute {
    // A dialog route showing `view` with `controller`: a click outside leaves it open, the
    // back action closes it with no value, which its opener takes as a cancel.
    static NewRoute route(QString name, QString view, std::unique_ptr<QObject> controller = nullptr);
};

}  // namespace lumvale
