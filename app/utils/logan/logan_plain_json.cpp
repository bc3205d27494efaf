#include "app/utils/logan/logan_plain_json.h"

#include "app/utils/text_util.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace lumvale {

namespace logan_plain_json {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr std::size_t kMaxIntegerDigits = 18;  // within both the signed and unsigned 64-bit range

// The blanks JSON allows between tokens.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipBlanks(std::string_view text, std::size_t at) {
    while (at < text.size() && isBlank(text[at])) ++at;
    return at;
}

// The length of the well-formed UTF-8 sequence (RFC 3629) at `at`, or 0.
std::size_t utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&text](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u; };
    const auto within = [](unsigned b, unsigned low, unsigned high) { return b >= low && b <= high; };
    const unsigned lead = byte(at);
    if (within(lead, 0xC2, 0xDF)) return within(byte(at + 1), 0x80, 0xBF) ? 2 : 0;
    if (within(lead, 0xE0, 0xEF)) {
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
        const unsigned high = lead == 0xED ? 0x9F : 0xBF;
        return within(byte(at + 1), low, high) && within(byte(at + 2), 0x80, 0xBF) ? 3 : 0;
    }
    if (within(lead, 0xF0, 0xF4)) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
        const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
        return within(byte(at + 1), low, high) && within(byte(at + 2), 0x80, 0xBF) && within(byte(at + 3), 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    return 0;
}

// The position of the quote that closes the string opening at `at`, or kNone when the
// string is not plain or not closed.
std::size_t stringEnd(std::string_view text, std::size_t at) {
    std::size_t i = at + 1;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') return i;
        if (c == '\\' || c < 0x20) return kNone;
        if (c < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceAt(text, i);
        if (length == 0) return kNone;
        i += length;
    }
    return kNone;
}

}  // namespace

std::size_t integerEnd(std::string_view text, std::size_t at) {
    std::size_t i = at;
    if (text[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    const std::size_t count = i - digits;
    if (count == 0 || count > kMaxIntegerDigits) return kNone;
    if (text[digits] == '0' && (count > 1 || digits > at)) return kNone;  // a leading zero, or "-0"
    if (i < text.size() && (text[i] == '.' || text[i] == 'e' || text[i] == 'E')) return kNone;
    return i;
}

base::Json integerJson(std::string_view integer) {
    const std::int64_t value = *text_util::parseDecimalInt64(integer);
    if (integer.front() == '-') return value;
    return static_cast<std::uint64_t>(value);
}

namespace {

// The end of the literal at `at`, or kNone.
std::size_t literalEnd(std::string_view text, std::size_t at) {
    for (const std::string_view literal : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
        if (text.substr(at, literal.size()) == literal) return at + literal.size();
    }
    return kNone;
}

class Reader {
public:
    explicit Reader(std::string_view text) : _text(text) { _tokens.reserve(text.size() / 8 + 4); }

    Reading read() {
        std::size_t at = skipBlanks(_text, 0);
        if (at >= _text.size() || (_text[at] != '{' && _text[at] != '[')) return _refused();
        bool needValue = true;
        while (true) {
            at = skipBlanks(_text, at);
            if (needValue) {
                if (at >= _text.size()) return _broken();
                at = _value(at);
                if (at == kNone) return _refused();
                needValue = _open.empty() ? false : _awaitsValue;
                continue;
            }
            if (_open.empty()) {
                // The library takes a NUL byte outside a string for the end of the text.
                if (at != _text.size() && _text[at] != '\0') return _broken();
                return {Verdict::plain, std::move(_tokens)};
            }
            if (at >= _text.size()) return _broken();
            const bool inObject = _tokens[_open.back()].kind == Kind::objectBegin;
            if (_text[at] == ',') {
                at = inObject ? _key(skipBlanks(_text, at + 1)) : at + 1;
                if (at == kNone) return _refused();
                needValue = true;
            } else if (_text[at] == (inObject ? '}' : ']')) {
                if (!_close(at)) return _refused();
                ++at;
            } else {
                return _broken();
            }
        }
    }

private:
    // A text not plain, or broken where `_brokenGrammar` says so.
    Reading _refused() const { return {_brokenGrammar ? Verdict::notJson : Verdict::undecided, {}}; }
    Reading _broken() {
        _brokenGrammar = true;
        return _refused();
    }

    void _push(Kind kind, std::size_t begin, std::size_t end) {
        const auto index = static_cast<std::uint32_t>(_tokens.size());
        _tokens.push_back({kind, static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), index});
    }

    // Reads the value at `at`; returns where reading goes on. Afterwards `_awaitsValue` says
    // whether a value is still wanted (an object or array was opened and holds one).
    std::size_t _value(std::size_t at) {
        const char c = _text[at];
        _awaitsValue = false;
        if (c == '{' || c == '[') {
            if (_open.size() >= static_cast<std::size_t>(kMaxDepth)) return kNone;
            _open.push_back(static_cast<std::uint32_t>(_tokens.size()));
            _push(c == '{' ? Kind::objectBegin : Kind::arrayBegin, at, at + 1);
            const std::size_t next = skipBlanks(_text, at + 1);
            if (next < _text.size() && _text[next] == (c == '{' ? '}' : ']')) {
                return _close(next) ? next + 1 : kNone;
            }
            _awaitsValue = true;
            return c == '{' ? _key(next) : next;
        }
        if (_open.empty()) return kNone;
        std::size_t end = kNone;
        if (c == '"') {
            end = stringEnd(_text, at);
            if (end == kNone) return kNone;
            _push(Kind::string, at + 1, end);
            return end + 1;
        }
        if (c == '-' || isDigit(c)) {
            end = integerEnd(_text, at);
            if (end != kNone) _push(Kind::integer, at, end);
            return end;
        }
        // Nothing else begins a value; nor does a literal misspelt.
        end = literalEnd(_text, at);
        if (end != kNone) _push(Kind::literal, at, end);
        else _brokenGrammar = true;
        return end;
    }

    // Reads a member's key and ":" at `at`; returns where its value may begin.
    std::size_t _key(std::size_t at) {
        if (at >= _text.size() || _text[at] != '"') {
            _brokenGrammar = true;
            return kNone;
        }
        const std::size_t end = stringEnd(_text, at);
        if (end == kNone) return kNone;
        _push(Kind::key, at + 1, end);
        const std::size_t colon = skipBlanks(_text, end + 1);
        if (colon >= _text.size() || _text[colon] != ':') {
            _brokenGrammar = true;
            return kNone;
        }
        return colon + 1;
    }

    // Closes the innermost object or array with the character at `at`; false when an object
    // has two members with the same key.
    bool _close(std::size_t at) {
        const std::uint32_t begin = _open.back();
        _open.pop_back();
        const Kind kind = _tokens[begin].kind == Kind::objectBegin ? Kind::objectEnd : Kind::arrayEnd;
        _push(kind, at, at + 1);
        _tokens[begin].close = _tokens.back().close;
        return kind == Kind::arrayEnd || _uniqueKeys(begin);
    }

    bool _uniqueKeys(std::uint32_t object) {
        _keys.clear();
        for (std::uint32_t member = object + 1; member < _tokens[object].close; member = _tokens[member + 1].close + 1) {
            _keys.push_back(_tokens[member].in(_text));
        }
        std::sort(_keys.begin(), _keys.end());
        return std::adjacent_find(_keys.begin(), _keys.end()) == _keys.end();
    }

    std::string_view _text;
    std::vector<Token> _tokens;
    std::vector<std::uint32_t> _open;  // the objects and arrays not yet closed, innermost last
    std::vector<std::string_view> _keys;
    bool _awaitsValue = false;
    bool _brokenGrammar = false;  // the reading stopped at a break of JSON's grammar
};

}  // namespace

Reading read(std::string_view text) {
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return {Verdict::undecided, {}};
    return Reader(text).read();
}

}  // namespace logan_plain_json

}  // namespace lumvale
