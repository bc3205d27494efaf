#include "ox_uikit/ui_color.h"

#include <cmath>

namespace lumvale {

QColor colorWithAlpha(QRgb color, double alpha) {
    // std::lround rounds halves away from zero.
    const int byte = int(std::lround(alpha * 255.0));
    return QColor::fromRgba(qRgba(qRed(color), qGreen(color), qBlue(color), std::clamp(byte, 0, 255)));
}

}  // namespace lumvale
