/*
 * Strips closing full stops from a message but leaves a closing ellipsis alone.
 */
#include "app/widgets/app_toast_text.h"

namespace lumvale {

QString normalizeToastMessage(const QString& message) {
    QString text = message.trimmed();
    if (text.isEmpty() || text.endsWith(QStringLiteral("...")) || text.endsWith(QChar(0x2026))) return text;
    // "Done. ." loses a stop, then the blank, then the other stop: "Done".
    while (!text.isEmpty() && (text.endsWith(u'.') || text.endsWith(QChar(0x3002)))) {
        text.chop(1);
        while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    }
    return text;
}

}  // namespace lumvale
