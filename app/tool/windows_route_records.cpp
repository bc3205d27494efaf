/*
 * Rebuilds the route script's JSON as a short array of allow-listed fields. The text is parsed, a
 * lone value is wrapped into an array, and each object is copied field by field into a fresh
 * record, so a field that is not named here disappears. Role and status pass only as short tokens,
 * numbers and the flag pass only with the right JSON type, and the other listed strings leave as
 * hashes.
 */
#include "app/tool/windows_route_records.h"

#include "app/utils/logan/p2p_diagnostic_hash.h"
#include "base/json.h"

#include <algorithm>

namespace lumvale {
namespace {

constexpr std::size_t kMaxRouteRecords = 40;
constexpr std::size_t kMaxTokenLength = 32;

base::Json sanitizeRecord(const base::Json& record) {
    base::Json clean = base::Json::object();
    for (const char* key : {"role", "status"}) {
        const auto it = record.find(key);
        if (it != record.end() && it->is_string() && isRouteToken(it->get_ref<const std::string&>(), kMaxTokenLength)) {
            clean[key] = *it;
        }
    }
    for (const char* key : {"ifIndex", "routeMetric", "interfaceMetric", "prefixLength"}) {
        const auto it = record.find(key);
        if (it != record.end() && it->is_number()) clean[key] = *it;
    }
    if (const auto it = record.find("tunnelLike"); it != record.end() && it->is_boolean()) clean["tunnelLike"] = *it;
    for (const char* key : {"destination", "source", "nextHop", "prefix", "dns", "alias"}) {
        const auto it = record.find(key);
        if (it != record.end() && it->is_string()) {
            // The key changes with the value: "dns" comes out as "dnsHash", so a reader can tell a
            // hash from plain text.
            clean[std::string(key) + "Hash"] = p2pDiagnosticHash(it->get_ref<const std::string&>());
        }
    }
    return clean;
}

}  // namespace

bool isRouteToken(std::string_view text, std::size_t maxLength) {
    if (text.empty() || text.size() > maxLength) return false;
    // Explicit ranges keep the test independent of the locale and well defined for bytes above
    // 0x7F.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::string sanitizeRouteRecords(std::string_view json) {
    base::Json decoded = base::Json::parse(json);
    if (!decoded.is_array()) {
        base::Json single = base::Json::array();
        single.push_back(std::move(decoded));
        decoded = std::move(single);
    }
    base::Json clean = base::Json::array();
    // The limit counts input positions, not kept records: a non-object among the first 40 uses up
    // a place.
    for (std::size_t i = 0; i < decoded.size() && i < kMaxRouteRecords; ++i) {
        if (decoded[i].is_object()) clean.push_back(sanitizeRecord(decoded[i]));
    }
    return clean.dump();
}

}  // namespace lumvale
