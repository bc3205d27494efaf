/*
 * Latches on the first answer, then passes it to closeRouteLater.
 */
#include "app/widgets/theme/confirm_dialog_state.h"

namespace lumvale {

void ConfirmDialogState::close(bool confirmed) {
    if (_closing) return;
    _closing = true;
    closeRouteLater(_navigator, this, confirmed);
}

}  // namespace lumvale
