#pragma once
// Readers and writers shared by the control plane's models.
//
// Strict readers take a member as the JSON holds it: missing or null gives none, the
// stated kind gives the value, any other kind throws JsonTypeError (the whole reading
// fails). Lenient helpers never throw.
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A member of the wrong JSON kind. The message names the key and the expected kind,
// never the value (values may be keys or personal data).
class JsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A JSON number kept as it came: integer or real (5 and 5.0 stay apart).
using JsonNumber = std::variant<std::int64_t, double>;

namespace model_json {

// The value itself when it is an object; otherwise a JsonTypeError naming `what`.
const base::Json& requireObject(const base::Json& value, std::string_view what);

std::optional<std::string> text(const base::Json& object, std::string_view key);
std::optional<bool> flag(const base::Json& object, std::string_view key);
std::optional<std::int64_t> integer(const base::Json& object, std::string_view key);
std::optional<JsonNumber> number(const base::Json& object, std::string_view key);

// The member when it is an object, nullptr when missing or null; another kind throws.
const base::Json* object(const base::Json& object, std::string_view key);

// The member's elements when it is a list, nullptr when missing or null; another kind throws.
const base::Json* list(const base::Json& object, std::string_view key);

// A list of objects, each read by `read`; none when missing or null. A member that is
// not a list, or an element that is not an object, throws.
template <class T, class Read>
std::optional<std::vector<T>> objectList(const base::Json& object, std::string_view key, Read read) {
    const base::Json* items = list(object, key);
    if (items == nullptr) return std::nullopt;
    std::vector<T> out;
    out.reserve(items->size());
    for (const base::Json& item : *items) out.push_back(read(requireObject(item, key)));
    return out;
}

// Lenient: the member when it is an integer that fits in 64 bits, else none.
std::optional<std::int64_t> integerOnly(const base::Json& object, std::string_view key);

// Lenient: an integer that fits in 64 bits, else none.
std::optional<std::int64_t> asInt64(const base::Json& value);

// A real number truncated towards zero, clamped to the 64-bit range.
std::int64_t truncateToInt64(double value);

// A JSON value as text: a text unchanged, anything else in its compact JSON form
// (42, true, 5.0).
std::string textOf(const base::Json& value);

// Writers: none becomes null.
template <class T>
base::Json nullable(const std::optional<T>& value) {
    return value ? base::Json(*value) : base::Json(nullptr);
}
base::Json nullable(const std::optional<JsonNumber>& value);

template <class T>
base::Json listToJson(const std::vector<T>& items) {
    base::Json out = base::Json::array();
    for (const T& item : items) out.push_back(item.toJson());
    return out;
}

}  // namespace model_json
