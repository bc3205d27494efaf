#pragma once
// The masking steps shared by the sanitizer's sources, on UTF-16 text. Not for callers
// outside app/utils/logan: use LoganFileSanitizer.
#include "base/json.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

namespace logan_sanitizer {

constexpr bool isLineTerminator(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2028 || c == 0x2029; }

// What the patterns' \s matches: ECMAScript white space and line terminators.
constexpr bool isPatternSpace(char16_t c) {
    switch (c) {
        case u'\t': case u'\n': case 0x0B: case u'\f': case u'\r': case u' ': case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Whether `text` holds `part`. A short text is searched plainly (cheaper than QString's search
// there); in a longer one the library finds the places of the part's first character several
// at a time, and only those are compared.
inline bool holds(QStringView text, QStringView part) {
    const auto view = [](QStringView t) { return std::u16string_view(t.utf16(), static_cast<std::size_t>(t.size())); };
    constexpr qsizetype kShortText = 64;
    if (text.size() < kShortText || part.isEmpty()) return view(text).find(view(part)) != std::u16string_view::npos;
    const qsizetype last = text.size() - part.size();
    for (qsizetype at = text.indexOf(part.front()); at >= 0 && at <= last; at = text.indexOf(part.front(), at + 1)) {
        if (view(text.sliced(at, part.size())) == view(part)) return true;
    }
    return false;
}

// Whether `text` holds `word` (in lower case) in any letter case, folding ASCII letters
// only, as the patterns do.
inline bool holdsCaseless(QStringView text, std::string_view word) {
    if (word.empty()) return true;
    const auto upper = [](char w) { return static_cast<char16_t>(w >= 'a' && w <= 'z' ? w - 32 : w); };
    const auto same = [&upper](char16_t c, char w) { return c == static_cast<char16_t>(w) || c == upper(w); };
    const char16_t first = static_cast<char16_t>(word[0]);
    const char16_t firstUpper = upper(word[0]);
    const char16_t* data = text.utf16();
    const qsizetype last = text.size() - static_cast<qsizetype>(word.size());
    for (qsizetype i = 0; i <= last; ++i) {
        if (data[i] != first && data[i] != firstUpper) continue;  // most characters end the look here
        std::size_t k = 1;
        while (k < word.size() && same(data[i + static_cast<qsizetype>(k)], word[k])) ++k;
        if (k == word.size()) return true;
    }
    return false;
}

// Whether `word` (lower case) stands at `at`, letters in any case.
inline bool wordAt(QStringView text, qsizetype at, std::string_view word) {
    const auto length = static_cast<qsizetype>(word.size());
    return at >= 0 && at + length <= text.size() && holdsCaseless(text.sliced(at, length), word);
}

// `text` without the white space at its ends that text_util::trimmed removes.
QStringView trimmedText(QStringView text);

// The end of the span [start, end) of `text` once the closing marks at its end that the span
// does not open are given back: read from the end, a ")", "]", "}" or ">" with none of its kind
// left open before it in the span, or a quote mark that the span holds an odd number of. Such
// a mark closes one that the text opened before the span, as in "(code: X)" or
// url="https://h/?token=X", so it stays outside what replaces the span.
qsizetype endBeforeUnopenedClosers(QStringView text, qsizetype start, qsizetype end);

// Below, `urlDepth` is how many URL parameter values the text or value lies inside (0 for
// a record's own text); the URL masking counts it up and bounds it (logan_url::sanitizeUrls).

// The free-text steps, after the escaped JSON a text carries is masked as a structure.
QString sanitizeFreeText(const QString& text, int urlDepth = 0);
// Free-text masking after structured masking when the trimmed text is a JSON object or
// array.
QString sanitizeText(const QString& text, int urlDepth = 0);
// The compact masked JSON of `text` when, trimmed, it is a JSON object or array.
std::optional<QString> trySanitizeStructuredString(const QString& text, int urlDepth);
// A text value under a normalised key that is neither full-mask nor a code key, masked as
// structured masking masks a text member: kept when already masked or preserved, shortened
// by a partial-mask or network key, otherwise masked as free text.
QString sanitizeTextLeaf(const QString& text, const QString& normalizedKey, int urlDepth);
// Structured masking under an already normalised key.
base::Json sanitizeStructured(const base::Json& value, const QString& normalizedKey, int urlDepth = 0);
// Masked text form of a value: "" for none, a text as it is, anything else compact JSON.
std::string stringifySanitized(const base::Json& value, int urlDepth = 0);

// Whether the replies to requests for `path` carry a token in their "info": the user token
// of a successful sign-in, OAuth sign-in, OAuth binding or two-factor check, and the
// two-factor challenge token of a sign-in answered with -2010.
bool isTokenReplyPath(const QString& path);
// Whether a reply member's key is "info" (normalised).
bool isInfoKey(const QString& key);

}  // namespace logan_sanitizer

}  // namespace lumvale
