/*
 * Reads and writes an access-code result through one table that pairs each JSON key with its field
 * and a lenient reader. On reading, each entry's reader decides between a converted value and an
 * absent one. Writing walks the same table, so the keys are the same in both directions.
 */
#include "app/network/_models/visit_code_info.h"

#include "app/network/_models/model_json.h"
#include "app/utils/text_util.h"

#include <tuple>

namespace lumvale {

namespace {

using base::Json;
using model_json::member;

// A bool as it is; a number as "not 0"; the texts true/1 and false/0 (any case,
// blanks around); anything else absent.
std::optional<bool> lenientFlag(const Json& json, std::string_view key) {
    const Json* m = base::json::member(json, key);
    if (m == nullptr) return std::nullopt;
    if (m->is_boolean()) return m->get<bool>();
    // Fractions count too: 0.5 gives true, 0 and 0.0 give false.
    if (m->is_number()) return m->get<double>() != 0.0;
    if (!m->is_string()) return std::nullopt;
    // Texts are matched as words, not as numbers: " TRUE " gives true, but "2" gives absent
    // although the number 2 gives true.
    const std::string word = text_util::asciiLower(text_util::trimmed(m->get_ref<const std::string&>()));
    if (word == "true" || word == "1") return true;
    if (word == "false" || word == "0") return false;
    return std::nullopt;
}

std::optional<std::int64_t> lenientInteger(const Json& json, std::string_view key) {
    const Json* m = base::json::member(json, key);
    if (m == nullptr) return std::nullopt;
    // Tried before the double so that a large integer keeps all its digits. An integer refused
    // here is neither a float nor a text, so it ends as absent.
    if (auto integer = model_json::asInt64(*m)) return integer;
    if (m->is_number_float()) return model_json::truncateToInt64(m->get<double>());
    if (m->is_string()) return text_util::parseDecimalInt64(text_util::trimmed(m->get_ref<const std::string&>()));
    return std::nullopt;
}

// A text of blanks alone comes out empty, not absent.
std::optional<std::string> trimmedText(const Json& json, std::string_view key) {
    const Json* m = model_json::present(json, key);
    if (m == nullptr) return std::nullopt;
    return text_util::trimmed(model_json::textOf(*m));
}

// A new field needs an entry here, or it is neither read nor written.
constexpr auto kVisitCodeInfoMembers = std::tuple{
    member("verifyResult", &VisitCodeInfo::verifyResult, &lenientFlag),
    member("planExpired", &VisitCodeInfo::planExpired, &lenientFlag),
    member("lockTime", &VisitCodeInfo::lockTime, &lenientInteger),
    member("deviceLimitExceeded", &VisitCodeInfo::deviceLimitExceeded, &lenientFlag),
    member("networkId", &VisitCodeInfo::networkId, &trimmedText),
};

}  // namespace

VisitCodeInfo VisitCodeInfo::fromJson(const Json& json) {
    VisitCodeInfo out;
    if (json.is_object()) model_json::readMembers(json, out, kVisitCodeInfoMembers);
    return out;
}

Json VisitCodeInfo::toJson() const { return model_json::writeMembers(*this, kVisitCodeInfoMembers); }

}  // namespace lumvale
