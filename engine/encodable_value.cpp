/*
 * Lookups that answer a mismatched type with an empty result instead of throwing.
 */
#include "engine/encodable_value.h"

namespace engine {

std::optional<int64_t> EncodableValue::asInt() const {
    if (const auto* v = getIf<int32_t>()) return *v;
    if (const auto* v = getIf<int64_t>()) return *v;
    return std::nullopt;
}

const EncodableValue* EncodableValue::find(std::string_view key) const {
    const auto* map = getIf<EncodableMap>();
    if (map == nullptr) return nullptr;
    for (const auto& [k, v] : *map) {
        const auto* text = k.getIf<std::string>();
        // The pointer leads into this map's own storage, so growing or destroying the map
        // invalidates it.
        if (text != nullptr && *text == key) return &v;
    }
    return nullptr;
}

}  // namespace engine
