#pragma once
// The application's font: Noto Sans, with Noto Sans CJK SC for what it lacks (Chinese).
#include <QFont>

namespace lumvale {

// Set as the application's font at start-up; the same on every machine that has
// Debian's fonts-noto-core and fonts-noto-cjk.
QFont appFont();

}  // namespace lumvale
