/*
 * Hands each caller its own WindowsCameraPermission, seen only through the PermissionSource
 * interface.
 */
#include "app/widgets/camera_permission_platform.h"

#include "app/widgets/win32/windows_camera_permission.h"

namespace lumvale {

std::unique_ptr<PermissionSource> makeCameraPermissionSource() {
    return std::make_unique<WindowsCameraPermission>();
}

}  // namespace lumvale
