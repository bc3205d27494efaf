/*
 * Turns JSON members into C++ values for the models' member tables. The strict readers look
 * members up through present(), which makes missing and null alike, and report a wrong kind
 * through throwTypeError. asInt64 is the common integer test behind both the strict and the
 * lenient integer readers.
 */
#include "app/network/_models/model_json.h"

#include <cmath>
#include <limits>

namespace lumvale {

namespace model_json {

const base::Json* present(const base::Json& object, std::string_view key) {
    const base::Json* m = base::json::member(object, key);
    return (m == nullptr || m->is_null()) ? nullptr : m;
}

void throwTypeError(std::string_view key, std::string_view expected) {
    throw JsonTypeError("type error: \"" + std::string(key) + "\" must be " + std::string(expected));
}

const base::Json& requireObject(const base::Json& value, std::string_view what) {
    if (!value.is_object()) throwTypeError(what, "an object");
    return value;
}

std::optional<std::string> text(const base::Json& object, std::string_view key) {
    const base::Json* m = present(object, key);
    if (m == nullptr) return std::nullopt;
    if (!m->is_string()) throwTypeError(key, "a text");
    return m->get<std::string>();
}

std::optional<bool> flag(const base::Json& object, std::string_view key) {
    const base::Json* m = present(object, key);
    if (m == nullptr) return std::nullopt;
    if (!m->is_boolean()) throwTypeError(key, "a bool");
    return m->get<bool>();
}

std::optional<std::int64_t> integer(const base::Json& object, std::string_view key) {
    const base::Json* m = present(object, key);
    if (m == nullptr) return std::nullopt;
    auto value = asInt64(*m);
    // A real such as 5.0 fails here too, as does an integer above the signed 64-bit maximum.
    if (!value) throwTypeError(key, "a 64-bit integer");
    return value;
}

std::optional<JsonNumber> number(const base::Json& object, std::string_view key) {
    const base::Json* m = present(object, key);
    if (m == nullptr) return std::nullopt;
    // Integers are tried first so that 5 stays an integer and 5.0 a double. An unsigned value of
    // 2^63 or more does not fit and continues below as a double.
    if (auto value = asInt64(*m)) return JsonNumber(*value);
    if (!m->is_number()) throwTypeError(key, "a number");
    return JsonNumber(m->get<double>());
}

const base::Json* object(const base::Json& object, std::string_view key) {
    const base::Json* m = present(object, key);
    if (m != nullptr && !m->is_object()) throwTypeError(key, "an object");
    return m;
}

const base::Json* list(const base::Json& object, std::string_view key) {
    const base::Json* m = present(object, key);
    if (m != nullptr && !m->is_array()) throwTypeError(key, "a list");
    return m;
}

std::optional<std::string> textOrEmpty(const base::Json& object, std::string_view key) {
    // The result holds a value whenever it returns; it stays optional to fit tables whose field is
    // an optional text.
    return text(object, key).value_or("");
}

bool flagOrFalse(const base::Json& object, std::string_view key) { return flag(object, key).value_or(false); }

std::optional<std::int64_t> integerOnly(const base::Json& object, std::string_view key) {
    const base::Json* m = base::json::member(object, key);
    return m == nullptr ? std::nullopt : asInt64(*m);
}

std::optional<std::int64_t> asInt64(const base::Json& value) {
    // Must come before the integer test, which also accepts unsigned values: 2^63 read as signed
    // would come out negative.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

std::int64_t truncateToInt64(double value) {
    // Exactly representable as a double, unlike the largest 64-bit integer. The bounds are tested
    // before the cast because casting an out-of-range double is undefined; -2^63 itself fits and
    // passes.
    constexpr double limit = 9223372036854775808.0;  // 2^63
    if (std::isnan(value)) return 0;
    if (value >= limit) return std::numeric_limits<std::int64_t>::max();
    if (value < -limit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(value));
}

std::string textOf(const base::Json& value) {
    if (value.is_string()) return value.get<std::string>();
    // The replace handler substitutes invalid UTF-8, where the default one would throw.
    return value.dump(-1, ' ', false, base::Json::error_handler_t::replace);
}

}  // namespace model_json

}  // namespace lumvale
