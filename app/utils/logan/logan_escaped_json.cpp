#include "app/utils/logan/logan_escaped_json.h"

#include "app/utils/logan/logan_json.h"
#include "app/utils/logan/logan_sanitizer_internal.h"

#include <algorithm>
#include <optional>
#include <string>

namespace lumvale {

using namespace Qt::StringLiterals;

namespace logan_sanitizer {
namespace {

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// The escaped JSON text that begins at `start`, read back. `end` is where reading stopped:
// after the closing bracket when it closed, else at the character that ended the string
// holding it (an unescaped quote, a line break, a bad escape) or at the text's end.
struct Reading {
    std::optional<QString> json;
    qsizetype end = 0;
};

Reading readEscaped(QStringView t, qsizetype start) {
    QString json;
    int depth = 0;
    bool inString = false;  // inside a string of the JSON text read back
    bool escaped = false;   // after a "\" inside such a string
    qsizetype at = start;
    while (at < t.size()) {
        QChar c = t[at];
        if (c == u'"' || isLineTerminator(c.unicode())) return {std::nullopt, at};
        qsizetype next = at + 1;
        if (c == u'\\') {
            if (next >= t.size()) return {std::nullopt, next};
            switch (t[next].unicode()) {
                case u'"': c = u'"'; break;
                case u'\\': c = u'\\'; break;
                case u'/': c = u'/'; break;
                case u'b': c = u'\b'; break;
                case u'f': c = u'\f'; break;
                case u'n': c = u'\n'; break;
                case u'r': c = u'\r'; break;
                case u't': c = u'\t'; break;
                case u'u': {
                    int unit = 0;
                    for (qsizetype k = next + 1; k <= next + 4; ++k) {
                        const int digit = k < t.size() ? hexDigit(t[k]) : -1;
                        if (digit < 0) return {std::nullopt, k};
                        unit = unit * 16 + digit;
                    }
                    c = QChar(static_cast<char16_t>(unit));
                    next += 4;
                    break;
                }
                default: return {std::nullopt, next};
            }
            ++next;
        }
        json += c;
        at = next;
        if (inString) {
            if (escaped) escaped = false;
            else if (c == u'\\') escaped = true;
            else if (c == u'"') inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'{' || c == u'[') {
            ++depth;
        } else if ((c == u'}' || c == u']') && --depth == 0) {
            return {std::move(json), at};
        }
    }
    return {std::nullopt, at};
}

qsizetype skipBlanksBack(QStringView t, qsizetype at) {
    while (at >= 0 && isPatternSpace(t[at].unicode())) --at;
    return at;
}

// Where an escaped JSON text whose first member or element begins with the escaped quote
// at `quote` begins, or -1.
qsizetype escapedJsonStart(QStringView t, qsizetype quote) {
    const qsizetype open = skipBlanksBack(t, quote - 1);
    if (open < 0) return -1;
    if (t[open] == u'[') return open;
    if (t[open] != u'{') return -1;
    const qsizetype list = skipBlanksBack(t, open - 1);
    return list >= 0 && t[list] == u'[' ? list : open;
}

}  // namespace

QString maskEscapedJson(const QString& text, int urlDepth) {
    const QStringView t(text);
    const QString quote = u"\\\""_s;
    QString out;
    qsizetype copied = 0;
    qsizetype next = 0;  // a text read ends here; the next begins here or later
    for (qsizetype q = t.indexOf(quote); q >= 0; q = t.indexOf(quote, std::max(q + 2, next))) {
        const qsizetype start = escapedJsonStart(t, q);
        if (start < next) continue;
        // Reading never goes past where it stopped once more, so every character is read once.
        const Reading reading = readEscaped(t, start);
        next = reading.end;
        if (!reading.json) continue;
        const std::optional<base::Json> decoded = logan_json::decode(reading.json->toStdString());
        if (!decoded || !(decoded->is_object() || decoded->is_array())) continue;
        const std::string escapedAgain = logan_json::encode(base::Json(stringifySanitized(*decoded, urlDepth)));
        out += t.sliced(copied, start - copied);
        out += QString::fromStdString(escapedAgain).sliced(1).chopped(1);  // without its quotes
        copied = reading.end;
    }
    if (copied == 0) return text;
    out += t.sliced(copied);
    return out;
}

}  // namespace logan_sanitizer

}  // namespace lumvale
