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

}  // namespace

std::optional<base::Json> decode(std::string_view text) {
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
