/*
 * Turns one raw legacy value at a time into the type a store saves, without touching storage
 * itself. The scalar converters work on the value's text form, while the record converters first
 * pass it through `decoded` and then test for an object.
 */
#include "app/storage/lifecycle/legacy_conversion.h"

#include "app/network/_models/model_json.h"
#include "app/storage/backends/storage_errors.h"
#include "app/storage/stores/store_codec.h"
#include "app/utils/text_util.h"

namespace lumvale {

namespace legacy_conversion {
namespace {

// A text holds a JSON record and is parsed; any other value is the record itself.
base::Json decoded(const base::Json& raw) {
    // Valid JSON need not be a record: the text "5" comes back as the number 5, so callers still
    // test for an object.
    if (!raw.is_string()) return raw;
    auto json = base::json::parse(raw.get<std::string>());
    if (!json) throw StoredValueFormatError("A legacy record is not valid JSON");
    return std::move(*json);
}

}  // namespace

std::optional<std::string> text(const base::Json& raw) {
    if (raw.is_null()) return std::nullopt;
    return model_json::textOf(raw);
}

std::optional<std::int64_t> integer(const base::Json& raw) {
    if (raw.is_number_integer()) return model_json::asInt64(raw);
    // The text "12" gives 12, while a bool has the text form "true" and gives none.
    return text_util::parseDecimalInt64(model_json::textOf(raw));
}

// The integer 1 has the text form "1" and so counts as false.
bool flag(const base::Json& raw) { return raw.is_boolean() ? raw.get<bool>() : model_json::textOf(raw) == "true"; }

std::vector<std::string> textList(const base::Json& raw) {
    std::vector<std::string> texts;
    if (!raw.is_array()) return texts;
    for (const auto& element : raw) texts.push_back(model_json::textOf(element));
    return texts;
}

std::vector<NetworkConnectInfoM> networkList(const base::Json& raw, const DamagedElement& damaged) {
    std::vector<NetworkConnectInfoM> networks;
    if (!raw.is_array()) return networks;
    for (std::size_t index = 0; index < raw.size(); ++index) {
        // Outside the catch: a text that is no JSON fails the whole list.
        const base::Json network = decoded(raw[index]);
        if (!network.is_object()) continue;
        try {
            // The index told to `damaged` is the position in the stored list, not in the result:
            // with three records of which the second is damaged, it is told 1 and two networks are
            // returned.
            networks.push_back(store_codec::record<NetworkConnectInfoM>("A legacy network", network));
        } catch (const StoredValueFormatError& error) {
            damaged(index, error.what());
        }
    }
    return networks;
}

std::optional<User> user(const base::Json& raw) {
    const base::Json record = decoded(raw);
    // Null passes through `decoded` unchanged and ends here as none, not as an error.
    if (!record.is_object()) return std::nullopt;
    return store_codec::record<User>("A legacy user record", record);
}

std::optional<base::Json> object(const base::Json& raw) {
    base::Json record = decoded(raw);
    if (!record.is_object()) return std::nullopt;
    return record;
}

}  // namespace legacy_conversion

}  // namespace lumvale
