/*
 * Reads single members of a JSON record leniently about absence: a missing or null member becomes
 * an empty or null result, or zero.
 */
#include "app/pages/device/device_model_json.h"

#include "app/network/_models/model_json.h"

namespace lumvale::device_json {

std::string textOrEmpty(const base::Json& object, std::string_view key) {
    return model_json::text(object, key).value_or(std::string());
}

std::string textFormOrEmpty(const base::Json& object, std::string_view key) {
    const base::Json* m = model_json::present(object, key);
    return m == nullptr ? std::string() : model_json::textOf(*m);
}

std::optional<std::int64_t> truncatedNumber(const base::Json& object, std::string_view key) {
    const base::Json* m = model_json::present(object, key);
    if (m == nullptr) return std::nullopt;
    // Integers are tried first because a double would round 9007199254740993 to 9007199254740992.
    // Other numbers are truncated below, so 7.9 gives 7 and -7.9 gives -7.
    if (auto integer = model_json::asInt64(*m)) return integer;
    if (!m->is_number()) model_json::throwTypeError(key, "a number");
    return model_json::truncateToInt64(m->get<double>());
}

std::int64_t truncatedNumberOrZero(const base::Json& object, std::string_view key) {
    return truncatedNumber(object, key).value_or(0);
}

const base::Json& memberOrNull(const base::Json& object, std::string_view key) {
    // Static, so the returned reference outlives the call; a found member's reference lasts only
    // as long as the caller's object.
    static const base::Json none;
    const base::Json* found = base::json::member(object, key);
    return found == nullptr ? none : *found;
}

}  // namespace lumvale::device_json
