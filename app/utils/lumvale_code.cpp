/*
 * Normalises codes by upper-casing the text first and then filtering it, so lower-case input
 * survives the ASCII-only letter test.
 */
#include "app/utils/lumvale_code.h"

#include <algorithm>

namespace lumvale {

namespace {

bool isUpperLetter(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

template <class Keep>
QString keepOnly(const QString& text, Keep keep) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (keep(c)) out.append(c);
    }
    return out;
}

}  // namespace

QString normalizeLumvaleAccessCode(const QString& text) {
    return keepOnly(text.toUpper(), [](QChar c) { return isUpperLetter(c) || isDigit(c); });
}

QString normalizeLumvaleCode(const QString& text) {
    const QString upper = text.toUpper();
    // This must come before the filter, which would drop the digit and let "AB1C" pass as "ABC".
    if (std::any_of(upper.begin(), upper.end(), isDigit)) return {};
    return keepOnly(upper, isUpperLetter);
}

QString formatLumvaleCode(const QString& text) {
    const QString code = normalizeLumvaleCode(text);
    // "abcd efgh" becomes "ABCDEFGH" and then "ABCD-EFGH"; seven letters come back without a
    // hyphen.
    if (code.size() != 8) return code;
    return code.left(4) + QLatin1Char('-') + code.right(4);
}

}  // namespace lumvale
