/*
 * Picks the palette source, which samples the palette during this call.
 */
#include "app/theme/system_brightness_platform.h"

namespace lumvale {

std::unique_ptr<SystemBrightness> makeSystemBrightness() { return std::make_unique<PaletteSystemBrightness>(); }

}  // namespace lumvale
