/*
 * Samples the window colour once, at construction, so later palette changes do not alter the
 * answer.
 */
#include "app/theme/system_brightness.h"

#include <QGuiApplication>
#include <QPalette>

namespace lumvale {

PaletteSystemBrightness::PaletteSystemBrightness(QObject* parent) : SystemBrightness(parent) {
    // Lightness runs from 0 to 255: 127 counts as dark, 128 as light.
    _dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace lumvale
