/*
 * Expands three typographic characters into dots and hyphens, and moves the caret by as much as
 * the text before it grew.
 */
#include "app/pages/login/login_home/prevent_auto_replace_formatter.h"

#include <algorithm>

namespace lumvale {

namespace {

constexpr QChar kEllipsis(0x2026);
constexpr QChar kEmDash(0x2014);
constexpr QChar kEnDash(0x2013);

}  // namespace

TextEditingValue PreventIOSAutoReplaceFormatter::formatEditUpdate(const TextEditingValue&,
                                                                  const TextEditingValue& newValue) const {
    const int length = static_cast<int>(newValue.text.size());
    const int caret = std::clamp(newValue.selection.baseOffset, 0, length);
    const QStringView before = QStringView(newValue.text).left(caret);
    // An ellipsis or em dash grows by two characters, an en dash by one. With the caret at 4, at
    // the end of "a…b–", the shift is 2 + 1 = 3 and the caret lands at 7, the end of "a...b--".
    const int shift = 2 * static_cast<int>(before.count(kEllipsis)) + 2 * static_cast<int>(before.count(kEmDash)) +
                      static_cast<int>(before.count(kEnDash));

    QString text = newValue.text;
    text.replace(kEllipsis, QStringLiteral("..."));
    text.replace(kEmDash, QStringLiteral("---"));
    text.replace(kEnDash, QStringLiteral("--"));
    if (text == newValue.text) return newValue;

    const int moved = std::min(newValue.selection.baseOffset + shift, static_cast<int>(text.size()));
    return TextEditingValue{.text = text, .selection = {moved, moved}};
}

}  // namespace lumvale
