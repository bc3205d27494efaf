#pragma once
// The project's JSON type and the small helpers every reader needs.
//
// nlohmann::ordered_json keeps member order (wire and log texts depend on it)
// and keeps integers and reals apart (5 vs 5.0), which Qt's JSON classes do not.
#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace base {

using Json = nlohmann::ordered_json;

// A member as a reader sees it: missing from the object, present as null, or
// present with a value. Several formats give the three states different meanings.
template <class T>
class Field {
public:
    enum class State { absent, null, value };

    Field() = default;
    static Field absent() { return Field(); }
    static Field null() { Field f; f._state = State::null; return f; }
    Field(T v) : _state(State::value), _value(std::move(v)) {}  // NOLINT: implicit on purpose

    State state() const { return _state; }
    bool isAbsent() const { return _state == State::absent; }
    bool isNull() const { return _state == State::null; }
    bool hasValue() const { return _state == State::value; }

    const T& value() const {
        if (_state != State::value) throw std::logic_error("Field has no value");
        return *_value;
    }
    T valueOr(T fallback) const { return hasValue() ? *_value : std::move(fallback); }
    const std::optional<T>& optional() const { return _value; }

    friend bool operator==(const Field& a, const Field& b) {
        return a._state == b._state && a._value == b._value;
    }

private:
    State _state = State::absent;
    std::optional<T> _value;
};

namespace json {

// Integer and real stay apart: `isInteger` is true for 5 and false for 5.0.
inline bool isInteger(const Json& v) { return v.is_number_integer(); }
inline bool isReal(const Json& v) { return v.is_number_float(); }

// The three states of `object[key]`, without inserting the key. A non-object
// reads as absent.
enum class Presence { absent, null, value };
inline Presence presence(const Json& object, std::string_view key) {
    if (!object.is_object()) return Presence::absent;
    auto it = object.find(key);
    if (it == object.end()) return Presence::absent;
    return it->is_null() ? Presence::null : Presence::value;
}

// Pointer to the member, or nullptr when absent (a null member is returned).
inline const Json* member(const Json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Typed optional readers: nullopt when absent, null or of another type.
inline std::optional<std::string> string(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    if (m == nullptr || !m->is_string()) return std::nullopt;
    return m->get<std::string>();
}
inline std::optional<long long> integer(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    if (m == nullptr || !m->is_number_integer()) return std::nullopt;
    return m->get<long long>();
}
inline std::optional<double> number(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    if (m == nullptr || !m->is_number()) return std::nullopt;
    return m->get<double>();
}
inline std::optional<bool> boolean(const Json& object, std::string_view key) {
    const Json* m = member(object, key);
    if (m == nullptr || !m->is_boolean()) return std::nullopt;
    return m->get<bool>();
}

// Read a member as a Field<T> with a converter `T conv(const Json&)` that
// throws on a wrong type.
template <class T, class Conv>
Field<T> field(const Json& object, std::string_view key, Conv conv) {
    switch (presence(object, key)) {
        case Presence::absent: return Field<T>::absent();
        case Presence::null: return Field<T>::null();
        case Presence::value: break;
    }
    return Field<T>(conv(*member(object, key)));
}

// Parse text without throwing: nullopt for malformed input.
inline std::optional<Json> parse(std::string_view text) {
    Json j = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) return std::nullopt;
    return j;
}

}  // namespace json
}  // namespace base
