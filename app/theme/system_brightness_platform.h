#pragma once
// The system brightness source of the platform the application runs on.
#include "app/theme/system_brightness.h"

#include <memory>

namespace lumvale {

// Windows: the user's app mode; Linux: the lightness of the platform's palette.
std::unique_ptr<SystemBrightness> makeSystemBrightness();

}  // namespace lumvale
