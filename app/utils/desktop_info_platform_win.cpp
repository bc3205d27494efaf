/*
 * Fills the common device record from the Windows reader: a failed read becomes an exception
 * carrying the reader's error text, and an empty computer name is left as none.
 */
#include "app/utils/desktop_info_platform.h"
#include "app/utils/win32/windows_device_info.h"

namespace lumvale {

DesktopPlatformInfo readDesktopPlatformInfo() {
    std::string error;
    const std::optional<WindowsDeviceInfo> windows = readWindowsDeviceInfo(error);
    if (!windows) throw DesktopInfoPlatformException(error);
    DesktopPlatformInfo info;
    if (!windows->computerName.empty()) info.computerName = windows->computerName;
    info.majorVersion = windows->majorVersion;
    info.minorVersion = windows->minorVersion;
    info.buildNumber = windows->buildNumber;
    return info;
}

}  // namespace lumvale
