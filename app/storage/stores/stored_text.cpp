/*
 * Maps optional values to stored texts and back without throwing for an absent value: none in
 * gives none out.
 */
#include "app/storage/stores/stored_text.h"

#include "app/utils/text_util.h"

namespace lumvale {

namespace stored_text {

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

// Absent text and text that does not parse both end as none, so callers cannot tell them apart.
std::optional<std::int64_t> integer(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return text_util::parseDecimalInt64(*text);
}

std::optional<std::string> fromInteger(const std::optional<std::int64_t>& value) {
    if (!value) return std::nullopt;
    return std::to_string(*value);
}

std::string fromBool(bool value) { return value ? "true" : "false"; }

}  // namespace stored_text

}  // namespace lumvale
