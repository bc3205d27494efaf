#include "app/utils/logan/logan_json.h"

#include <QString>

#include <algorithm>

namespace lumvale {

namespace logan_json {
namespace {

// Nesting depth of the arrays and objects in JSON text, counted without decoding; stops
// counting once `limit` is passed.
int nestingDepth(std::string_view text, int limit) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest > limit) break;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// Whether the JSON library could decode `text` at all, judged by the start of its first
// token (after the byte-order mark and the blanks the library skips): a literal in full,
// anything else by its first character. The library refuses a text only after building
// an error message, which costs as much as decoding a short document, and the masking
// asks about many texts that are not JSON.
bool mayBeJson(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    if (first == std::string_view::npos) return false;
    text.remove_prefix(first);
    switch (text.front()) {
        case '{': case '[': case '"': case '-':
        case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
            return true;
        case 't': return text.starts_with("true");
        case 'f': return text.starts_with("false");
        case 'n': return text.starts_with("null");
        default: return false;
    }
}

}  // namespace

std::optional<base::Json> decode(std::string_view text) {
    if (!mayBeJson(text)) return std::nullopt;
    if (nestingDepth(text, kMaxDepth) > kMaxDepth) return std::nullopt;
    return base::json::parse(text);
}

std::string encode(const base::Json& value) {
    return value.dump(-1, ' ', false, base::Json::error_handler_t::replace);
}

std::string textForm(const base::Json& value) {
    if (value.is_string()) return value.get<std::string>();
    return encode(value);
}

std::size_t utf16Length(std::string_view text) {
    return static_cast<std::size_t>(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).size());
}

}  // namespace logan_json

}  // namespace lumvale
