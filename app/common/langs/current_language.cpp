/*
 * Reduces locale names to a lower-case language code and signals only real changes of it.
 */
#include "app/common/langs/current_language.h"

namespace lumvale {

CurrentLanguage::CurrentLanguage(QObject* parent) : QObject(parent) {}

QString CurrentLanguage::languageCodeOf(QStringView localeName) {
    qsizetype end = 0;
    while (end < localeName.size() && localeName[end] != u'_' && localeName[end] != u'-') ++end;
    return localeName.first(end).toString().toLower();
}

void CurrentLanguage::setLanguage(QStringView localeName) {
    QString code = languageCodeOf(localeName);
    // Going from "zh_TW" to "zh-CN" yields "zh" twice, so listeners are not woken.
    if (code == _code) return;
    _code = std::move(code);
    emit changed();
}

}  // namespace lumvale
