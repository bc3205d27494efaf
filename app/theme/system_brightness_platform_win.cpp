/*
 * Picks the source that asks Windows again at each question.
 */
#include "app/theme/system_brightness_platform.h"

#include "app/theme/win32/windows_system_brightness.h"

namespace lumvale {

std::unique_ptr<SystemBrightness> makeSystemBrightness() { return std::make_unique<WindowsSystemBrightness>(); }

}  // namespace lumvale
