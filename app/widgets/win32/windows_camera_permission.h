#pragma once
// The camera permission on Windows: the system's consent for desktop applications.
#include "app/widgets/permission_util.h"

namespace lumvale {

// Thread rule: UI thread. Asking reads the consent again: Windows offers desktop
// applications no prompt.
class WindowsCameraPermission : public PermissionSource {
public:
    base::Future<PermissionStatus> status() override;
    base::Future<PermissionStatus> request() override { return status(); }
};

}  // namespace lumvale
