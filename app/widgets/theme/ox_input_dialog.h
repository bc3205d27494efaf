#pragma once
// The route of a dialog whose view is built on the input dialog's frame (OxInputDialog).
#include "app/widgets/app_navigator.h"

namespace lumvale {

struct OxInputDialog {
    // A dialog route showing `view` with `controller` over the dialogs' barrier; neither the
    // back action nor a click outside closes it, so a half-typed input is not lost.
    static NewRoute route(QString name, QString view, std::unique_ptr<QObject> controller = nullptr);
};

}  // namespace lumvale
