#include "app/utils/logan/logan_free_text_rules.h"

#include "app/utils/script_regex_to_pcre2.h"
#include "app/utils/logan/logan_maskers.h"
#include "app/utils/logan/logan_sanitizer_internal.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace lumvale {

namespace logan_sanitizer {

namespace {

bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiAlnum(char16_t c) { return isAsciiLetter(c) || isAsciiDigit(c); }
// What \w matches: the patterns fold and classify ASCII only.
bool isWordChar(char16_t c) { return isAsciiAlnum(c) || c == u'_'; }
bool isQuote(char16_t c) { return c == u'"' || c == u'\''; }

// The first position from `at` that is not \s.
qsizetype skipSpaces(QStringView t, qsizetype at) {
    while (at < t.size() && isPatternSpace(t[at].unicode())) ++at;
    return at;
}

// A text rebuilt with some of its spans replaced, left to right. When nothing is replaced
// the result is the text itself, shared, so that a caller sees an unchanged text as such.
class Splice {
public:
    explicit Splice(const QString& text) : _text(text) {}

    // Copies the text up to `start` and returns the output, to which the caller appends what
    // stands for the span [start, end).
    QString& replace(qsizetype start, qsizetype end) {
        if (!_replaced) _out.reserve(_text.size() + 16);
        _replaced = true;
        _out += QStringView(_text).sliced(_copied, start - _copied);
        _copied = end;
        return _out;
    }

    QString finish() {
        if (!_replaced) return _text;
        _out += QStringView(_text).sliced(_copied);
        return std::move(_out);
    }

private:
    const QString& _text;
    QString _out;
    qsizetype _copied = 0;
    bool _replaced = false;
};

// A match found at a position by one of the redacting rules: the text from the position to
// `valueStart` (or `head` in its place), "<redacted>" for the value, then the text from
// `valueEnd` to `end`. Without a match `end` is -1, and `retry`, when set, says where the next
// match may begin (a later position than the next one).
struct Redaction {
    std::optional<QStringView> head;
    qsizetype valueStart = -1;
    qsizetype valueEnd = -1;
    qsizetype end = -1;
    qsizetype retry = -1;
};

// Every match of a redacting rule, left to right and not overlapping: `matchAt(text, at)` is
// tried at each position whose character `mayBegin` a match, and after a match at its end.
template <class MayBegin, class MatchAt>
QString redactMatches(const QString& text, MayBegin&& mayBegin, MatchAt&& matchAt) {
    if (!isValidUtf16(text)) return text;
    const QStringView t(text);
    const char16_t* data = t.utf16();
    Splice splice(text);
    qsizetype at = 0;
    while (at < t.size()) {
        if (!mayBegin(data[at])) {  // no match begins here: passed over without a try
            ++at;
            continue;
        }
        const Redaction match = matchAt(t, at);
        if (match.end < 0) {
            at = std::max(at + 1, match.retry);
            continue;
        }
        QString& out = splice.replace(at, match.end);
        out += match.head.value_or(t.sliced(at, match.valueStart - at));
        out += logan_mask::kRedacted;
        out += t.sliced(match.valueEnd, match.end - match.valueEnd);
        at = match.end;
    }
    return splice.finish();
}

}  // namespace

bool isValidUtf16(QStringView text) {
    // Most texts hold no surrogate at all; that is asked first, in a pass without branches.
    if (!script_regex::holdsSurrogates(text)) return true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) ++i;
        else if (text[i].isSurrogate()) return false;
    }
    return true;
}

QString maskCookies(const QString& text) {
    const auto mayBegin = [](char16_t c) { return c == u'c' || c == u'C' || c == u's' || c == u'S'; };
    return redactMatches(text, mayBegin, [](QStringView t, qsizetype at) -> Redaction {
        const qsizetype n = t.size();
        if (at > 0 && (isAsciiAlnum(t[at - 1].unicode()) || t[at - 1] == u'_' || t[at - 1] == u'-')) return {};
        qsizetype keyEnd = -1;
        if (wordAt(t, at, "cookie")) {
            keyEnd = at + 6;
        } else if (wordAt(t, at, "set")) {
            qsizetype j = at + 3;
            while (j < n && (isPatternSpace(t[j].unicode()) || t[j] == u'_' || t[j] == u'-')) ++j;
            if (wordAt(t, j, "cookie")) keyEnd = j + 6;
        }
        const qsizetype separator = keyEnd < 0 ? n : skipSpaces(t, keyEnd);
        if (separator >= n || (t[separator] != u':' && t[separator] != u'=')) return {};
        // \s* takes line breaks too; the value then runs to the end of the line it reached.
        const qsizetype value = skipSpaces(t, separator + 1);
        qsizetype end = value;
        while (end < n && t[end] != u'\r' && t[end] != u'\n') ++end;
        return {.valueStart = value, .valueEnd = end, .end = end};
    });
}

QString maskAuthorizationValues(const QString& text) {
    static constexpr std::array<std::string_view, 4> kSchemes = {"bearer", "basic", "digest", "negotiate"};
    const auto mayBegin = [](char16_t c) { return c == u'a' || c == u'A'; };
    return redactMatches(text, mayBegin, [](QStringView t, qsizetype at) -> Redaction {
        const qsizetype n = t.size();
        if (!wordAt(t, at, "authorization")) return {};
        const qsizetype separator = skipSpaces(t, at + 13);
        if (separator >= n || (t[separator] != u':' && t[separator] != u'=')) return {};
        const auto credentialsEnd = [&t, n](qsizetype from) {
            qsizetype end = from;
            while (end < n && !isPatternSpace(t[end].unicode()) && t[end] != u',' && !isQuote(t[end].unicode()) &&
                   t[end] != u';') {
                ++end;
            }
            return endBeforeUnopenedClosers(t, from, end);
        };
        const qsizetype value = skipSpaces(t, separator + 1);
        // With a scheme word, blanks and credentials after it, the match takes all three;
        // otherwise (no blank or no credentials after the word) the word is the value.
        for (const std::string_view scheme : kSchemes) {  // no two begin alike
            if (!wordAt(t, value, scheme)) continue;
            const qsizetype wordEnd = value + static_cast<qsizetype>(scheme.size());
            const qsizetype credentials = skipSpaces(t, wordEnd);
            const qsizetype end = credentialsEnd(credentials);
            if (credentials > wordEnd && end > credentials) return {.valueStart = value, .valueEnd = end, .end = end};
            break;
        }
        const qsizetype end = credentialsEnd(value);
        if (end == value) return {};
        return {.valueStart = value, .valueEnd = end, .end = end};
    });
}

QString maskBearerTokens(const QString& text) {
    const auto mayBegin = [](char16_t c) { return c == u'b' || c == u'B'; };
    return redactMatches(text, mayBegin, [](QStringView t, qsizetype at) -> Redaction {
        const qsizetype n = t.size();
        if ((at > 0 && isWordChar(t[at - 1].unicode())) || !wordAt(t, at, "bearer")) return {};
        const qsizetype token = skipSpaces(t, at + 6);
        qsizetype end = token;
        while (end < n && !isPatternSpace(t[end].unicode()) && t[end] != u',' && !isQuote(t[end].unicode())) ++end;
        end = endBeforeUnopenedClosers(t, token, end);
        if (token == at + 6 || end == token) return {};
        // The word and blanks are written anew: "Bearer" and one blank.
        return {.head = u"Bearer ", .valueStart = token, .valueEnd = end, .end = end};
    });
}

QString maskSecretCalls(const QString& text) {
    static constexpr std::array<std::string_view, 13> kWords = {
        "privatekey", "presharedkey", "codeverifier", "dynamiccode", "verificationcode", "emailcode", "accesscode",
        "password",   "apikey",       "secret",       "signature",   "sessionid",        "token",
    };
    // A match begins a word (\b, then word characters) and its secret word ends that word,
    // since only a blank or "(" may follow it.
    return redactMatches(text, isWordChar, [](QStringView t, qsizetype at) -> Redaction {
        const qsizetype n = t.size();
        if (at > 0 && isWordChar(t[at - 1].unicode())) return {};
        qsizetype wordEnd = at;
        while (wordEnd < n && isWordChar(t[wordEnd].unicode())) ++wordEnd;
        const bool secret = std::any_of(kWords.begin(), kWords.end(), [&](std::string_view word) {
            const auto length = static_cast<qsizetype>(word.size());
            return wordEnd - at >= length && wordAt(t, wordEnd - length, word);
        });
        const qsizetype paren = secret ? skipSpaces(t, wordEnd) : n;
        if (paren >= n || t[paren] != u'(') return {.retry = wordEnd};
        // The end of the argument that begins at `from`: the first quote or ")".
        const auto argumentEnd = [&t, n](qsizetype from) {
            while (from < n && !isQuote(t[from].unicode()) && t[from] != u')') ++from;
            return from;
        };
        // Where the close after an argument ending at `from` ends: ")" or a quote, blanks and
        // ")"; -1 for none.
        const auto closeEnd = [&t, n](qsizetype from) -> qsizetype {
            if (from >= n) return -1;
            if (t[from] == u')') return from + 1;
            if (!isQuote(t[from].unicode())) return -1;
            const qsizetype close = skipSpaces(t, from + 1);
            return close < n && t[close] == u')' ? close + 1 : -1;
        };
        const qsizetype open = paren + 1;
        const qsizetype blanksEnd = skipSpaces(t, open);
        // First try: all blanks, the opening quote if there is one, then the argument up to
        // the first quote or ")".
        const qsizetype argument = blanksEnd < n && isQuote(t[blanksEnd].unicode()) ? blanksEnd + 1 : blanksEnd;
        const qsizetype argumentStop = argumentEnd(argument);
        if (const qsizetype end = argumentStop > argument ? closeEnd(argumentStop) : -1; end >= 0) {
            return {.valueStart = argument, .valueEnd = argumentStop, .end = end};
        }
        // Then the blanks given back one by one: the last blank alone is the argument, closed
        // by what follows it (after a longer run of blanks the same close fails again).
        if (blanksEnd > open && blanksEnd < n && (isQuote(t[blanksEnd].unicode()) || t[blanksEnd] == u')')) {
            if (const qsizetype end = closeEnd(blanksEnd); end >= 0) {
                return {.valueStart = blanksEnd - 1, .valueEnd = blanksEnd, .end = end};
            }
        }
        return {.retry = wordEnd};
    });
}

QString maskEmails(const QString& text) {
    if (!isValidUtf16(text)) return text;
    const auto isLocal = [](char16_t c) {
        return isAsciiAlnum(c) || c == u'.' || c == u'_' || c == u'%' || c == u'+' || c == u'-';
    };
    const auto isDomain = [](char16_t c) { return isAsciiAlnum(c) || c == u'.' || c == u'-'; };
    const auto joinsBefore = [](char16_t c) { return isWordChar(c) || c == u'.' || c == u'+' || c == u'-'; };
    const QStringView t(text);
    const qsizetype n = t.size();
    Splice splice(text);
    qsizetype from = 0;  // where the last match ended
    // Every match holds exactly one "@": each "@" is tried once, left to right.
    for (qsizetype at = text.indexOf(u'@', from); at >= 0; at = text.indexOf(u'@', at + 1)) {
        qsizetype start = at;
        while (start > from && isLocal(t[start - 1].unicode())) --start;
        while (start < at && start > 0 && joinsBefore(t[start - 1].unicode())) ++start;
        if (start == at) continue;
        qsizetype end = at + 1;
        while (end < n && isDomain(t[end].unicode())) ++end;
        // The top-level part runs to the end of the domain characters (a shorter one would be
        // followed by one of them); it is the letters there, after a "." and a non-empty name.
        qsizetype top = end;
        while (top > at + 1 && isAsciiLetter(t[top - 1].unicode())) --top;
        if (end - top < 2 || top - 1 <= at + 1 || t[top - 1] != u'.' || (end < n && t[end] == u'_')) continue;
        splice.replace(start, end) += logan_mask::maskEmail(t.sliced(start, end - start).toString());
        from = end;
        at = end - 1;  // the next "@" is searched from the match's end
    }
    return splice.finish();
}

QString maskMobileNumbers(const QString& text) {
    if (!isValidUtf16(text)) return text;
    const QStringView t(text);
    const qsizetype n = t.size();
    Splice splice(text);
    qsizetype at = 0;
    while (at < n) {
        if (!isAsciiDigit(t[at].unicode())) {
            ++at;
            continue;
        }
        // Only a whole run of digits can match: none may stand before or after it.
        qsizetype end = at;
        while (end < n && isAsciiDigit(t[end].unicode())) ++end;
        if (end - at == 11 && t[at] == u'1' && t[at + 1] >= u'3' && t[at + 1] <= u'9') {
            splice.replace(at, end) += logan_mask::maskPhone(t.sliced(at, end - at).toString());
        }
        at = end;
    }
    return splice.finish();
}

}  // namespace logan_sanitizer

}  // namespace lumvale
