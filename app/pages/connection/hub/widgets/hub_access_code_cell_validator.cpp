/*
 * Reduces committed cell text to upper-case letters and digits, or leaves an invitation whole, and
 * accepts every input, so unwanted characters are removed rather than refused.
 */
#include "app/pages/connection/hub/widgets/hub_access_code_cell_validator.h"

#include "app/pages/connection/clipboard_access_code/clipboard_access_code_invitation.h"

#include <algorithm>

namespace lumvale {

QString HubAccessCodeCellValidator::filter(const QString& text) {
    if (ClipboardAccessCodeInvitation::tryParse(text)) return text;
    QString kept;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit >= u'a' && unit <= u'z') {
            kept += QChar(unit - u'a' + u'A');
        } else if ((unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9')) {
            kept += c;
        }
    }
    return kept;
}

QValidator::State HubAccessCodeCellValidator::validate(QString& input, int& pos) const {
    const QString filtered = filter(input);
    // The caret is counted on the unfiltered text, so this comes before input is replaced: "a-b"
    // with pos 2 becomes "AB" with pos 1.
    if (filtered != input) {
        // The caret keeps the characters before it that were kept.
        pos = static_cast<int>(filter(input.left(std::clamp<qsizetype>(pos, 0, input.size()))).size());
        input = filtered;
    }
    pos = std::clamp(pos, 0, static_cast<int>(input.size()));
    return Acceptable;
}

}  // namespace lumvale
