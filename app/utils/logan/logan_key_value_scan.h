#pragma once
// The key-value rules of the free-text and tunnel masking, for a whole key set in one scan.
//
// Each rule is defined member by member: for every member of a key set in set order, every
// match of a pattern built from the member's flexible key fragment (its characters with
// blanks, "_" or "-" allowed between them, any letter case) is replaced, each member working
// on the output of the one before. Instead of one regular expression per member, one scan
// finds every member's matches at once: it looks at each ":" or "=" and reads the key that
// ends there backwards, so a key costs the same whatever the size of the set. The members are
// then replaced in set order as before; a replacement changes the text only inside a value,
// and the matches it can affect (those that read a changed character) are found again around
// it, so the result is the same as the member-by-member rule on every input.
//
// Pure functions; no state is shared between calls or threads.
#include <QString>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

namespace lumvale {

namespace logan_sanitizer {

// The three pattern shapes a key set is matched with. FRAG is a member's flexible fragment.
enum class KeyShape {
    // (?<![A-Za-z0-9_-])((?:"|')?FRAG(?:"|')?\s*[:=]\s*)(?:"([^"\r\n]*)"|'([^'\r\n]*)'|([^,\s\]}&#]+))
    // The value is the quoted text without its quotes, or the bare run. Here and in the next
    // shape a bare run gives back the closing brackets and quotes at its end that it does not
    // open ("(token: X)" keeps its ")"); a run of nothing else is no value.
    keyValue,
    // (((?:"|')FRAG(?:"|')\s*[:=]|(?<![A-Za-z0-9_-])FRAG\s*=|(?:^|[{,])\s*FRAG\s*:)\s*)
    //   ("[^"\r\n]*"|'[^'\r\n]*'|[^,\s\]}&#]+)          multi-line
    // The value includes its quotes.
    preservedValue,
    // ((?:^|\\n)FRAG\s*=\s*)(.*?)(?=\\n|\r?\n|$)      multi-line: a line of tunnel text,
    // also after an escaped line break. The value runs to the end of its line.
    escapedLine,
};

// One match, as the replacement sees it.
struct KeyValueMatch {
    std::size_t member;  // index in the set
    QStringView value;
    bool bare;           // a value without quotes
};

// The text that replaces a match's value, or none to leave the match as it is.
using KeyValueReplacement = std::function<std::optional<QString>(const KeyValueMatch& match)>;

// For each member of `set` in order, every match of its pattern of `shape` (case-insensitive)
// in the text as the members before it left it, leftmost first and not overlapping, has its
// value replaced. `set` holds normalised keys (lower-case letters and digits).
// `separators`, when given, are the positions of every ":" and "=" of `text`, left to right
// (a caller that found them already saves the scan for them).
QString replaceKeyValues(const QString& text, std::span<const QString> set, KeyShape shape,
                         const KeyValueReplacement& replacement,
                         std::optional<std::span<const qsizetype>> separators = std::nullopt);

// Keys that no set lists: every match of
//   (?<![A-Za-z0-9_-])((?:"|')?([A-Za-z][A-Za-z0-9_-]*)(?:"|')?\s*[:=]\s*)(?:"([^"\r\n]*)"|'([^'\r\n]*)'|([^,\s\]}&#]+))
// (a bare value read as in KeyShape::keyValue), leftmost first and not overlapping, has its
// value replaced by `replacement(key, match)` (the key as written; match.member is 0), or is
// left as it is when that gives none.
// `separators` are the positions of every ":" and "=" of `text`, left to right.
using WordKeyReplacement = std::function<std::optional<QString>(QStringView key, const KeyValueMatch& match)>;
QString replaceWordKeyValues(const QString& text, std::span<const qsizetype> separators,
                             const WordKeyReplacement& replacement);

}  // namespace logan_sanitizer

}  // namespace lumvale
