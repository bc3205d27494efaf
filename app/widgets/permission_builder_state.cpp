#include "app/widgets/permission_builder_state.h"

#include <QPointer>

namespace lumvale {

void PermissionBuilderState::componentComplete() {
    if (_lifecycle) connect(_lifecycle, &AppLifecycle::stateChanged, this, &PermissionBuilderState::lifecycleChanged);
    askEnable();
}

void PermissionBuilderState::askEnable() {
    _wentToBackground = false;
    if (!_permissions) return;
    QPointer<PermissionBuilderState> self(this);
    _permissions->enable(_request).onComplete([self](const base::Future<bool>& done) {
        if (!self) return;
        try {
            self->_answer = done.result();
        } catch (...) {
            // No answer from the system reads as not granted.
            self->_answer = false;
        }
        emit self->answerChanged();
    });
}

void PermissionBuilderState::lifecycleChanged(AppLifecycleState::Value state) {
    // A permission changed in the system's settings while the application was away is read again.
    if (state == AppLifecycleState::paused) {
        _wentToBackground = true;
    } else if (state == AppLifecycleState::resumed && _wentToBackground) {
        askEnable();
    }
}

}  // namespace lumvale
