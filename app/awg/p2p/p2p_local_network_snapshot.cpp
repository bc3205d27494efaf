/*
 * Converts the snapshot to JSON and back for the trip between the worker and the main side. The
 * key names in toJson and fromJson must agree, or a required field fails on arrival and an
 * optional one silently turns absent.
 */
#include "app/awg/p2p/p2p_local_network_snapshot.h"

#include <stdexcept>

namespace lumvale {
namespace {

base::Json optionalText(const std::optional<std::string>& value) { return value ? base::Json(*value) : base::Json(); }

std::string text(const base::Json& json, const char* key) {
    const base::Json* m = base::json::member(json, key);
    if (m == nullptr || !m->is_string()) throw std::invalid_argument(std::string("snapshot field ") + key);
    return m->get<std::string>();
}

// A missing key and a null both mean absent, but a value of another type still throws, so a
// malformed message is not mistaken for an absent address.
std::optional<std::string> optionalTextOf(const base::Json& json, const char* key) {
    const base::Json* m = base::json::member(json, key);
    if (m == nullptr || m->is_null()) return std::nullopt;
    if (!m->is_string()) throw std::invalid_argument(std::string("snapshot field ") + key);
    return m->get<std::string>();
}

}  // namespace

base::Json P2PLocalNetworkSnapshot::toJson() const {
    return base::Json{{"publicIP", publicIP},           {"publicPort", publicPort},
                      {"wanIP", optionalText(wanIP)},   {"wireGuardPort", wireGuardPort},
                      {"wireGuardPublicKey", wireGuardPublicKey}, {"ipv6", optionalText(ipv6)}};
}

P2PLocalNetworkSnapshot P2PLocalNetworkSnapshot::fromJson(const base::Json& json) {
    // Filled by position, in the order the struct declares its fields.
    return {text(json, "publicIP"),      text(json, "publicPort"),         optionalTextOf(json, "wanIP"),
            text(json, "wireGuardPort"), text(json, "wireGuardPublicKey"), optionalTextOf(json, "ipv6")};
}

}  // namespace lumvale
