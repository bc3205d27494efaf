/*
 * The answer is a ready value, so no platform call is made.
 */
#include "app/pages/connection/join/gallery_permission_resolver.h"

namespace lumvale {

base::Future<AppPermission> resolveGalleryPermission() {
    return base::Future<AppPermission>::value(AppPermission::photos);
}

}  // namespace lumvale
