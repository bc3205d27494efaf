#pragma once
// How Linux's kernel release text gives the version numbers.
#include "app/utils/desktop_info_platform.h"

#include <string_view>

namespace lumvale {

// The leading numbers of a kernel release such as "6.1.0-18-amd64" (6, 1 and 0); a
// number the text does not carry is none.
DesktopPlatformInfo parseKernelRelease(std::string_view release);

}  // namespace lumvale
