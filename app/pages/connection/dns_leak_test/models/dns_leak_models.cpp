/*
 * Turns the test service's JSON replies into plain structs, writes address records back to JSON,
 * and derives the verdict from the counts of a marker pass. Missing or null fields fall back to
 * defaults, while a reply that is not an object, or resolvers of another kind than a list, raises
 * a type error. Verdict names are looked up in both directions through one table.
 */
#include "app/pages/connection/dns_leak_test/models/dns_leak_models.h"

#include "app/network/_models/model_json.h"
#include "app/utils/text_util.h"

#include <array>
#include <charconv>
#include <utility>

namespace lumvale {

namespace {

// A member as text: "" when missing or null, any other value in its text form.
std::string textOrEmpty(const base::Json& json, std::string_view key) {
    const base::Json* value = model_json::present(json, key);
    return value ? model_json::textOf(*value) : std::string();
}

// Unlike textOrEmpty, keeps an absent or null member apart from an empty text, so toJson can write
// it as null again.
std::optional<std::string> optionalText(const base::Json& json, std::string_view key) {
    const base::Json* value = model_json::present(json, key);
    if (!value) return std::nullopt;
    return model_json::textOf(*value);
}

// Reading back a verdict accepts exactly these spellings, so changing one makes names written
// earlier unknown. A new verdict needs a row here and a larger array size.
constexpr std::array<std::pair<DnsLeakVerdict, std::string_view>, 4> kVerdictNames{{
    {DnsLeakVerdict::unknown, "unknown"},
    {DnsLeakVerdict::safe, "safe"},
    {DnsLeakVerdict::leaked, "leaked"},
    {DnsLeakVerdict::inconclusive, "inconclusive"},
}};

}  // namespace

DnsLeakTokenResponse DnsLeakTokenResponse::fromJson(const base::Json& json) {
    model_json::requireObject(json, "DNS leak token response");
    DnsLeakTokenResponse response;
    response.token = textOrEmpty(json, "token");
    response.zone = textOrEmpty(json, "zone");
    if (const base::Json* probes = model_json::present(json, "probes")) {
        // A text "12" gives 12, while 5.0 or "many" gives the default of 10. The range is not
        // checked here.
        response.probes = dnsLeakIntegerOf(*probes).value_or(kDefaultProbes);
    }
    return response;
}

DnsLeakIpInfo DnsLeakIpInfo::fromJson(const base::Json& json) {
    model_json::requireObject(json, "DNS leak address record");
    return DnsLeakIpInfo{textOrEmpty(json, "ip"), optionalText(json, "asn"), optionalText(json, "org"),
                         optionalText(json, "country"), optionalText(json, "hostname")};
}

base::Json DnsLeakIpInfo::toJson() const {
    const auto textOrNull = [](const std::optional<std::string>& text) {
        return text ? base::Json(*text) : base::Json(nullptr);
    };
    base::Json json = base::Json::object();
    json["ip"] = ip;
    json["asn"] = textOrNull(asn);
    json["org"] = textOrNull(org);
    json["country"] = textOrNull(country);
    json["hostname"] = textOrNull(hostname);
    return json;
}

DnsLeakResultResponse DnsLeakResultResponse::fromJson(const base::Json& json) {
    model_json::requireObject(json, "DNS leak result response");
    DnsLeakResultResponse response;
    const auto found = json.find("found");
    // Only a JSON true counts; the text "true" or the number 1 reads as not found.
    response.found = found != json.end() && found->is_boolean() && found->get<bool>();
    if (const base::Json* exitIp = model_json::present(json, "yourExitIp"); exitIp && exitIp->is_object()) {
        DnsLeakIpInfo::fromJson(*exitIp);  // read as the service writes it, not used
    }
    const base::Json* resolvers = model_json::present(json, "resolvers");
    // Null is treated like a missing list and leaves the resolvers empty.
    if (resolvers && !resolvers->is_array()) model_json::throwTypeError("resolvers", "list");
    if (resolvers) {
        for (const base::Json& entry : *resolvers) {
            if (entry.is_object()) response.resolvers.push_back(DnsLeakIpInfo::fromJson(entry));
        }
    }
    return response;
}

std::string_view dnsLeakVerdictName(DnsLeakVerdict verdict) {
    for (const auto& [value, name] : kVerdictNames) {
        if (value == verdict) return name;
    }
    return "unknown";
}

std::optional<DnsLeakVerdict> dnsLeakVerdictNamed(const base::Json& value) {
    const std::string text = model_json::textOf(value);
    for (const auto& [verdict, name] : kVerdictNames) {
        if (name == text) return verdict;
    }
    return std::nullopt;
}

std::optional<std::int64_t> dnsLeakIntegerOf(const base::Json& value) {
    if (value.is_number_integer()) return model_json::asInt64(value);
    if (!value.is_string()) return std::nullopt;
    const std::string text = text_util::trimmed(value.get<std::string>());
    const char* begin = text.data();
    // from_chars does not accept a leading plus, so it is skipped by hand.
    if (!text.empty() && text.front() == '+') ++begin;
    std::int64_t parsed = 0;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), parsed);
    // The whole text must be used up: " +12 " gives 12, but "12a" and "5.0" stop early and give
    // none. An empty text, a lone "+" and a number beyond 64 bits give none as well.
    if (error != std::errc() || end != text.data() + text.size() || begin == text.data() + text.size()) {
        return std::nullopt;
    }
    return parsed;
}

DnsLeakVerdict DnsLeakProbeResult::verdict() const {
    // Failures are judged before mismatches: of 10 probes, 9 matched and 1 failed is inconclusive,
    // not a leak, while 9 matched and 1 mismatched is a leak. Zero probes must be caught here,
    // because 0 matched of 0 would otherwise pass as safe.
    if (probes < 1 || failed > 0) return DnsLeakVerdict::inconclusive;
    if (matched != probes || mismatched > 0) return DnsLeakVerdict::leaked;
    return DnsLeakVerdict::safe;
}

}  // namespace lumvale
