#pragma once
// The permission asked before a picture is picked from the gallery.
#include "app/widgets/permission_util.h"
#include "base/async/future.h"

namespace lumvale {

// Always the photos permission; the scan page reads its status through PermissionUtil
// and asks for it when it is neither granted nor limited. Never fails.
base::Future<AppPermission> resolveGalleryPermission();

}  // namespace lumvale
