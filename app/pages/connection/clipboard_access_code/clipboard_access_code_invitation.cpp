/*
 * Turns free-form text into an invitation, or into nothing. The whole text is normalised first,
 * then split into lines, and exactly one of them must open with a label; that line alone is
 * matched against the code pattern. The fingerprint is hashed from the same normalised text, so a
 * change to the normalising steps also changes which texts count as the same invitation. The
 * character tests keep no state and are shared by trimming, label search and code matching.
 */
#include "app/pages/connection/clipboard_access_code/clipboard_access_code_invitation.h"

#include "app/utils/text_util.h"

#include <QStringList>

namespace lumvale {

namespace {

// Hand-written instead of a regular expression: neither QString::trimmed nor a
// pattern's "\s" is this format's set (it has U+FEFF and lacks U+0085, and
// trimming alone adds U+0085).
bool isPatternSpace(char16_t c) {
    switch (c) {
    case u'\t': case u'\n': case u'\v': case u'\f': case u'\r': case u' ':
    case u'\u00A0': case u'\u1680': case u'\u202F': case u'\u205F': case u'\u3000':
    case u'\u2028': case u'\u2029': case u'\uFEFF':
        return true;
    default:
        return c >= u'\u2000' && c <= u'\u200A';
    }
}

bool isTrimSpace(char16_t c) { return c == u'\u0085' || isPatternSpace(c); }

QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimSpace(text.at(begin).unicode())) ++begin;
    while (end > begin && isTrimSpace(text.at(end - 1).unicode())) --end;
    return text.mid(begin, end - begin);
}

bool isNumberSign(char16_t c) { return c == u'#' || c == u'\uFF03'; }
bool isColon(char16_t c) { return c == u':' || c == u'\uFF1A'; }

bool isCodeCharacter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

bool isCodeTerminator(char16_t c) {
    switch (c) {
    case u'.': case u',': case u';': case u'!': case u'?':
    case u'\u3002': case u'\uFF0C': case u'\uFF1B': case u'\uFF01': case u'\uFF1F':
        return true;
    default:
        return isPatternSpace(c);
    }
}

}  // namespace

// The label pattern: "#", a label without number signs, colons or line breaks, a colon.
qsizetype ClipboardAccessCodeInvitation::_accessCodeLabel(const QString& line) {
    // The label must start at index 0, so callers pass a trimmed line; a leading space would make
    // it no label line.
    if (line.isEmpty() || !isNumberSign(line.at(0).unicode())) return -1;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const char16_t c = line.at(i).unicode();
        // For "#Code: AB12-CD34" the colon is at index 5 and the result is 6. An empty label, as
        // in "#:", is accepted and gives 2.
        if (isColon(c)) return i + 1;
        if (isNumberSign(c) || c == u'\r' || c == u'\n') return -1;
    }
    return -1;
}

namespace {

// Four code characters at `at`, upper-cased, or an empty text.
QString codeGroupAt(const QString& line, qsizetype at) {
    // Checked before the loop so that `at` can point at or past the line's end without an index
    // out of range.
    if (at + 4 > line.size()) return {};
    QString group;
    for (qsizetype i = at; i < at + 4; ++i) {
        const char16_t c = line.at(i).unicode();
        if (!isCodeCharacter(c)) return {};
        group += QChar(c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c);
    }
    return group;
}

}  // namespace

// The code-line pattern: the label, spaces, 4 characters, an optional "-", 4 more, and
// then the line's end, a space or one of the terminating marks.
std::optional<QString> ClipboardAccessCodeInvitation::_accessCodeLine(const QString& line) {
    qsizetype at = _accessCodeLabel(line);
    if (at < 0) return std::nullopt;
    while (at < line.size() && isPatternSpace(line.at(at).unicode())) ++at;
    const QString first = codeGroupAt(line, at);
    if (first.isEmpty()) return std::nullopt;
    at += 4;
    // At most one hyphen is skipped and it is not kept: "ab12-cd34" and "AB12CD34" both give
    // "AB12CD34".
    if (at < line.size() && line.at(at) == u'-') ++at;
    const QString second = codeGroupAt(line, at);
    if (second.isEmpty()) return std::nullopt;
    at += 4;
    // Without this test a longer run such as "AB12CD345" would pass as its first 8 characters.
    // "AB12CD34." passes, as does a code that ends the line.
    if (at < line.size() && !isCodeTerminator(line.at(at).unicode())) return std::nullopt;
    return first + second;
}

QString ClipboardAccessCodeInvitation::_normalizeInvitationText(const QString& text) {
    QString normalized = text;
    // Pairs go before lone carriage returns; the other way round "\r\n" would become two line
    // breaks and change the fingerprint.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    normalized.replace(QChar(0x00A0), u' ');
    normalized.replace(QStringLiteral("&#x20;"), QStringLiteral(" "), Qt::CaseInsensitive);
    normalized.replace(QStringLiteral("\\."), QStringLiteral("."));

    QStringList lines = normalized.split(u'\n');
    for (QString& line : lines) {
        const QString lineTrimmed = trimmed(line);
        // Drops the backslash of an escaped number sign, so "\#Code: ..." is a label line again.
        // Lines without that escape keep their outer spaces, which therefore count in the
        // fingerprint.
        if (lineTrimmed.size() >= 2 && lineTrimmed.at(0) == u'\\' && isNumberSign(lineTrimmed.at(1).unicode())) {
            line = lineTrimmed.mid(1);
        }
    }
    return trimmed(lines.join(u'\n'));
}

std::optional<ClipboardAccessCodeInvitation> ClipboardAccessCodeInvitation::tryParse(const QString& text) {
    const QString normalized = _normalizeInvitationText(text);
    if (normalized.isEmpty()) return std::nullopt;

    std::optional<QString> labelLine;
    for (const QString& rawLine : normalized.split(u'\n')) {
        QString line = trimmed(rawLine);
        if (_accessCodeLabel(line) < 0) continue;
        // Labels are counted before any code is checked, so a line like "#Note: hello" beside a
        // valid code line also rejects the text.
        if (labelLine) return std::nullopt;  // a second label line
        labelLine = std::move(line);
    }
    if (!labelLine) return std::nullopt;

    const std::optional<QString> code = _accessCodeLine(*labelLine);
    if (!code) return std::nullopt;
    return ClipboardAccessCodeInvitation(*code, QString::fromStdString(text_util::sha256Hex(normalized.toStdString())));
}

}  // namespace lumvale
