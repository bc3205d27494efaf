/*
 * Registers each icon font file with Qt and gathers the families it reports.
 */
#include "ox_uikit/icon_fonts.h"

#include <QFontDatabase>

namespace lumvale {

QStringList loadIconFonts(const QString& folder) {
    QStringList families;
    for (const char* family : kIconFontFamilies) {
        const int id = QFontDatabase::addApplicationFont(folder + u'/' + QLatin1String(family) + QStringLiteral(".ttf"));
        // addApplicationFont returns -1 for a font it could not load.
        if (id >= 0) families += QFontDatabase::applicationFontFamilies(id);
    }
    return families;
}

}  // namespace lumvale
