#include "app/utils/logan/logan_key_value_scan.h"

#include "app/utils/logan/logan_sanitizer_internal.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {

namespace logan_sanitizer {
namespace {

// What the scans ask of an ASCII character, looked up in one table: every key and value
// character passes through these tests.
enum CharacterClass : std::uint8_t {
    alnum = 1u << 0,       // an ASCII letter or digit
    letter = 1u << 1,      // an ASCII letter
    keyOnly = 1u << 2,     // "_" or "-": part of a key, and a gap between a member's characters
    space = 1u << 3,       // the patterns' \s
    valueEnd = 1u << 4,    // ends a bare value: ",", "]", "}", "&", "#" or \s
};
constexpr std::array<std::uint8_t, 128> kCharacterClasses = [] {
    std::array<std::uint8_t, 128> classes{};
    for (char16_t c = 0; c < 128; ++c) {
        if (isPatternSpace(c)) classes[c] |= space | valueEnd;
    }
    for (char16_t c = u'0'; c <= u'9'; ++c) classes[c] |= alnum;
    for (char16_t c = u'a'; c <= u'z'; ++c) classes[c] |= alnum | letter;
    for (char16_t c = u'A'; c <= u'Z'; ++c) classes[c] |= alnum | letter;
    classes[u'_'] |= keyOnly;
    classes[u'-'] |= keyOnly;
    for (const char16_t c : {u',', u']', u'}', u'&', u'#'}) classes[c] |= valueEnd;
    return classes;
}();
// Whether `c` is in any of `classes`; past ASCII only white space is.
bool isIn(char16_t c, std::uint8_t classes) {
    if (c < kCharacterClasses.size()) return (kCharacterClasses[c] & classes) != 0;
    return (classes & (space | valueEnd)) != 0 && isPatternSpace(c);
}

bool isAsciiAlnum(char16_t c) { return isIn(c, alnum); }
// The class of the patterns' look-behind: a key starts only after none of these.
bool isKeyCharacter(char16_t c) { return isIn(c, alnum | keyOnly); }
bool isAsciiLetter(char16_t c) { return isIn(c, letter); }
bool isQuote(char16_t c) { return c == u'"' || c == u'\''; }
bool isSeparator(char16_t c) { return c == u':' || c == u'='; }
bool endsBareValue(char16_t c) { return isIn(c, valueEnd); }
// What may stand between a member's characters.
bool isFragmentGap(char16_t c) { return isIn(c, space | keyOnly); }

// A set's members as a key is read from its separator, backwards: for each position from
// the end and each letter or digit, the members that have it there. A read stops as soon
// as no member is left.
class Members {
public:
    static constexpr std::size_t kLongest = 32;

    explicit Members(std::span<const QString> set) : _set(set.data()) {
        if (set.size() > 64) throw std::logic_error("a key set has at most 64 members");
        for (std::size_t i = 0; i < set.size(); ++i) {
            const qsizetype length = set[i].size();
            if (length == 0 || length > static_cast<qsizetype>(kLongest)) throw std::logic_error("key set member length");
            for (qsizetype at = 0; at < length; ++at) {
                const int slot = slotOf(set[i][length - 1 - at].unicode());
                if (slot < 0) throw std::logic_error("a key set member is not normalised");
                _having[static_cast<std::size_t>(at)][static_cast<std::size_t>(slot)] |= std::uint64_t{1} << i;
            }
            _ofLength[static_cast<std::size_t>(length)] |= std::uint64_t{1} << i;
        }
    }
    const QString* set() const { return _set; }
    // The members that may end with `c` read as the `at`-th character from the end, among `among`.
    std::uint64_t having(std::size_t at, char16_t c, std::uint64_t among) const {
        const int slot = slotOf(c >= u'A' && c <= u'Z' ? c + 32 : c);
        return at < kLongest && slot >= 0 ? among & _having[at][static_cast<std::size_t>(slot)] : 0;
    }
    // The member, of those left, that is exactly `length` characters long.
    std::optional<std::size_t> ofLength(std::size_t length, std::uint64_t among) const {
        const std::uint64_t exact = among & _ofLength[length];
        if (exact == 0) return std::nullopt;
        return static_cast<std::size_t>(std::countr_zero(exact));
    }
    static constexpr std::uint64_t all() { return ~std::uint64_t{0}; }

private:
    static int slotOf(char16_t c) {
        if (c >= u'a' && c <= u'z') return c - u'a';
        if (c >= u'0' && c <= u'9') return 26 + (c - u'0');
        return -1;
    }

    const QString* _set;
    std::array<std::array<std::uint64_t, 36>, kLongest> _having{};
    std::array<std::uint64_t, kLongest + 1> _ofLength{};
};

const Members& membersOf(std::span<const QString> set) {
    thread_local std::deque<Members> cache;
    for (const Members& entry : cache) {
        if (entry.set() == set.data()) return entry;
    }
    return cache.emplace_back(set);
}

// One match of one member, positions in the current text.
struct Hit {
    qsizetype separator;
    std::size_t member;
    qsizetype lastStart;               // the latest position at which the match may begin
    qsizetype valueStart, valueEnd;    // what a replacement replaces
    qsizetype end;                     // where the match ends
    qsizetype firstRead, lastRead;     // the characters that decide the match, inclusive
    bool bare;
};

struct Value {
    bool found = false;
    qsizetype start = 0, end = 0, matchEnd = 0, lastRead = 0;
    bool bare = false;
};

// The value after the separator at `separator` (the part of the pattern after it).
Value readValue(QStringView t, qsizetype separator, KeyShape shape) {
    const qsizetype n = t.size();
    qsizetype v = separator + 1;
    while (v < n && isIn(t[v].unicode(), space)) ++v;
    if (shape == KeyShape::escapedLine) {
        qsizetype e = v;
        while (e < n && !isLineTerminator(t[e].unicode()) &&
               !(t[e] == u'\\' && e + 1 < n && (t[e + 1] == u'n' || t[e + 1] == u'N'))) {
            ++e;
        }
        return {true, v, e, e, e + 1, false};
    }
    if (v >= n) return {false, 0, 0, 0, n, false};
    const char16_t first = t[v].unicode();
    qsizetype lastRead = v;
    if (isQuote(first)) {
        qsizetype close = v + 1;
        while (close < n && t[close] != first && t[close] != u'\r' && t[close] != u'\n') ++close;
        lastRead = close;
        if (close < n && t[close] == first) {
            if (shape == KeyShape::preservedValue) return {true, v, close + 1, close + 1, lastRead, false};
            return {true, v + 1, close, close + 1, lastRead, false};
        }
    } else if (endsBareValue(first)) {
        return {false, 0, 0, 0, lastRead, false};
    }
    qsizetype e = v;
    while (e < n && !endsBareValue(t[e].unicode())) ++e;
    const qsizetype valueEnd = endBeforeUnopenedClosers(t, v, e);
    if (valueEnd == v) return {false, 0, 0, 0, e, false};
    return {true, v, valueEnd, valueEnd, std::max(lastRead, e), true};
}

struct Starts {
    qsizetype first;
    qsizetype last;
};

// Where a match whose key fragment begins at `p` may begin, or none when it may not.
std::optional<Starts> startsAt(QStringView t, qsizetype p, char16_t separator, bool closingQuote, KeyShape shape) {
    const auto at = [&t](qsizetype i) { return i >= 0 ? t[i].unicode() : char16_t(0); };
    switch (shape) {
        case KeyShape::keyValue: {
            if (p > 0 && isKeyCharacter(at(p - 1))) return std::nullopt;
            const bool quoteStart = p > 0 && isQuote(at(p - 1)) && (p == 1 || !isKeyCharacter(at(p - 2)));
            return Starts{quoteStart ? p - 1 : p, p};
        }
        case KeyShape::preservedValue: {
            if (closingQuote) {
                if (p > 0 && isQuote(at(p - 1))) return Starts{p - 1, p - 1};
                return std::nullopt;
            }
            if (separator == u'=') {
                if (p > 0 && isKeyCharacter(at(p - 1))) return std::nullopt;
                return Starts{p, p};
            }
            // After "{" or "," or at a line start, blanks between.
            qsizetype w = p - 1;
            while (w >= 0 && isIn(at(w), space)) --w;
            std::optional<Starts> starts;
            const auto add = [&starts](qsizetype s) {
                if (!starts) starts = Starts{s, s};
                else starts = Starts{std::min(starts->first, s), std::max(starts->last, s)};
            };
            if (w >= 0 && (at(w) == u'{' || at(w) == u',')) add(w);
            for (qsizetype q = w + 1; q <= p; ++q) {
                if (q == 0 || isLineTerminator(at(q - 1))) add(q);
            }
            return starts;
        }
        case KeyShape::escapedLine: {
            std::optional<Starts> starts;
            if (p >= 2 && at(p - 2) == u'\\' && (at(p - 1) == u'n' || at(p - 1) == u'N')) starts = Starts{p - 2, p - 2};
            if (p == 0 || isLineTerminator(at(p - 1))) starts = Starts{starts ? starts->first : p, p};
            return starts;
        }
    }
    return std::nullopt;
}

// Every member's match whose key ends at the separator `separator`, read backwards.
void readSite(QStringView t, qsizetype separator, const Members& members, KeyShape shape, std::vector<Hit>& out) {
    const char16_t sign = t[separator].unicode();
    if (!isSeparator(sign) || (shape == KeyShape::escapedLine && sign != u'=')) return;
    qsizetype k = separator - 1;
    while (k >= 0 && isIn(t[k].unicode(), space)) --k;
    bool closingQuote = false;
    if (shape != KeyShape::escapedLine && k >= 0 && isQuote(t[k].unicode())) {
        closingQuote = true;
        --k;
    }
    if (k < 0 || !isAsciiAlnum(t[k].unicode())) return;

    std::uint64_t left = Members::all();  // members whose end the characters read so far match
    std::size_t length = 0;
    std::optional<Value> value;
    for (qsizetype p = k; p >= 0; --p) {
        const char16_t c = t[p].unicode();
        if (!isAsciiAlnum(c)) {
            if (isFragmentGap(c)) continue;
            break;
        }
        left = members.having(length++, c, left);
        if (left == 0) break;
        const std::optional<std::size_t> member = members.ofLength(length, left);
        if (!member) continue;
        const std::optional<Starts> starts = startsAt(t, p, sign, closingQuote, shape);
        if (!starts) continue;
        if (!value) value = readValue(t, separator, shape);
        if (!value->found) return;  // the value decides for every key of this separator
        out.push_back(Hit{separator, *member, starts->last, value->start, value->end, value->matchEnd,
                          starts->first - 1, value->lastRead, value->bare});
    }
}

// Calls `visit` with the position of every ":" and "=" of `text`, left to right: those of
// `known` when given, otherwise found in one plain pass (cheaper than a library search per
// character in texts dense with pairs).
template <class Visit>
void forEachSeparator(QStringView text, std::optional<std::span<const qsizetype>> known, Visit&& visit) {
    if (known) {
        for (const qsizetype at : *known) visit(at);
        return;
    }
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype at = 0; at < size; ++at) {
        if (data[at] == u':' || data[at] == u'=') visit(at);
    }
}

bool bySeparator(const Hit& a, const Hit& b) {
    return a.separator != b.separator ? a.separator < b.separator : a.lastStart < b.lastStart;
}

struct Change {
    qsizetype start, end;  // in the text before the change
    QString with;
};

// The hits after `changes` were made to the text they were read from, giving `next`: hits
// that read no changed character move with the text; every separator whose hits may differ
// now is read again.
std::vector<Hit> updateHits(const std::vector<Hit>& hits, const std::vector<Change>& changes, QStringView next,
                            const Members& members, KeyShape shape) {
    std::vector<qsizetype> delta(changes.size() + 1, 0);  // the shift after the first i changes
    for (std::size_t i = 0; i < changes.size(); ++i) {
        delta[i + 1] = delta[i] + changes[i].with.size() - (changes[i].end - changes[i].start);
    }
    const auto changesEndingBy = [&changes](qsizetype position) {
        return static_cast<std::size_t>(std::upper_bound(changes.begin(), changes.end(), position,
                                                         [](qsizetype p, const Change& c) { return p < c.end; }) -
                                        changes.begin());
    };
    // A character next to a change counts as read too: an insertion between two characters
    // changes what follows each of them.
    const auto touches = [&](qsizetype first, qsizetype last) {
        const auto it = std::lower_bound(changes.begin(), changes.end(), first,
                                         [](const Change& c, qsizetype p) { return c.end < p; });
        return it != changes.end() && it->start - 1 <= last;
    };
    const auto inside = [&](qsizetype position) {
        const std::size_t i = changesEndingBy(position);
        return i < changes.size() && changes[i].start <= position;
    };

    std::vector<Hit> kept;
    kept.reserve(hits.size());
    std::vector<qsizetype> again;
    for (const Hit& hit : hits) {
        if (touches(hit.firstRead, hit.lastRead)) {
            if (!inside(hit.separator)) again.push_back(hit.separator + delta[changesEndingBy(hit.separator)]);
            continue;
        }
        const qsizetype d = delta[changesEndingBy(hit.firstRead)];
        Hit moved = hit;
        for (qsizetype* p : {&moved.separator, &moved.lastStart, &moved.valueStart, &moved.valueEnd, &moved.end,
                             &moved.firstRead, &moved.lastRead}) {
            *p += d;
        }
        kept.push_back(moved);
    }
    // Separators inside the new text, and the first one after it when only characters a key
    // is read over lie between.
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const qsizetype start = changes[i].start + delta[i];
        const qsizetype end = start + changes[i].with.size();
        for (qsizetype p = start; p < end; ++p) {
            if (isSeparator(next[p].unicode())) again.push_back(p);
        }
        qsizetype p = end;
        while (p < next.size() && (isFragmentGap(next[p].unicode()) || isAsciiAlnum(next[p].unicode()) ||
                                   isQuote(next[p].unicode()))) {
            ++p;
        }
        if (p < next.size() && isSeparator(next[p].unicode())) again.push_back(p);
    }
    std::sort(again.begin(), again.end());
    again.erase(std::unique(again.begin(), again.end()), again.end());
    std::erase_if(kept, [&again](const Hit& hit) { return std::binary_search(again.begin(), again.end(), hit.separator); });
    for (const qsizetype separator : again) readSite(next, separator, members, shape, kept);
    std::sort(kept.begin(), kept.end(), bySeparator);
    return kept;
}

}  // namespace

QString replaceKeyValues(const QString& input, std::span<const QString> set, KeyShape shape,
                         const KeyValueReplacement& replacement, std::optional<std::span<const qsizetype>> separators) {
    const Members& members = membersOf(set);
    std::vector<Hit> hits;
    forEachSeparator(input, separators, [&](qsizetype separator) { readSite(input, separator, members, shape, hits); });
    if (hits.empty()) return input;

    // The members that have a match; the others change nothing and are passed over.
    const auto membersHit = [](const std::vector<Hit>& found) {
        std::uint64_t mask = 0;
        for (const Hit& hit : found) mask |= std::uint64_t{1} << hit.member;
        return mask;
    };
    std::uint64_t pending = membersHit(hits);
    QString text = input;
    for (std::size_t member = 0; member < set.size(); ++member) {
        if (((pending >> member) & 1) == 0) continue;
        std::vector<Change> changes;
        qsizetype position = 0;  // matches of one member do not overlap: the next begins after the last
        for (const Hit& hit : hits) {
            if (hit.member != member || hit.lastStart < position) continue;
            position = hit.end;
            const QStringView value = QStringView(text).sliced(hit.valueStart, hit.valueEnd - hit.valueStart);
            std::optional<QString> with = replacement(KeyValueMatch{member, value, hit.bare});
            if (with && *with != value) changes.push_back({hit.valueStart, hit.valueEnd, std::move(*with)});
        }
        if (changes.empty()) continue;

        QString next;
        next.reserve(text.size() + 16);
        qsizetype from = 0;
        for (const Change& change : changes) {
            next += QStringView(text).sliced(from, change.start - from);
            next += change.with;
            from = change.end;
        }
        next += QStringView(text).sliced(from);
        hits = updateHits(hits, changes, next, members, shape);
        pending = membersHit(hits);
        text = std::move(next);
    }
    return text;
}

QString replaceWordKeyValues(const QString& input, std::span<const qsizetype> separators,
                             const WordKeyReplacement& replacement) {
    const QStringView t(input);
    QString out;
    qsizetype copied = 0;    // the input before this is in `out`
    qsizetype position = 0;  // the next match begins here or later
    forEachSeparator(t, separators, [&](qsizetype separator) {
        qsizetype k = separator - 1;
        while (k >= 0 && isIn(t[k].unicode(), space)) --k;
        if (k >= 0 && isQuote(t[k].unicode())) --k;
        if (k < 0 || !isKeyCharacter(t[k].unicode())) return;
        // The word is the whole run of key characters: a match cannot begin after another
        // key character (the look-behind), and must begin with a letter.
        qsizetype p = k;
        while (p > 0 && isKeyCharacter(t[p - 1].unicode())) --p;
        if (!isAsciiLetter(t[p].unicode()) || p < position) return;
        const Value value = readValue(t, separator, KeyShape::keyValue);
        if (!value.found) return;
        position = value.matchEnd;
        const KeyValueMatch match{0, t.sliced(value.start, value.end - value.start), value.bare};
        std::optional<QString> with = replacement(t.sliced(p, k - p + 1), match);
        if (!with) return;
        if (copied == 0) out.reserve(input.size() + 16);
        out += t.sliced(copied, value.start - copied);
        out += *with;
        copied = value.end;
    });
    if (copied == 0) return input;
    out += t.sliced(copied);
    return out;
}

}  // namespace logan_sanitizer

}  // namespace lumvale
