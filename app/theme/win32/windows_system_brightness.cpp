/*
 * Reads the registry at every call and caches nothing.
 */
#include "app/theme/win32/windows_system_brightness.h"

#include "app/theme/win32/apps_theme_setting.h"

namespace lumvale {

bool WindowsSystemBrightness::isDark() const { return appsUseDarkTheme(readAppsUseLightTheme()); }

}  // namespace lumvale
