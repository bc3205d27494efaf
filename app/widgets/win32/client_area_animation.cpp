/*
 * Queries the setting anew on each call and keeps a failed query distinct from "off".
 */
#include "app/widgets/win32/client_area_animation.h"

#include <windows.h>

namespace lumvale {

std::optional<bool> readClientAreaAnimation() {
    BOOL enabled = TRUE;
    if (!SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &enabled, 0)) return std::nullopt;
    return enabled != FALSE;
}

}  // namespace lumvale
