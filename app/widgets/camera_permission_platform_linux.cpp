#include "app/widgets/camera_permission_platform.h"

namespace lumvale {

std::unique_ptr<CameraPermissionSource> makeCameraPermissionSource() {
    return std::make_unique<GrantedCameraPermission>();
}

}  // namespace lumvale
