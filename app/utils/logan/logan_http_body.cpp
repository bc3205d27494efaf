/*
 * Turns a body into log text in two stages: values that JSON cannot carry are first replaced by
 * markers, then LoganFileSanitizer masks and prints the tree. A null body gives none and a raw one
 * only its size, so neither reaches the sanitizer. A tree that passes the check is used as it is;
 * a failing one is rebuilt, and both walks stop at the same depth.
 */
#include "app/utils/logan/logan_http_body.h"

#include "app/utils/logan/logan_file_sanitizer.h"

#include <cmath>

namespace lumvale {

namespace {

std::string binaryMarker(const base::Json& bytes) {
    return "<binary " + std::to_string(bytes.get_binary().size()) + " bytes>";
}

// The text form of a number that JSON cannot carry (NaN, infinities).
std::string nonFiniteText(double number) {
    if (std::isnan(number)) return "NaN";
    return number > 0 ? "Infinity" : "-Infinity";
}

}  // namespace

std::optional<std::string> LoganHttpBody::display(const base::Json& body, std::optional<std::string_view> replyTo) {
    if (body.is_null()) return std::nullopt;
    if (body.is_binary()) return binaryMarker(body);
    const base::Json value = _jsonValue(body);
    if (replyTo) return LoganFileSanitizer::stringifySanitizedReply(value, *replyTo);
    return LoganFileSanitizer::stringifySanitized(value);
}

base::Json LoganHttpBody::_jsonValue(const base::Json& value) {
    return _isJsonTree(value) ? value : _fallback(value, 0);
}

// The root is depth 0, so a number inside 63 nested arrays passes while one inside 64 fails.
bool LoganHttpBody::_isJsonTree(const base::Json& value, int depth) {
    if (depth >= kMaxDepth) return false;
    switch (value.type()) {
        case base::Json::value_t::null:
        case base::Json::value_t::string:
        case base::Json::value_t::boolean:
        case base::Json::value_t::number_integer:
        case base::Json::value_t::number_unsigned: return true;
        case base::Json::value_t::number_float: return std::isfinite(value.get<double>());
        case base::Json::value_t::array:
        case base::Json::value_t::object:
            for (const auto& element : value) {
                if (!_isJsonTree(element, depth + 1)) return false;
            }
            return true;
        default: return false;  // raw bytes, a discarded value
    }
}

// Rebuilds the tree from the root even if a single value failed: {"a":[1,NaN]} becomes
// {"a":[1,"NaN"]}, where the finite 1 falls through to the last return.
base::Json LoganHttpBody::_fallback(const base::Json& value, int depth) {
    // Tested before the type, so a plain value at the limit becomes the marker too and recursion
    // ends there.
    if (depth >= kMaxDepth) return kDepthMarker;
    if (value.is_number_float() && !std::isfinite(value.get<double>())) return nonFiniteText(value.get<double>());
    if (value.is_binary()) return binaryMarker(value);
    if (value.is_object()) {
        base::Json out = base::Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = _fallback(it.value(), depth + 1);
        return out;
    }
    if (value.is_array()) {
        base::Json out = base::Json::array();
        for (const auto& element : value) out.push_back(_fallback(element, depth + 1));
        return out;
    }
    if (value.is_discarded()) return "<discarded>";
    return value;
}

}  // namespace lumvale
