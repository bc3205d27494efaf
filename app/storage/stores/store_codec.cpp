/*
 * Converts between the stores' typed values and stored texts, carrying absence through as none.
 * Integers that do not parse become none, while a JSON text or cache of the wrong kind throws.
 */
#include "app/storage/stores/store_codec.h"

#include "app/storage/backends/storage_errors.h"
#include "app/utils/text_util.h"

namespace lumvale {

namespace store_codec {

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

std::optional<std::int64_t> integer(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return text_util::parseDecimalInt64(*text);
}

std::optional<std::string> fromInteger(const std::optional<std::int64_t>& value) {
    if (!value) return std::nullopt;
    return std::to_string(*value);
}

std::string fromBool(bool value) { return value ? "true" : "false"; }

// None passes, so a caller can hand over an absent cache unchecked.
void requireObjectOrNone(const std::optional<base::Json>& cache) {
    if (cache && !cache->is_object()) throw StorageArgumentError("cache", "must be a JSON object");
}

// The kind must match exactly: a well-formed `[]` still throws when an object is wanted.
base::Json json(const std::string& key, const std::string& text, base::Json::value_t kind) {
    auto json = base::json::parse(text);
    if (!json || json->type() != kind) {
        // An empty value of the wanted kind is built only to get that kind's name for the message.
        throw StoredValueFormatError("The stored value of " + key + " is not a JSON " + base::Json(kind).type_name());
    }
    return std::move(*json);
}

}  // namespace store_codec

}  // namespace lumvale
