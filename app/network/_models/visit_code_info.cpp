#include "app/network/_models/visit_code_info.h"

#include "app/network/_models/model_json.h"
#include "app/utils/text_util.h"

namespace {

using base::Json;

// A bool as it is; a number as "not 0"; the texts true/1 and false/0 (any case,
// blanks around); anything else absent.
std::optional<bool> lenientFlag(const Json& json, std::string_view key) {
    const Json* m = base::json::member(json, key);
    if (m == nullptr) return std::nullopt;
    if (m->is_boolean()) return m->get<bool>();
    if (m->is_number()) return m->get<double>() != 0.0;
    if (!m->is_string()) return std::nullopt;
    const std::string word = text_util::asciiLower(text_util::trimmed(m->get_ref<const std::string&>()));
    if (word == "true" || word == "1") return true;
    if (word == "false" || word == "0") return false;
    return std::nullopt;
}

std::optional<std::int64_t> lenientInteger(const Json& json, std::string_view key) {
    const Json* m = base::json::member(json, key);
    if (m == nullptr) return std::nullopt;
    if (auto integer = model_json::asInt64(*m)) return integer;
    if (m->is_number_float()) return model_json::truncateToInt64(m->get<double>());
    if (m->is_string()) return text_util::parseDecimalInt64(text_util::trimmed(m->get_ref<const std::string&>()));
    return std::nullopt;
}

}  // namespace

VisitCodeInfo VisitCodeInfo::fromJson(const Json& json) {
    VisitCodeInfo out;
    if (!json.is_object()) return out;
    out.verifyResult = lenientFlag(json, "verifyResult");
    out.planExpired = lenientFlag(json, "planExpired");
    out.lockTime = lenientInteger(json, "lockTime");
    out.deviceLimitExceeded = lenientFlag(json, "deviceLimitExceeded");
    const Json* id = base::json::member(json, "networkId");
    if (id != nullptr && !id->is_null()) out.networkId = text_util::trimmed(model_json::textOf(*id));
    return out;
}

Json VisitCodeInfo::toJson() const {
    using model_json::nullable;
    return Json{{"verifyResult", nullable(verifyResult)},
                {"planExpired", nullable(planExpired)},
                {"lockTime", nullable(lockTime)},
                {"deviceLimitExceeded", nullable(deviceLimitExceeded)},
                {"networkId", nullable(networkId)}};
}
