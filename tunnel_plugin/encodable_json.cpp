/*
 * Converts values between JSON and the channel's value type in both directions, walking lists and
 * maps by recursion. Integers read from JSON pass through one narrowing step, so their width
 * depends on the number and not on the JSON integer kind. The two map readers at the end look up a
 * key and then test the type actually stored: one accepts nothing but a bool, the other turns
 * scalars into text. No state is kept between calls.
 */
#include "tunnel_plugin/encodable_json.h"

#include <limits>
#include <type_traits>
#include <variant>

namespace lumvale {

// The width follows the value alone: 2147483647 gives an int32, 2147483648 an int64. A reader must
// therefore not expect one fixed width.
engine::EncodableValue encodableInt(std::int64_t value) {
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max()) {
        return engine::EncodableValue(static_cast<std::int32_t>(value));
    }
    return engine::EncodableValue(value);
}

engine::EncodableValue encodableFromJson(const base::Json& json) {
    switch (json.type()) {
        case base::Json::value_t::boolean: return engine::EncodableValue(json.get<bool>());
        case base::Json::value_t::number_integer: return encodableInt(json.get<std::int64_t>());
        case base::Json::value_t::number_unsigned: {
            const auto value = json.get<std::uint64_t>();
            // Past 9223372036854775807 the cast would turn the number negative, so it becomes a
            // double, which can round: 18446744073709551615 comes out as 18446744073709551616.
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return encodableInt(static_cast<std::int64_t>(value));
            }
            return engine::EncodableValue(static_cast<double>(value));
        }
        case base::Json::value_t::number_float: return engine::EncodableValue(json.get<double>());
        case base::Json::value_t::string: return engine::EncodableValue(json.get<std::string>());
        case base::Json::value_t::array: {
            engine::EncodableList list;
            for (const auto& item : json) list.push_back(encodableFromJson(item));
            return engine::EncodableValue(std::move(list));
        }
        case base::Json::value_t::object: {
            engine::EncodableMap map;
            for (const auto& [key, item] : json.items()) {
                map.emplace_back(engine::EncodableValue(key), encodableFromJson(item));
            }
            return engine::EncodableValue(std::move(map));
        }
        // JSON null ends here, as do kinds without a case of their own, such as binary.
        default: return engine::EncodableValue();
    }
}

base::Json jsonFromEncodable(const engine::EncodableValue& value) {
    return std::visit(
        [](const auto& item) -> base::Json {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, engine::EncodableList>) {
                base::Json array = base::Json::array();
                for (const auto& element : item) array.push_back(jsonFromEncodable(element));
                return array;
            } else if constexpr (std::is_same_v<T, engine::EncodableMap>) {
                base::Json object = base::Json::object();
                for (const auto& [key, element] : item) {
                    const auto* text = key.template getIf<std::string>();
                    // A key 5 that is a number becomes the member "5". If a text key "5" is also
                    // present, both name the same member and the later entry replaces the earlier
                    // one.
                    object[text != nullptr ? *text : jsonFromEncodable(key).dump()] = jsonFromEncodable(element);
                }
                return object;
            } else {
                return base::Json(item);
            }
        },
        value.variant());
}

bool isExactlyTrue(const engine::EncodableValue& map, std::string_view key) {
    const engine::EncodableValue* value = map.find(key);
    return value != nullptr && value->is<bool>() && *value->getIf<bool>();
}

std::optional<std::string> textOf(const engine::EncodableValue& map, std::string_view key) {
    const engine::EncodableValue* value = map.find(key);
    if (value == nullptr) return std::nullopt;
    if (const auto* text = value->getIf<std::string>()) return *text;
    if (const auto* flag = value->getIf<bool>()) return *flag ? "true" : "false";
    if (const auto number = value->asInt()) return std::to_string(*number);
    // The JSON writer gives the short form, 1.5 as "1.5", where std::to_string would give
    // "1.500000".
    if (const auto* real = value->getIf<double>()) return base::Json(*real).dump();
    return std::nullopt;
}

}  // namespace lumvale
