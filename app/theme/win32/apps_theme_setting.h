#pragma once
// Whether Windows shows applications in its dark mode ("Choose your app mode" in the
// colour settings). Free of Qt.
#include <optional>

namespace lumvale {

// Where Windows keeps the current user's app mode.
inline constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// The DWORD "AppsUseLightTheme" under `key` of the current user; none where it is
// missing or of another type.
std::optional<unsigned long> readAppsUseLightTheme(const wchar_t* key = kPersonalizeKey);

// Dark exactly when the value is 0; without a value Windows shows applications light.
inline bool appsUseDarkTheme(std::optional<unsigned long> appsUseLightTheme) { return appsUseLightTheme == 0ul; }

}  // namespace lumvale
