/*
 * Reduces the camera permission to yes or no by awaiting one call on its source, and provides a
 * source whose futures are already complete.
 */
#include "app/widgets/permission_util.h"

namespace lumvale {

base::Future<PermissionStatus> GrantedPermission::status() {
    return base::Future<PermissionStatus>::value(PermissionStatus::granted);
}
base::Future<PermissionStatus> GrantedPermission::request() {
    return base::Future<PermissionStatus>::value(PermissionStatus::granted);
}

base::Future<bool> PermissionUtil::enable(bool request) {
    // Only one source method runs, and its failure becomes the returned future's failure.
    const PermissionStatus status = request ? co_await _camera.request() : co_await _camera.status();
    co_return status == PermissionStatus::granted || status == PermissionStatus::limited;
}

}  // namespace lumvale
