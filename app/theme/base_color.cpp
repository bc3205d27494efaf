/*
 * Defines the colours that carry an alpha of their own and passes the controller's mode change on
 * to QML.
 */
#include "app/theme/base_color.h"

#include "app/theme/theme_controller.h"
#include "ox_uikit/ui_color.h"

namespace lumvale {

BaseColor::BaseColor(const ThemeController& theme, QObject* parent) : QObject(parent) {
    // A signal connected to a signal: `changed` is emitted whenever modeChanged is, and Qt drops
    // the connection when either object is destroyed.
    connect(&theme, &ThemeController::modeChanged, this, &BaseColor::changed);
}

// The text colours share the base 14171C and differ only in alpha: 0.9, 0.65, 0.45 and 0.25.
QColor BaseColor::blactText() { return colorWithAlpha(0xFF14171C, 0.9); }
QColor BaseColor::blactSubText65() { return colorWithAlpha(0xFF14171C, 0.65); }
QColor BaseColor::blactSubText() { return colorWithAlpha(0xFF14171C, 0.45); }
QColor BaseColor::CircleGray1() { return colorWithAlpha(0xFF14171C, 0.25); }
QColor BaseColor::inputCodeCoclor() { return colorWithAlpha(0xFFE4F2F1, 0.9); }
QColor BaseColor::alertText() { return colorWithAlpha(0xFF000000, 0.85); }
QColor BaseColor::primary45() { return colorWithAlpha(0xFF5271EC, 0.45); }
QColor BaseColor::primary18() { return colorWithAlpha(0xFF5271EC, 0.18); }
QColor BaseColor::primary06() { return colorWithAlpha(0xFF5271EC, 0.06); }

}  // namespace lumvale
