#pragma once
// How the stores read and write their simple values as stored texts.
#include "app/network/_models/model_json.h"
#include "app/storage/backends/storage_errors.h"
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumvale {

namespace store_codec {

// An empty text counts as none.
std::optional<std::string> nonEmpty(std::optional<std::string> text);

// A decimal integer, or none when absent or not one.
std::optional<std::int64_t> integer(const std::optional<std::string>& text);
std::optional<std::string> fromInteger(const std::optional<std::int64_t>& value);

std::string fromBool(bool value);

// The stored text of `key` parsed as JSON of the wanted kind; anything else is a
// StoredValueFormatError naming the key (never the value).
base::Json json(const std::string& key, const std::string& text, base::Json::value_t kind);

// A cache to store must be a JSON object or none; StorageArgumentError otherwise.
void requireObjectOrNone(const std::optional<base::Json>& cache);

// The model a stored record holds. A record that is no object, or has a member
// of the wrong kind, is damaged: a StoredValueFormatError that starts with
// `what` and names the member, never a value.
template <class Model>
Model record(const std::string& what, const base::Json& json) {
    try {
        return Model::fromJson(json);
    } catch (const JsonTypeError& error) {
        throw StoredValueFormatError(what + " is damaged: " + error.what());
    }
}

}  // namespace store_codec

}  // namespace lumvale
