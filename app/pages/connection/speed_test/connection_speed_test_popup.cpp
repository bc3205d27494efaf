/*
 * Opens the speed-test dialog through its dismiss scope and waits for it to close, discarding the
 * route's result.
 */
#include "app/pages/connection/speed_test/connection_speed_test_popup.h"

#include "app/pages/connection/speed_test/speed_test_content_state.h"

namespace lumvale {

base::Future<void> ConnectionSpeedTestPopup::show() {
    const base::Future<QVariant> closed =
        _scope.show(kView, std::make_unique<SpeedTestContentState>(_logic, _navigator));
    co_await closed;
}

}  // namespace lumvale
