#pragma once
// Between channel values and JSON: the plug-in's JSON text replies are read
// as channel values, so that a reply sent as text and one sent as a map are
// checked by the same code; a channel's list is read by JSON readers.
#include "base/json.h"
#include "engine/encodable_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// Objects keep their member order; integers become int32 when they fit, else
// int64 (a larger unsigned number becomes a float64).
engine::EncodableValue encodableFromJson(const base::Json& json);

// The JSON form of a channel value: typed lists become arrays, a map key that
// is not text is written as its JSON text, bytes as numbers.
base::Json jsonFromEncodable(const engine::EncodableValue& value);

// An integer as the standard codec sends it: int32 when it fits, else int64.
engine::EncodableValue encodableInt(std::int64_t value);

// True only for the bool true under `key` of a map, never for a text "true".
bool isExactlyTrue(const engine::EncodableValue& map, std::string_view key);

// The value under `key` of a map in its text form: a text as it is, a bool as
// "true"/"false", a number in decimal; none when absent, null, a list or a map.
std::optional<std::string> textOf(const engine::EncodableValue& map, std::string_view key);

}  // namespace lumvale
