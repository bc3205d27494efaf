/*
 * Hands out a new GrantedPermission on each call, without asking the system.
 */
#include "app/widgets/camera_permission_platform.h"

namespace lumvale {

std::unique_ptr<PermissionSource> makeCameraPermissionSource() {
    return std::make_unique<GrantedPermission>();
}

}  // namespace lumvale
