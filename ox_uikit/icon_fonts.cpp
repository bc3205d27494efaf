#include "ox_uikit/icon_fonts.h"

#include <QFontDatabase>

namespace lumvale {

QStringList loadIconFonts(const QString& folder) {
    QStringList families;
    for (const char* file : {"OxFontIcon.ttf", "UIKitFontIcon.ttf", "FASolid.ttf"}) {
        const int id = QFontDatabase::addApplicationFont(folder + u'/' + QLatin1String(file));
        if (id >= 0) families += QFontDatabase::applicationFontFamilies(id);
    }
    return families;
}

}  // namespace lumvale
