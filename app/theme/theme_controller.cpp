/*
 * Keeps the mode and works out the theme anew at each read, so no theme is cached. A changed mode
 * or, in system mode, a changed system brightness leads to themeChanged.
 */
#include "app/theme/theme_controller.h"

#include "app/storage/stores/settings_store.h"
#include "app/theme/system_brightness.h"

namespace lumvale {

ThemeController::ThemeController(SystemBrightness& systemBrightness, QObject* parent)
    : QObject(parent), _systemBrightness(systemBrightness) {
    // A fixed light or dark mode ignores the system, so nothing is announced then. The mode itself
    // is unchanged, hence no modeChanged.
    connect(&_systemBrightness, &SystemBrightness::changed, this, [this] {
        if (_mode == Mode::system) emit themeChanged();
    });
}

void ThemeController::onInit(const SettingsStore* settings) {
    if (!settings) return;
    // The settings must be loaded first: before that the index is 0, which selects system.
    switch (settings->themeModeIndex()) {
    case 0: setMode(Mode::system); break;
    case 2: setMode(Mode::dark); break;
    default: setMode(Mode::light); break;
    }
}

AppTheme ThemeController::theme() const {
    const bool dark = _mode == Mode::dark || (_mode == Mode::system && _systemBrightness.isDark());
    return dark ? AppTheme::dark() : AppTheme::light();
}

void ThemeController::setMode(Mode mode) {
    // A stored index of 1 matches the initial light mode and emits nothing.
    if (mode == _mode) return;
    _mode = mode;
    emit modeChanged();
    emit themeChanged();
}

}  // namespace lumvale
