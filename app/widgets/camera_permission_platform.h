#pragma once
// The camera permission of the platform the application runs on.
#include "app/widgets/permission_util.h"

#include <memory>

namespace lumvale {

// Windows: the system's camera consent for desktop applications; elsewhere granted.
std::unique_ptr<PermissionSource> makeCameraPermissionSource();

}  // namespace lumvale
