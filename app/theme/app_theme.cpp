/*
 * Fills one colour table for both modes and derives the Qt palette from the filled fields. Apart
 * from the isDark flag, only onError, onSurface, background and onBackground depend on the mode.
 */
#include "app/theme/app_theme.h"

namespace lumvale {

AppTheme AppTheme::build(bool dark) {
    // fromRgba reads 0xAARRGGBB and keeps the alpha, so the leading FF means opaque and 0x00000000
    // below is fully transparent.
    const QColor blue = QColor::fromRgba(0xFF5271EC);
    const QColor white = QColor::fromRgba(0xFFFFFFFF);
    const QColor black = QColor::fromRgba(0xFF000000);
    AppTheme theme;
    theme.isDark = dark;
    theme.scaffoldBackground = QColor::fromRgba(0xFFF5FAFD);
    theme.primary = blue;
    theme.focus = blue;
    theme.splash = QColor::fromRgba(0x00000000);
    theme.highlight = QColor::fromRgba(0x00000000);
    theme.prefixIconFocused = blue;
    theme.prefixIcon = black;
    theme.schemePrimary = blue;
    theme.onPrimary = white;
    theme.secondary = QColor::fromRgba(0xFF03DAC6);
    theme.onSecondary = black;
    theme.error = QColor::fromRgba(0xFFE04C7E);
    theme.onError = dark ? black : white;
    theme.surface = white;
    theme.onSurface = dark ? white : black;
    theme.background = dark ? QColor::fromRgba(0xFF121212) : white;
    theme.onBackground = dark ? white : black;
    return theme;
}

UIButtonStyle AppTheme::textButtonStyle() {
    UIButtonStyle style;
    style.overlayColor = QColor::fromRgba(0x00000000);
    return style;
}

// Window takes scaffoldBackground rather than background, so it stays the same in both modes while
// WindowText turns white in dark. No colour group is named, so disabled and inactive controls get
// these colours too.
QPalette AppTheme::palette() const {
    QPalette palette;
    palette.setColor(QPalette::Window, scaffoldBackground);
    palette.setColor(QPalette::WindowText, onBackground);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::Text, onSurface);
    palette.setColor(QPalette::Button, surface);
    palette.setColor(QPalette::ButtonText, onSurface);
    palette.setColor(QPalette::Highlight, primary);
    palette.setColor(QPalette::HighlightedText, onPrimary);
    return palette;
}

}  // namespace lumvale
