#pragma once
// The values that cross a platform channel: null, bool, 32- and 64-bit
// integers, float64, UTF-8 text, typed lists, lists and maps.
//
// Maps are ordered lists of entries: the standard encoding keeps the order of
// a map, and readers on both sides rely on it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::vector<std::pair<EncodableValue, EncodableValue>>;

using EncodableVariant = std::variant<std::monostate,         // null
                                      bool,                   //
                                      int32_t,                //
                                      int64_t,                //
                                      double,                 //
                                      std::string,            // UTF-8
                                      std::vector<uint8_t>,   //
                                      std::vector<int32_t>,   //
                                      std::vector<int64_t>,   //
                                      std::vector<double>,    //
                                      EncodableList,          //
                                      EncodableMap,           //
                                      std::vector<float>>;

class EncodableValue : public EncodableVariant {
public:
    using EncodableVariant::EncodableVariant;
    using EncodableVariant::operator=;

    EncodableValue() = default;
    // Text literals are strings, never bools.
    EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}  // NOLINT: implicit on purpose

    const EncodableVariant& variant() const { return *this; }

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }

    template <class T>
    bool is() const {
        return std::holds_alternative<T>(*this);
    }
    // The alternative T, or nullptr when the value holds another type.
    template <class T>
    const T* getIf() const {
        return std::get_if<T>(this);
    }

    // An integer of either width; nullopt for every other type.
    std::optional<int64_t> asInt() const;

    // The value of the first entry whose key is the string `key`; nullptr when
    // this is not a map or has no such entry.
    const EncodableValue* find(std::string_view key) const;

    friend bool operator==(const EncodableValue& a, const EncodableValue& b) {
        return a.variant() == b.variant();
    }
};

}  // namespace engine
