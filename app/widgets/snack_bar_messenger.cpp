/*
 * Holds one message and whether it shows, until the timer or a caller hides it.
 */
#include "app/widgets/snack_bar_messenger.h"

namespace lumvale {

void SnackBarMessenger::show(const QString& message) {
    _message = message;
    _shown = true;
    _timer = _clock.startTimer(kShowTime, [this] { hide(); }, false);
    emit changed();
}

void SnackBarMessenger::hide() {
    _timer.cancel();
    // Hiding twice emits once.
    if (!_shown) return;
    _shown = false;
    emit changed();
}

}  // namespace lumvale
