/*
 * Stores a dialog's download fraction and emits changed on every write, even of an equal value.
 */
#include "app/update/update_dialog_context.h"

namespace lumvale {

void DesktopUpdateProgress::setValue(std::optional<double> value) {
    _value = value;
    emit changed();
}

}  // namespace lumvale
