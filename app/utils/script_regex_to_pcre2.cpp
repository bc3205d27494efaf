/*
 * Translates an ECMAScript pattern into PCRE2 text in one left-to-right pass, with no syntax tree.
 * `compile` calls `toPcre2`, whose Translator copies the source to `_out` and rewrites what the
 * two dialects read differently; `_inClass` decides whether the next character is read as pattern
 * or as class member. The flags are worked into the pattern text, so the QRegularExpression is
 * built without options. Separately, `subjectOptions` chooses the match option for a text by
 * scanning it for surrogates.
 */
#include "app/utils/script_regex_to_pcre2.h"

#include <algorithm>
#include <string_view>
#include <stdexcept>

namespace lumvale {

using namespace Qt::StringLiterals;

namespace script_regex {
namespace {

// ECMAScript white space and line terminators, as members of a character class.
const QString kWhiteSpaceMembers =
    u"\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}"_s;
const QString kLineTerminators = u"\\n\\r\\x{2028}\\x{2029}"_s;

bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}
// Only for ASCII letters: 'a' (97) gives 'A' (65) and back, and any other character would be
// shifted to an unrelated one.
QChar otherCase(QChar c) {
    const char16_t u = c.unicode();
    return QChar(u >= 'a' ? u - 32 : u + 32);
}

[[noreturn]] void unsupported(QStringView source, const char* what) {
    throw std::invalid_argument(std::string("script_regex: ") + what + " in " + source.toString().toStdString());
}

class Translator {
public:
    Translator(QStringView source, unsigned flags)
        : _src(source), _caseless(flags & caseInsensitive), _multiLine(flags & multiLine) {}

    QString run() {
        _out.reserve(_src.size() * 2);
        // Every handler moves `_i` forward or throws, so the loop ends.
        while (_i < _src.size()) {
            if (_inClass) classChar();
            else plainChar();
        }
        if (_inClass) unsupported(_src, "unterminated class");
        return _out;
    }

private:
    // Past the end this reads as a null QChar, so look-ahead needs no bounds checks.
    QChar at(qsizetype i) const { return i < _src.size() ? _src[i] : QChar(); }

    // An escape sequence; `\s` and `\S` become the ECMAScript white-space set.
    void escape() {
        const QChar next = at(_i + 1);
        if (next.isNull()) unsupported(_src, "trailing backslash");
        if (next == u's') {
            if (_inClass) _out += kWhiteSpaceMembers;
            else _out += u'[' + kWhiteSpaceMembers + u']';
            _i += 2;
            return;
        }
        if (next == u'S') {
            // A negated set cannot be spelled as members beside others in the same class.
            if (_inClass) unsupported(_src, "\\S inside a class");
            _out += u"[^"_s + kWhiteSpaceMembers + u']';
            _i += 2;
            return;
        }
        if (next == u'x' && at(_i + 2) == u'{') {
            // Copied whole, or folding would reach the hex digits: `\x{1F}` would become
            // `\x{1[Ff]}`.
            const qsizetype close = _src.indexOf(u'}', _i);
            if (close < 0) unsupported(_src, "unterminated \\x{}");
            _out += _src.mid(_i, close - _i + 1);
            _i = close + 1;
            return;
        }
        // Both characters go out together, so `\.` stays a literal dot and the letter of `\b` is
        // not folded.
        _out += u'\\';
        _out += next;
        _i += 2;
    }

    void plainChar() {
        const QChar c = _src[_i];
        if (c == u'\\') return escape();
        if (c == u'[') {
            _out += c;
            ++_i;
            if (at(_i) == u'^') {
                _out += u'^';
                ++_i;
            }
            // ECMAScript closes the class at this bracket, while PCRE2 would take it as a literal
            // member and read on. Since `^` is already consumed, `[^]` is refused too.
            if (at(_i) == u']') unsupported(_src, "empty class");
            _inClass = true;
            return;
        }
        if (c == u'(' && at(_i + 1) == u'?') {
            // Group kinds (?: (?= (?! (?<= (?<!) carry no letters to fold.
            if (at(_i + 2) == u'<' && at(_i + 3) != u'=' && at(_i + 3) != u'!') unsupported(_src, "named group");
            // Taking the `?` here keeps it with its bracket; the rest of the group marker is
            // copied by the following steps as ordinary characters.
            _out += u"(?"_s;
            _i += 2;
            return;
        }
        ++_i;
        if (c == u'.') {
            _out += u"[^"_s + kLineTerminators + u']';
        } else if (c == u'^' && _multiLine) {
            // The group keeps the alternation local; a bare `|` would split the whole pattern in
            // two.
            _out += u"(?:\\A|(?<=["_s + kLineTerminators + u"]))"_s;
        } else if (c == u'$') {
            _out += _multiLine ? u"(?=["_s + kLineTerminators + u"]|\\z)"_s : QStringLiteral("\\z");
        } else if (_caseless && isAsciiLetter(c)) {
            // `k` becomes `[kK]`, a single item, so a quantifier after it still applies to the
            // whole letter.
            _out += u'[';
            _out += c;
            _out += otherCase(c);
            _out += u']';
        } else {
            _out += c;
        }
    }

    void classChar() {
        const QChar c = _src[_i];
        if (c == u']') {
            _out += c;
            ++_i;
            _inClass = false;
            return;
        }
        if (c == u'\\') return escape();
        if (_caseless && isAsciiLetter(c)) {
            const QChar last = at(_i + 2);
            // A range is doubled as a whole: `a-f` becomes `a-fA-F`. Folding each end alone would
            // give `aA-fF`, whose range `A-f` also takes in punctuation such as `_`.
            if (at(_i + 1) == u'-' && isAsciiLetter(last) && last.isLower() == c.isLower()) {
                _out += c;
                _out += u'-';
                _out += last;
                _out += otherCase(c);
                _out += u'-';
                _out += otherCase(last);
                _i += 3;
                return;
            }
            _out += c;
            _out += otherCase(c);
            ++_i;
            return;
        }
        _out += c;
        ++_i;
    }

    QStringView _src;
    bool _caseless;
    bool _multiLine;
    bool _inClass = false;
    qsizetype _i = 0;
    QString _out;
};

}  // namespace

QString toPcre2(QStringView source, unsigned flags) { return Translator(source, flags).run(); }

QRegularExpression compile(QStringView source, unsigned flags) {
    QRegularExpression pattern(toPcre2(source, flags));
    if (!pattern.isValid()) {
        throw std::invalid_argument("script_regex: " + pattern.errorString().toStdString() + " in " +
                                    source.toString().toStdString());
    }
    return pattern;
}

bool holdsSurrogates(QStringView text) {
    // Folded into an integer, not a bool, so that the compiler reads several characters a step.
    unsigned surrogates = 0;
    for (const char16_t c : std::u16string_view(text.utf16(), static_cast<std::size_t>(text.size()))) {
        // The mask keeps the top five bits, equal to 0xD800 just for 0xD800 to 0xDFFF: 0xDE00
        // gives 0xD800, but 0xE000 stays 0xE000.
        surrogates |= static_cast<unsigned>((c & 0xF800u) == 0xD800u);
    }
    return surrogates != 0;
}

QRegularExpression::MatchOptions subjectOptions(QStringView text) {
    // The answer holds for this text alone: with the check off, PCRE2's behaviour on invalid
    // UTF-16 is undefined.
    return holdsSurrogates(text) ? QRegularExpression::NoMatchOption : QRegularExpression::DontCheckSubjectStringMatchOption;
}

}  // namespace script_regex

}  // namespace lumvale
