#include "app/utils/logan/logan_file_sanitizer.h"

#include "app/utils/ip_literal.h"
#include "app/utils/logan/logan_escaped_json.h"
#include "app/utils/logan/logan_free_text_rules.h"
#include "app/utils/logan/logan_json.h"
#include "app/utils/logan/logan_key_value_scan.h"
#include "app/utils/logan/logan_key_rules.h"
#include "app/utils/logan/logan_maskers.h"
#include "app/utils/logan/logan_protected_text.h"
#include "app/utils/logan/logan_sanitizer_internal.h"
#include "app/utils/logan/logan_url_masking.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace lumvale {

using namespace Qt::StringLiterals;

namespace logan_sanitizer {
namespace {

// A value masked by the member (its index in the set, and its key) whose match holds it.
using Masker = std::function<QString(std::size_t index, QStringView value, const QString& member)>;

QString toQ(const std::string& text) { return QString::fromStdString(text); }

bool isAsciiDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Each step below first looks for what every match of its rule contains (a word, in any
// letter case, a character, a run of digits). A text without it has nothing the rule could
// match, so the pass over it is left out: the result is the same, only the scan is saved.
// All those looks are made in one scan of the text, again only after a step changed it;
// the same scan notes where the key-value steps and the path step have something to read,
// so that they visit those places only.
//
// One object per masking of one text, used on the calling thread only. Its answers are
// about the text it is given: it scans again whenever that text has other characters.
class TextFeatures {
public:
    enum Feature : unsigned {
        urlMark = 1u << 0,       // "://"
        cookie = 1u << 1,        // the words, in any letter case
        authorization = 1u << 2,
        bearer = 1u << 3,
        token = 1u << 4,
        paren = 1u << 5,         // "("
        at = 1u << 6,            // "@"
        digitRun11 = 1u << 7,    // eleven ASCII digits in a row
        dottedDigits = 1u << 8,  // a digit, "." and a digit
        twoColons = 1u << 9,     // ":" at least twice
        questionMark = 1u << 10, // "?"
    };

    explicit TextFeatures(const QString& text) { _scan(text); }

    // Whether the current `text` has one of the features. Here and below, the text is
    // scanned again when a step gave a new text (one not sharing the scanned text's characters).
    bool has(const QString& text, unsigned features) {
        _follow(text);
        return (_found & features) != 0;
    }
    // Every ":" and "=" of the current text, left to right.
    std::span<const qsizetype> separators(const QString& text) {
        _follow(text);
        return _separators;
    }
    // Where a file path may begin in the current text, left to right: a quote, "\", "/",
    // "f" or "F" (as in "file:///"), or a letter followed by ":". Anywhere else no path
    // begins.
    std::span<const qsizetype> pathStarts(const QString& text) {
        _follow(text);
        return _pathStarts;
    }

private:
    // What an ASCII character may begin or be part of: 0 for most characters.
    enum Class : std::uint8_t {
        plain, digit, colon, equals, pathChar, fLetter, openParen, atSign, dot, kLetter, zLetter, bLetter, question
    };
    static constexpr std::array<std::uint8_t, 128> kClasses = [] {
        std::array<std::uint8_t, 128> classes{};
        for (char16_t d = u'0'; d <= u'9'; ++d) classes[d] = digit;
        classes[u':'] = colon;
        classes[u'='] = equals;
        for (const char16_t p : {u'"', u'\'', u'\\', u'/'}) classes[p] = pathChar;
        classes[u'f'] = classes[u'F'] = fLetter;
        classes[u'('] = openParen;
        classes[u'@'] = atSign;
        classes[u'.'] = dot;
        classes[u'?'] = question;
        // A word is looked for at its least common letter: "k" of "cookie" and "token", "z" of
        // "authorization", "b" of "bearer".
        classes[u'k'] = classes[u'K'] = kLetter;
        classes[u'z'] = classes[u'Z'] = zLetter;
        classes[u'b'] = classes[u'B'] = bLetter;
        return classes;
    }();

    static bool isAsciiLetter(char16_t u) { return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z'); }

    // How many characters from the start `a` and `b` (of at least `length`) have alike, compared
    // four at a time while they agree.
    static qsizetype sameFromStart(const char16_t* a, const char16_t* b, qsizetype length) {
        qsizetype i = 0;
        for (std::uint64_t x = 0, y = 0; i + 4 <= length; i += 4) {
            std::memcpy(&x, a + i, sizeof x);
            std::memcpy(&y, b + i, sizeof y);
            if (x != y) break;
        }
        while (i < length && a[i] == b[i]) ++i;
        return i;
    }
    // How many characters before the ends `aEnd` and `bEnd` the texts have alike, at most `length`.
    static qsizetype sameFromEnd(const char16_t* aEnd, const char16_t* bEnd, qsizetype length) {
        qsizetype i = 0;
        for (std::uint64_t x = 0, y = 0; i + 4 <= length; i += 4) {
            std::memcpy(&x, aEnd - i - 4, sizeof x);
            std::memcpy(&y, bEnd - i - 4, sizeof y);
            if (x != y) break;
        }
        while (i < length && aEnd[-i - 1] == bEnd[-i - 1]) ++i;
        return i;
    }

    // A step that changed the text changed it between a head and a tail it left as they were
    // (a step may also give a new text with the same characters, a URL rebuilt as it was):
    // only the part between them is scanned again, with the characters around it that a
    // feature reads (the longest word, a run of digits whole). The places before that part
    // are kept, those after it moved. A feature found before is kept too: a step run on a
    // text without its feature leaves it as it is, so a feature kept after a step took it
    // away costs a pass, never a different result.
    void _follow(const QString& text) {
        if (!text.isSharedWith(_text) || text.size() != _text.size()) _followChange(text);
    }

    // _follow for a text that is not the one scanned.
    void _followChange(const QString& text) {
        const char16_t* before = QStringView(_text).utf16();
        const char16_t* after = QStringView(text).utf16();
        const qsizetype oldSize = _text.size();
        const qsizetype newSize = text.size();
        const qsizetype shortest = std::min(oldSize, newSize);
        const qsizetype head = sameFromStart(before, after, shortest);
        if (head == oldSize && oldSize == newSize) {
            _text = text;
            return;
        }
        const qsizetype tail = sameFromEnd(before + oldSize, after + newSize, shortest - head);
        qsizetype from = std::max<qsizetype>(0, head - kContext);
        while (from > 0 && isAsciiDigit(QChar(after[from - 1]))) --from;
        qsizetype to = std::min(newSize, newSize - tail + kContext);
        while (to < newSize && isAsciiDigit(QChar(after[to]))) ++to;
        const qsizetype shift = newSize - oldSize;
        const auto splice = [&](std::vector<qsizetype>& places, std::vector<qsizetype>& moved) {
            moved.clear();
            for (auto it = std::lower_bound(places.begin(), places.end(), to - shift); it != places.end(); ++it) {
                moved.push_back(*it + shift);
            }
            places.erase(std::lower_bound(places.begin(), places.end(), from), places.end());
        };
        splice(_separators, _movedSeparators);
        splice(_pathStarts, _movedPathStarts);
        _text = text;
        unsigned found = _scanPart(from, to, _found);
        // The place of a letter before a ":" is found at the ":": that of the first moved one.
        if (to < newSize && after[to] == u':') _addLetterBeforeColon(to);
        _separators.insert(_separators.end(), _movedSeparators.begin(), _movedSeparators.end());
        _pathStarts.insert(_pathStarts.end(), _movedPathStarts.begin(), _movedPathStarts.end());
        if ((found & twoColons) == 0 &&
            std::count_if(_separators.begin(), _separators.end(), [after](qsizetype p) { return after[p] == u':'; }) >= 2) {
            found |= twoColons;
        }
        _found = found;
    }

    void _scan(const QString& text) {
        _text = text;
        _separators.clear();
        _pathStarts.clear();
        // Enough for most records at once, rather than growing from one element.
        _separators.reserve(kInitialPlaces);
        _pathStarts.reserve(kInitialPlaces);
        _found = _scanPart(0, text.size(), 0);
    }

    // A path may begin at a letter before the ":" at `colon`.
    void _addLetterBeforeColon(qsizetype colon) {
        const char16_t* data = QStringView(_text).utf16();
        if (colon > 0 && isAsciiLetter(data[colon - 1]) && (_pathStarts.empty() || _pathStarts.back() != colon - 1)) {
            _pathStarts.push_back(colon - 1);
        }
    }

    // Scans [from, to) of the current text, adding to the places and to `found` (whose
    // features are not looked for again). "Two colons" is found only among the part's.
    unsigned _scanPart(qsizetype from, qsizetype to, unsigned found) {
        qsizetype colons = 0;
        qsizetype digits = 0;
        const char16_t* data = QStringView(_text).utf16();
        const qsizetype size = _text.size();
        // The word `w` whose letter `letter` (its index in the word) stands at `i`.
        const auto word = [&](qsizetype i, std::string_view w, qsizetype letter, Feature feature) {
            if ((found & feature) == 0 && wordAt(_text, i - letter, w)) found |= feature;
        };
        for (qsizetype i = from; i < to; ++i) {
            const char16_t unit = data[i];
            const std::uint8_t k = unit < kClasses.size() ? kClasses[unit] : std::uint8_t{plain};
            if (k == plain) {  // most characters
                digits = 0;
                continue;
            }
            if (k == digit) {
                if (++digits >= 11) found |= digitRun11;
                continue;
            }
            digits = 0;
            switch (k) {
                case colon:
                    _separators.push_back(i);
                    _addLetterBeforeColon(i);
                    if (++colons >= 2) found |= twoColons;
                    if (i + 2 < size && data[i + 1] == u'/' && data[i + 2] == u'/') found |= urlMark;
                    break;
                case equals: _separators.push_back(i); break;
                case pathChar: case fLetter: _pathStarts.push_back(i); break;
                case openParen: found |= paren; break;
                case atSign: found |= at; break;
                case question: found |= questionMark; break;
                case dot:
                    if (i > 0 && i + 1 < size && isAsciiDigit(QChar(data[i - 1])) && isAsciiDigit(QChar(data[i + 1]))) {
                        found |= dottedDigits;
                    }
                    break;
                case kLetter:
                    word(i, "cookie", 3, cookie);
                    word(i, "token", 2, token);
                    break;
                case zLetter: word(i, "authorization", 7, authorization); break;
                case bLetter: word(i, "bearer", 0, bearer); break;
                default: break;
            }
        }
        return found;
    }

    static constexpr std::size_t kInitialPlaces = 32;
    static constexpr qsizetype kContext = 13;  // "authorization", the longest word looked for

    QString _text;  // the text scanned; holding it keeps its characters from being reused
    unsigned _found = 0;
    std::vector<qsizetype> _separators;
    std::vector<qsizetype> _pathStarts;
    std::vector<qsizetype> _movedSeparators;  // reused while the places after a change move
    std::vector<qsizetype> _movedPathStarts;
};

// "null", "true" or "false" in any letter case (no other character lower-cases to theirs).
bool isSafeJsonLiteral(QStringView value) {
    for (const std::string_view literal : {"null", "true", "false"}) {
        if (value.size() == static_cast<qsizetype>(literal.size()) && holdsCaseless(value, literal)) return true;
    }
    return false;
}

QString replaceKeyValue(const QString& text, std::span<const qsizetype> separators, std::span<const QString> set,
                        const Masker& masker) {
    return replaceKeyValues(
        text, set, KeyShape::keyValue,
        [&](const KeyValueMatch& match) -> std::optional<QString> {
            if (match.bare && isSafeJsonLiteral(match.value)) return std::nullopt;
            if (logan_mask::isAlreadyMasked(match.value)) return std::nullopt;
            return masker(match.member, match.value, set[match.member]);
        },
        separators);
}

bool isAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiAlnum(char16_t c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9'); }

// The end of the beginning of a file path at `at`, or -1: "file:///", a drive ("C:\" or
// "C:/", the letter not joined to a letter or digit before it), two backslashes, or one of
// the named directories between slashes; letters in any case.
qsizetype pathHeadEnd(QStringView t, qsizetype at) {
    static constexpr std::array<std::string_view, 7> kDirectories = {
        "users/", "home/", "private/", "var/", "data/", "storage/", "tmp/",
    };
    const qsizetype n = t.size();
    const char16_t c = t[at].unicode();
    if (c == u'\\') return at + 1 < n && t[at + 1] == u'\\' ? at + 2 : -1;
    if (c == u'/') {
        const QStringView rest = t.sliced(at + 1);
        for (const std::string_view directory : kDirectories) {
            const auto length = static_cast<qsizetype>(directory.size());
            if (rest.size() >= length && holdsCaseless(rest.first(length), directory)) return at + 1 + length;
        }
        return -1;
    }
    if (!isAsciiLetter(c)) return -1;
    if (at + 8 <= n && holdsCaseless(t.sliced(at, 8), "file:///")) return at + 8;
    if (at + 2 < n && t[at + 1] == u':' && (t[at + 2] == u'\\' || t[at + 2] == u'/') &&
        (at == 0 || !isAsciiAlnum(t[at - 1].unicode()))) {
        return at + 3;
    }
    return -1;
}

// What ends a bare path.
bool endsBarePath(char16_t c) {
    return c == u',' || c == u';' || c == u')' || c == u']' || c == u'}' || isPatternSpace(c);
}

// The end of the path that begins at `at`, or -1: in double or single quotes, the quotes
// included, up to the closing quote on the same line; bare, up to a blank, ",", ";", ")",
// "]" or "}". Either holds at least one character after its beginning.
qsizetype pathEnd(QStringView t, qsizetype at) {
    const qsizetype n = t.size();
    const char16_t c = t[at].unicode();
    if (c == u'"' || c == u'\'') {
        const qsizetype head = at + 1 < n ? pathHeadEnd(t, at + 1) : -1;
        if (head < 0) return -1;
        qsizetype end = head;
        while (end < n && t[end] != c && t[end] != u'\r' && t[end] != u'\n') ++end;
        return end > head && end < n && t[end] == c ? end + 1 : -1;
    }
    const qsizetype head = pathHeadEnd(t, at);
    if (head < 0) return -1;
    qsizetype end = head;
    while (end < n && !endsBarePath(t[end].unicode())) ++end;
    return end > head ? end : -1;
}

// Step 1. A path is saved whole, in quotes or bare. A path that starts inside an http(s)
// URL is a URL path, not a file path: protecting it would carry the URL's query past
// every later step in clear.
QString protectFilePaths(const QString& text, std::span<const qsizetype> pathStarts, ProtectedLogText& protection) {
    const QStringView t(text);
    std::optional<std::vector<std::pair<qsizetype, qsizetype>>> urls;  // found at the first path
    const auto insideUrl = [&](qsizetype position) {
        if (!urls) urls = logan_url::urlSpans(t);
        return std::any_of(urls->begin(), urls->end(),
                           [position](const auto& span) { return position >= span.first && position < span.second; });
    };
    QString out;
    qsizetype copied = 0;
    qsizetype next = 0;  // a path found ends here; the next begins here or later
    for (const qsizetype at : pathStarts) {
        if (at < next) continue;
        const qsizetype end = pathEnd(t, at);
        if (end < 0) continue;
        if (!insideUrl(at)) {
            out += t.sliced(copied, at - copied);
            out += protection.save(t.sliced(at, end - at).toString());
            copied = end;
        }
        next = end;
    }
    if (copied == 0) return text;
    out += t.sliced(copied);
    return out;
}

// Step 2. Values of preserved keys are saved; the key and its separator stay.
QString protectPreservedValues(const QString& text, std::span<const qsizetype> separators, ProtectedLogText& protection) {
    return replaceKeyValues(
        text, logan_keys::preservedKeys(), KeyShape::preservedValue,
        [&](const KeyValueMatch& match) -> std::optional<QString> { return protection.save(match.value.toString()); },
        separators);
}

// The length of the JSON number at the start of `value` (-?(0|[1-9][0-9]*)(\.[0-9]+)?
// ([eE][+-]?[0-9]+)?, as long as it goes), 0 when there is none.
qsizetype jsonNumberLength(QStringView value) {
    const auto digitsFrom = [&value](qsizetype at) {
        while (at < value.size() && isAsciiDigit(value[at])) ++at;
        return at;
    };
    const qsizetype first = value.startsWith(u'-') ? 1 : 0;
    qsizetype end = digitsFrom(first);
    if (end == first) return 0;
    if (value[first] == u'0') end = first + 1;
    if (end + 1 < value.size() && value[end] == u'.' && isAsciiDigit(value[end + 1])) end = digitsFrom(end + 1);
    if (end < value.size() && (value[end] == u'e' || value[end] == u'E')) {
        qsizetype exponent = end + 1;
        if (exponent < value.size() && (value[exponent] == u'+' || value[exponent] == u'-')) ++exponent;
        if (const qsizetype digits = digitsFrom(exponent); digits > exponent) end = digits;
    }
    return end;
}

// A bare value that reads as a number: a JSON number, then at most punctuation, as in
// "code: -2010.".
bool readsAsNumber(QStringView value) {
    const qsizetype length = jsonNumberLength(value);
    return length > 0 && std::none_of(value.begin() + length, value.end(), [](QChar c) { return c.isLetterOrNumber(); });
}

// After step 8: one-time codes written as "code" or "bind code" pairs, masked as a JSON
// member of that key is: a bare number (a reply's business code) or literal stays, any
// other value becomes "<redacted>".
QString redactCodeValues(const QString& text, std::span<const qsizetype> separators) {
    return replaceKeyValues(
        text, logan_keys::codeKeys(), KeyShape::keyValue,
        [](const KeyValueMatch& match) -> std::optional<QString> {
            if (match.bare && (isSafeJsonLiteral(match.value) || readsAsNumber(match.value))) return std::nullopt;
            if (logan_mask::isAlreadyMasked(match.value)) return std::nullopt;
            return logan_mask::kRedacted;
        },
        separators);
}

// Step 9: keys that no set lists but that the full-mask test catches (x-api-token,
// userPassword). Literals and masked values are not spared here.
QString replaceDynamicSensitiveKeyValues(const QString& text, std::span<const qsizetype> separators) {
    return replaceWordKeyValues(text, separators, [](QStringView key, const KeyValueMatch&) -> std::optional<QString> {
        std::array<char16_t, 64> buffer;
        const bool fullMask = key.size() <= static_cast<qsizetype>(buffer.size())
                                  ? logan_keys::isFullMaskKey(logan_keys::normalizeKeyInto(key, buffer))
                                  : logan_keys::isFullMaskKey(logan_keys::normalizeKey(key));
        if (!fullMask) return std::nullopt;
        return logan_mask::kRedacted;
    });
}

// The code units of the character at `at`: two for a surrogate pair.
qsizetype characterLength(QStringView t, qsizetype at) {
    return t[at].isHighSurrogate() && at + 1 < t.size() && t[at + 1].isLowSurrogate() ? 2 : 1;
}

// A token word at `at` followed by blanks and a value, as
// (token|userToken|accessToken|refreshToken)\s+([^\s,;]+) matches it (letters in any case),
// the value giving back the closing marks at its end that it does not open: where the word
// and the match end, or none.
std::optional<std::pair<qsizetype, qsizetype>> tokenWordAt(QStringView t, qsizetype at) {
    static constexpr std::array<std::string_view, 4> kWords = {"token", "usertoken", "accesstoken", "refreshtoken"};
    const qsizetype n = t.size();
    for (const std::string_view word : kWords) {  // no two begin with the same letter
        const auto length = static_cast<qsizetype>(word.size());
        if (at + length > n || !holdsCaseless(t.sliced(at, length), word)) continue;
        qsizetype end = at + length;
        while (end < n && isPatternSpace(t[end].unicode())) ++end;
        const qsizetype value = end;
        if (value == at + length) return std::nullopt;
        while (end < n && !isPatternSpace(t[end].unicode()) && t[end] != u',' && t[end] != u';') ++end;
        end = endBeforeUnopenedClosers(t, value, end);
        if (end == value) return std::nullopt;
        return std::pair{at + length, end};
    }
    return std::nullopt;
}

// A token word at a line start or after a character that cannot be part of a key, and the
// value after it: the matches of
// (^|[^A-Za-z0-9_/-])(token|userToken|accessToken|refreshToken)\s+([^\s,;]+) (multi-line,
// letters in any case), left to right, become the character before, the word, " " and
// "<redacted>".
QString maskTokenWords(const QString& text) {
    if (!isValidUtf16(text)) return text;
    const QStringView t(text);
    const qsizetype n = t.size();
    QString out;
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < n) {
        const qsizetype next = at + characterLength(t, at);
        std::optional<std::pair<qsizetype, qsizetype>> word;
        if (at == 0 || isLineTerminator(t[at - 1].unicode())) word = tokenWordAt(t, at);
        const char16_t c = t[at].unicode();
        if (!word && !(isAsciiAlnum(c) || c == u'_' || c == u'/' || c == u'-') && next < n) word = tokenWordAt(t, next);
        if (!word) {
            at = next;
            continue;
        }
        out += t.sliced(copied, word->first - copied);
        out += u' ';
        out += logan_mask::kRedacted;
        copied = word->second;
        at = word->second;
    }
    if (copied == 0) return text;
    out += t.sliced(copied);
    return out;
}

// The end of the run of ASCII digits that begins at `at`.
qsizetype digitRunEnd(QStringView text, qsizetype at) {
    while (at < text.size() && isAsciiDigit(text[at])) ++at;
    return at;
}

// Dotted IPv4 addresses (four runs of one to three digits joined by ".", not inside a longer
// run of digits), with a prefix length of one or two digits when "/" and exactly such a run
// follow, lose their last octet. The same matches, left to right, as the pattern
// (?<!\d)(\d{1,3}(?:\.\d{1,3}){3})(/\d{1,2})?(?!\d): since "." ends each run, every run
// matches whole or not at all.
QString maskIpv4Addresses(const QString& text) {
    const QStringView t(text);
    QString out;
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < t.size()) {
        if (!isAsciiDigit(t[at])) {
            ++at;
            continue;
        }
        const qsizetype start = at;
        qsizetype end = start;
        int runs = 0;
        for (; runs < 4; ++runs) {
            if (runs > 0) {
                if (end >= t.size() || t[end] != u'.' || end + 1 >= t.size() || !isAsciiDigit(t[end + 1])) break;
                ++end;
            }
            const qsizetype runEnd = digitRunEnd(t, end);
            if (runEnd - end > 3) break;
            end = runEnd;
        }
        if (runs < 4) {
            at = digitRunEnd(t, at);  // the next match can only begin at the next run of digits
            continue;
        }
        qsizetype matchEnd = end;
        if (end + 1 < t.size() && t[end] == u'/') {
            const qsizetype prefixEnd = digitRunEnd(t, end + 1);
            if (prefixEnd - end - 1 >= 1 && prefixEnd - end - 1 <= 2) matchEnd = prefixEnd;
        }
        out += t.sliced(copied, start - copied);
        out += logan_mask::maskIpv4WithPrefix(t.sliced(start, end - start).toString(),
                                              matchEnd > end ? t.sliced(end, matchEnd - end).toString() : QString());
        copied = matchEnd;
        at = matchEnd;
    }
    if (copied == 0) return text;
    out += t.sliced(copied);
    return out;
}

bool isHexDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// A character that, next to a run of hex digits and colons, makes the run part of a
// longer word, number, name or already masked value rather than an address.
bool joinsTheRun(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'*' || c == u':'; }

// IPv6 literals of at least three groups in free text, kept to their first four groups
// (with the prefix length when one follows). A run that is not a valid address, such as
// a time "12:34:56" or a MAC address, stays; so does a run joined to a word.
QString maskIpv6Addresses(const QString& text) {
    QString out;
    qsizetype copied = 0;
    qsizetype at = 0;
    const qsizetype size = text.size();
    const auto inRun = [&text](qsizetype i) { return isHexDigit(text[i]) || text[i] == u':'; };
    while (at < size) {
        // Only a run of hex digits and colons that holds a colon can be an address: the run
        // around the next colon is the one a character-by-character walk from `at` would
        // reach first among those.
        const qsizetype colon = text.indexOf(u':', at);
        if (colon < 0) break;
        qsizetype start = colon;
        while (start > at && inRun(start - 1)) --start;
        at = colon;
        while (at < size && inRun(at)) ++at;
        const QStringView run = QStringView(text).sliced(start, at - start);
        // An address has seven colons, or "::" and at most eight: a time or a MAC address has
        // neither and is passed over before it is parsed.
        const qsizetype colons = run.count(u':');
        if (colons < 2 || colons > 8 || (colons != 7 && !holds(run, u"::"))) continue;
        qsizetype end = at;
        if (end + 1 < size && text[end] == u'/' && text[end + 1].isDigit()) {
            qsizetype digits = end + 1;
            while (digits < size && text[digits].isDigit()) ++digits;
            if (digits - end - 1 <= 3) end = digits;
        }
        const bool bounded = (start == 0 || !joinsTheRun(text[start - 1])) && (end == size || !joinsTheRun(text[end]));
        if (!bounded) continue;
        const QString address = run.toString();
        if (address.split(u':', Qt::SkipEmptyParts).size() < 3 || !ip_literal::isIpv6(address.toStdString())) continue;
        out += QStringView(text).sliced(copied, start - copied);
        out += logan_mask::maskIpv6WithPrefix(address, QStringView(text).sliced(at, end - at).toString());
        copied = end;
        at = end;
    }
    if (copied == 0) return text;
    out += QStringView(text).sliced(copied);
    return out;
}

const QString kPathToken = QStringLiteral("__LOGAN_PRESERVED_PATH__");
const QString kValueToken = QStringLiteral("__LOGAN_PRESERVED_VALUE__");

base::Json sanitizeStructuredAt(const base::Json& value, const QString& key, int depth, int urlDepth) {
    if (depth > logan_json::kMaxDepth) throw logan_json::NestingTooDeep();
    if (logan_keys::isFullMaskKey(key)) return logan_mask::kRedacted.toStdString();
    if (value.is_string() && logan_keys::isCodeKey(key)) return logan_mask::kRedacted.toStdString();
    if (value.is_object()) {
        base::Json out = base::Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            const QString memberKey = logan_keys::normalizeKey(toQ(it.key()));
            out.emplace(it.key(), sanitizeStructuredAt(it.value(), memberKey, depth + 1, urlDepth));
        }
        return out;
    }
    if (value.is_array()) {
        base::Json out = base::Json::array();
        for (const base::Json& element : value) out.push_back(sanitizeStructuredAt(element, key, depth + 1, urlDepth));
        return out;
    }
    if (value.is_null()) return value;
    if (value.is_string()) {
        const QString text = toQ(value.get_ref<const std::string&>());
        if (logan_mask::isAlreadyMasked(text) || logan_keys::isPreservedKey(key)) return value;
        return sanitizeTextLeaf(text, key, urlDepth).toStdString();
    }
    if (value.is_number() || value.is_boolean()) {
        const QString text = toQ(logan_json::textForm(value));
        if (logan_keys::isPartialMaskKey(key)) return logan_mask::maskPartialByKey(key, text).toStdString();
        if (logan_keys::isNetworkMaskKey(key)) return logan_mask::maskNetworkValue(text).toStdString();
        return value;
    }
    return sanitizeText(toQ(logan_json::textForm(value)), urlDepth).toStdString();
}

}  // namespace

QString sanitizeFreeText(const QString& original, int urlDepth) {
    using F = TextFeatures;
    // JSON carried inside JSON strings is masked as the structure it is; the rules below
    // read the rest as text.
    const QString input = holds(original, u"\\\"") ? maskEscapedJson(original, urlDepth) : original;
    TextFeatures features(input);
    QString text = input;
    // Runs `step` on the text when the text has one of `wanted`.
    const auto apply = [&features, &text](unsigned wanted, auto&& step) {
        if (features.has(text, wanted)) text = step(text);
    };
    // Runs `step` on the text and its separators when it has any.
    const auto applyToPairs = [&features, &text](auto&& step) {
        const std::span<const qsizetype> separators = features.separators(text);
        if (!separators.empty()) text = step(text, separators);
    };
    ProtectedLogText paths(input, kPathToken);
    if (const std::span<const qsizetype> starts = features.pathStarts(text); !starts.empty()) {
        text = protectFilePaths(text, starts, paths);
    }
    ProtectedLogText values(text, kValueToken);
    applyToPairs([&values](const QString& t, std::span<const qsizetype> separators) {
        return protectPreservedValues(t, separators, values);
    });
    apply(F::urlMark | F::questionMark, [urlDepth](const QString& t) { return logan_url::sanitizeUrls(t, urlDepth); });
    apply(F::cookie, maskCookies);
    apply(F::authorization, maskAuthorizationValues);
    apply(F::bearer, maskBearerTokens);
    apply(F::paren, maskSecretCalls);
    applyToPairs([](const QString& t, std::span<const qsizetype> separators) {
        return replaceKeyValue(t, separators, logan_keys::fullMaskKeys(),
                               [](std::size_t, QStringView, const QString&) { return logan_mask::kRedacted; });
    });
    applyToPairs(redactCodeValues);
    applyToPairs(replaceDynamicSensitiveKeyValues);
    // The partial-mask keys, then the network keys, in one scan.
    applyToPairs([](const QString& t, std::span<const qsizetype> separators) {
        const std::size_t partialMembers = logan_keys::partialMaskKeys().size();
        return replaceKeyValue(t, separators, logan_keys::partialMaskThenNetworkKeys(),
                               [partialMembers](std::size_t index, QStringView value, const QString& member) {
                                   return index < partialMembers ? logan_mask::maskPartialByKey(member, value.toString())
                                                                 : logan_mask::maskNetworkValue(value.toString());
                               });
    });
    apply(F::token, maskTokenWords);
    apply(F::at, maskEmails);
    apply(F::digitRun11, maskMobileNumbers);
    apply(F::dottedDigits, maskIpv4Addresses);
    apply(F::twoColons, maskIpv6Addresses);
    return paths.restore(values.restore(text));
}

QStringView trimmedText(QStringView text) {
    const auto isSpace = [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x85 || u == 0xA0 || u == 0x1680 ||
               (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
               u == 0x3000 || u == 0xFEFF;
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.sliced(begin, end - begin);
}

qsizetype endBeforeUnopenedClosers(QStringView text, qsizetype start, qsizetype end) {
    // Brackets pair an opening and a closing mark (the first four); a quote mark is both.
    static constexpr std::u16string_view kOpeners = u"([{<\"'";
    static constexpr std::u16string_view kClosers = u")]}>\"'";
    constexpr std::size_t kBrackets = 4;
    const auto closer = [](QChar c) { return kClosers.find(c.unicode()); };
    qsizetype run = end;  // the run of closing marks that ends the span
    while (run > start && closer(text[run - 1]) != std::u16string_view::npos) --run;
    if (run == end) return end;  // most spans end otherwise
    // A bracket kind: how many are left open before the run, and how many of the run close;
    // of the run's brackets of a kind, the first as many as are open close those. A quote
    // kind: how many stand in the span (in `open`); while that is odd, the last one closes a
    // quote before the span.
    std::array<qsizetype, kClosers.size()> open{};
    std::array<qsizetype, kClosers.size()> closing{};
    for (qsizetype i = start; i < run; ++i) {
        if (const std::size_t k = kOpeners.find(text[i].unicode()); k != std::u16string_view::npos) ++open[k];
        else if (const std::size_t c = closer(text[i]); c != std::u16string_view::npos && open[c] > 0) --open[c];
    }
    for (qsizetype i = run; i < end; ++i) {
        const std::size_t k = closer(text[i]);
        if (k < kBrackets) ++closing[k];
        else ++open[k];
    }
    while (end > run) {
        const std::size_t k = closer(text[end - 1]);
        if (k < kBrackets) {
            if (closing[k] <= open[k]) break;
            --closing[k];
        } else {
            if (open[k] % 2 == 0) break;
            --open[k];
        }
        --end;
    }
    return end;
}

std::optional<QString> trySanitizeStructuredString(const QString& text, int urlDepth) {
    const QStringView trimmed = trimmedText(text);
    if (trimmed.size() < 2) return std::nullopt;
    const QChar first = trimmed.front();
    const QChar last = trimmed.back();
    if (!((first == u'{' && last == u'}') || (first == u'[' && last == u']'))) return std::nullopt;
    const std::optional<base::Json> decoded = logan_json::decode(trimmed.toUtf8().toStdString());
    if (!decoded) return std::nullopt;
    return toQ(stringifySanitized(*decoded, urlDepth));
}

QString sanitizeText(const QString& text, int urlDepth) {
    return sanitizeFreeText(trySanitizeStructuredString(text, urlDepth).value_or(text), urlDepth);
}

QString sanitizeTextLeaf(const QString& text, const QString& normalizedKey, int urlDepth) {
    if (logan_mask::isAlreadyMasked(text) || logan_keys::isPreservedKey(normalizedKey)) return text;
    if (logan_keys::isPartialMaskKey(normalizedKey)) return logan_mask::maskPartialByKey(normalizedKey, text);
    if (logan_keys::isNetworkMaskKey(normalizedKey)) return logan_mask::maskNetworkValue(text);
    return sanitizeText(text, urlDepth);
}

base::Json sanitizeStructured(const base::Json& value, const QString& normalizedKey, int urlDepth) {
    return sanitizeStructuredAt(value, normalizedKey, 0, urlDepth);
}

std::string stringifySanitized(const base::Json& value, int urlDepth) {
    const base::Json masked = sanitizeStructured(value, QString(), urlDepth);
    if (masked.is_null()) return {};
    if (masked.is_string()) return masked.get<std::string>();
    return logan_json::encode(masked);
}

bool isTokenReplyPath(const QString& path) {
    return path == u"/cloud-basic/cloud/v2/auth/login"_s || path == u"/cloud-basic/cloud/v2/oauth/login"_s ||
           path == u"/cloud-basic/cloud/v2/oauth/bind"_s || path == u"/cloud-basic/cloud/v2/user/check"_s;
}

bool isInfoKey(const QString& key) { return logan_keys::normalizeKey(key) == u"info"_s; }

}  // namespace logan_sanitizer

std::string LoganFileSanitizer::sanitizeText(std::string_view text) {
    return logan_sanitizer::sanitizeText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
        .toStdString();
}

base::Json LoganFileSanitizer::sanitizeStructured(const base::Json& value, std::optional<std::string_view> key) {
    const QString normalized = key ? logan_keys::normalizeKey(QString::fromUtf8(key->data(), static_cast<qsizetype>(key->size())))
                                   : QString();
    return logan_sanitizer::sanitizeStructured(value, normalized);
}

std::string LoganFileSanitizer::stringifySanitized(const base::Json& value) {
    return logan_sanitizer::stringifySanitized(value);
}

bool LoganFileSanitizer::isTokenReplyPath(std::string_view path) {
    return logan_sanitizer::isTokenReplyPath(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
}

namespace {

// The reply map with every member whose key normalises to "info" made "<redacted>".
base::Json withoutInfo(const base::Json& reply) {
    base::Json out = reply;
    for (auto it = out.begin(); it != out.end(); ++it) {
        if (logan_sanitizer::isInfoKey(QString::fromStdString(it.key()))) it.value() = logan_mask::kRedacted.toStdString();
    }
    return out;
}

// The JSON object that a text reply holds, when it holds one (trimmed, as a text message
// is read as a structure).
std::optional<base::Json> objectText(const base::Json& body) {
    if (!body.is_string()) return std::nullopt;
    const QString text = QString::fromStdString(body.get_ref<const std::string&>());
    const QStringView trimmed = logan_sanitizer::trimmedText(text);
    if (!trimmed.startsWith(u'{') || !trimmed.endsWith(u'}')) return std::nullopt;
    std::optional<base::Json> decoded = logan_json::decode(trimmed.toUtf8().toStdString());
    if (!decoded || !decoded->is_object()) return std::nullopt;
    return decoded;
}

}  // namespace

std::string LoganFileSanitizer::stringifySanitizedReply(const base::Json& body, std::string_view requestPath) {
    if (!isTokenReplyPath(requestPath)) return stringifySanitized(body);
    if (body.is_object()) return stringifySanitized(withoutInfo(body));
    // A text that holds the reply is masked as such a text is (as a structure, then as free
    // text), without its token.
    if (const std::optional<base::Json> reply = objectText(body)) {
        return logan_sanitizer::sanitizeFreeText(QString::fromStdString(stringifySanitized(withoutInfo(*reply))))
            .toStdString();
    }
    return stringifySanitized(body);
}

}  // namespace lumvale
