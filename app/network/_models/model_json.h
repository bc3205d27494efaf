#pragma once
// Readers and writers shared by the control plane's models.
//
// Each model lists its members once, in written order, as a table of Member entries
// (key, field, reader); `readMembers` fills a model from a JSON object and
// `writeMembers` writes it back. Strict readers take a member as the JSON holds it:
// missing or null gives none, the stated kind gives the value, any other kind throws
// JsonTypeError (the whole reading fails). Lenient helpers never throw.
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

namespace lumvale {

// A member of the wrong JSON kind. The message names the key and the expected kind,
// never the value (values may be keys or personal data).
class JsonTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A JSON number kept as it came: integer or real (5 and 5.0 stay apart).
using JsonNumber = std::variant<std::int64_t, double>;

namespace model_json {

[[noreturn]] void throwTypeError(std::string_view key, std::string_view expected);

// The value itself when it is an object; otherwise a JsonTypeError naming `what`.
const base::Json& requireObject(const base::Json& value, std::string_view what);

// The member, or nullptr when it is missing or null.
const base::Json* present(const base::Json& object, std::string_view key);

// Strict readers.
std::optional<std::string> text(const base::Json& object, std::string_view key);
std::optional<bool> flag(const base::Json& object, std::string_view key);
std::optional<std::int64_t> integer(const base::Json& object, std::string_view key);
std::optional<JsonNumber> number(const base::Json& object, std::string_view key);
// The member when it is an object (or list), nullptr when missing or null; another kind throws.
const base::Json* object(const base::Json& object, std::string_view key);
const base::Json* list(const base::Json& object, std::string_view key);

// Strict, with a default: "" for a missing or null text, false for a missing or null flag.
std::optional<std::string> textOrEmpty(const base::Json& object, std::string_view key);
bool flagOrFalse(const base::Json& object, std::string_view key);

// Lenient: the member when it is an integer that fits in 64 bits, else none.
std::optional<std::int64_t> integerOnly(const base::Json& object, std::string_view key);
// Lenient: an integer that fits in 64 bits, else none.
std::optional<std::int64_t> asInt64(const base::Json& value);
// A real number truncated towards zero, clamped to the 64-bit range.
std::int64_t truncateToInt64(double value);
// A JSON value as text: a text unchanged, anything else in its compact JSON form (42, true, 5.0).
std::string textOf(const base::Json& value);

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// The strict reader for a member of type V: texts, bools, integers and numbers as
// above; a model (with fromJson) from an object; a list of models from a list of objects.
template <class V>
std::optional<V> strict(const base::Json& json, std::string_view key) {
    if constexpr (std::is_same_v<V, std::string>) {
        return text(json, key);
    } else if constexpr (std::is_same_v<V, bool>) {
        return flag(json, key);
    } else if constexpr (std::is_same_v<V, std::int64_t>) {
        return integer(json, key);
    } else if constexpr (std::is_same_v<V, JsonNumber>) {
        return number(json, key);
    } else if constexpr (detail::IsVector<V>::value) {
        const base::Json* items = list(json, key);
        if (items == nullptr) return std::nullopt;
        V out;
        out.reserve(items->size());
        for (const base::Json& item : *items) out.push_back(V::value_type::fromJson(requireObject(item, key)));
        return out;
    } else {
        const base::Json* found = object(json, key);
        return found == nullptr ? std::nullopt : std::optional<V>(V::fromJson(*found));
    }
}

// Strict and required: none throws.
template <class V>
V required(const base::Json& json, std::string_view key) {
    std::optional<V> value = strict<V>(json, key);
    if (!value) throwTypeError(key, "present");
    return std::move(*value);
}

// A value as JSON: none as null, models by their toJson, lists element by element.
template <class T>
base::Json toJsonValue(const T& value) {
    if constexpr (detail::IsOptional<T>::value) {
        return value ? toJsonValue(*value) : base::Json(nullptr);
    } else if constexpr (detail::IsVector<T>::value) {
        base::Json out = base::Json::array();
        for (const auto& item : value) out.push_back(toJsonValue(item));
        return out;
    } else if constexpr (std::is_same_v<T, JsonNumber>) {
        return std::visit([](auto v) { return base::Json(v); }, value);
    } else if constexpr (requires { value.toJson(); }) {
        return value.toJson();
    } else {
        return base::Json(value);
    }
}

// One member of a model: its JSON key, its field and how it is read.
template <class Model, class Field>
struct Member {
    using Reader = Field (*)(const base::Json& json, std::string_view key);

    const char* key;
    Field Model::*field;
    Reader read;
    bool omitWhenAbsent = false;

    // Not written at all (rather than as null) when the field is none.
    constexpr Member omittedWhenAbsent() const { return Member{key, field, read, true}; }
};

// A member read strictly by its type.
template <class Model, class V>
constexpr Member<Model, std::optional<V>> member(const char* key, std::optional<V> Model::*field) {
    return {key, field, &strict<V>};
}

// A member read by `read`.
template <class Model, class Field>
constexpr Member<Model, Field> member(const char* key, Field Model::*field,
                                      typename Member<Model, Field>::Reader read) {
    return {key, field, read};
}

template <class Model, class... Fields>
void readMembers(const base::Json& json, Model& out, const std::tuple<Member<Model, Fields>...>& members) {
    std::apply([&](const auto&... m) { ((out.*(m.field) = m.read(json, m.key)), ...); }, members);
}

template <class Model, class... Fields>
base::Json writeMembers(const Model& model, const std::tuple<Member<Model, Fields>...>& members) {
    base::Json out = base::Json::object();
    const auto write = [&](const auto& m) {
        const auto& value = model.*(m.field);
        if constexpr (detail::IsOptional<std::decay_t<decltype(value)>>::value) {
            if (m.omitWhenAbsent && !value) return;
        }
        out[m.key] = toJsonValue(value);
    };
    std::apply([&](const auto&... m) { (write(m), ...); }, members);
    return out;
}

// A model read from an object by its member table.
template <class Model, class... Fields>
Model readObject(const base::Json& json, std::string_view what, const std::tuple<Member<Model, Fields>...>& members) {
    requireObject(json, what);
    Model out{};
    readMembers(json, out, members);
    return out;
}

}  // namespace model_json

}  // namespace lumvale
