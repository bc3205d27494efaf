#pragma once
// Regular expressions written in ECMAScript syntax, compiled for QRegularExpression (PCRE2).
//
// PCRE2 reads several constructs differently from ECMAScript. `compile` rewrites the
// pattern so that it keeps its ECMAScript meaning:
// - `.` does not match any line terminator (LF, CR, U+2028, U+2029);
// - `\s` and `\S` use the ECMAScript white-space set (U+00A0, U+FEFF and the Unicode
//   spaces included, NEL excluded);
// - `$` without multiLine matches only at the very end (PCRE2 also matches before a
//   final "\n"); with multiLine `^` and `$` match at every line terminator, a lone
//   "\r" included;
// - caseInsensitive folds ASCII letters only: PCRE2 in UTF mode would also match the
//   Kelvin sign for "k" and the long s for "s".
// Named groups, `\S` inside a class and empty classes are not supported (they throw).
#include <QRegularExpression>
#include <QString>
#include <QStringView>

namespace lumvale {

namespace script_regex {

enum Flag : unsigned { none = 0, caseInsensitive = 1, multiLine = 2 };

// The PCRE2 form of an ECMAScript pattern. Throws std::invalid_argument for an
// unsupported construct.
QString toPcre2(QStringView source, unsigned flags = none);

// Compiles the translated pattern. Throws std::invalid_argument when it does not compile.
QRegularExpression compile(QStringView source, unsigned flags = none);

// Whether `text` holds a surrogate code unit (half of a pair or a lone one), in one pass
// without branches.
bool holdsSurrogates(QStringView text);

// The match options for `text`. PCRE2 checks that the subject is valid UTF-16 before each
// match, reading the whole text every time; a text without surrogate code units is valid,
// so the check is left out for it. A text with surrogates is still checked (one that is
// not valid matches nothing, as before).
QRegularExpression::MatchOptions subjectOptions(QStringView text);

// The first match of `pattern` in `text`, with the subject options for `text`.
inline QRegularExpressionMatch firstMatch(const QRegularExpression& pattern, const QString& text) {
    return pattern.match(text, 0, QRegularExpression::NormalMatch, subjectOptions(text));
}

// Every non-overlapping match of `pattern` in `text`, left to right, with the subject options
// for `text`.
inline QRegularExpressionMatchIterator allMatches(const QRegularExpression& pattern, const QString& text) {
    return pattern.globalMatch(text, 0, QRegularExpression::NormalMatch, subjectOptions(text));
}

// Every non-overlapping match, left to right, replaced by `replacement(match)`.
// Returns `text` itself (shared, not copied) when nothing matches.
template <class Replacement>
QString replaceAllMapped(const QString& text, const QRegularExpression& pattern, Replacement&& replacement) {
    QRegularExpressionMatchIterator it = allMatches(pattern, text);
    if (!it.hasNext()) return text;
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(last, match.capturedStart() - last);
        out += replacement(match);
        last = match.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

// True when the group took part in the match (an empty capture counts).
inline bool participated(const QRegularExpressionMatch& match, int group) {
    return match.capturedStart(group) >= 0;
}

}  // namespace script_regex

}  // namespace lumvale
