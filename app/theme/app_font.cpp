/*
 * Builds a font from an ordered family list; the first family is preferred.
 */
#include "app/theme/app_font.h"

#include <QStringList>

namespace lumvale {

QFont appFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans CJK SC")});
    return font;
}

}  // namespace lumvale
