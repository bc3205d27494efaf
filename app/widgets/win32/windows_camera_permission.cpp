/*
 * Maps the registry consent to a permission status, read afresh on each call and returned in an
 * already completed future.
 */
#include "app/widgets/win32/windows_camera_permission.h"

#include "app/widgets/win32/camera_consent.h"

namespace lumvale {

base::Future<PermissionStatus> WindowsCameraPermission::status() {
    return base::Future<PermissionStatus>::value(readCameraConsent() == CameraConsent::allowed ? PermissionStatus::granted
                                                                                               : PermissionStatus::denied);
}

}  // namespace lumvale
