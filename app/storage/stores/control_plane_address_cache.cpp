/*
 * Holds an ordered list of addresses in memory and stores it as a JSON array under one preference
 * key. Loading and saving pass through the same filter, so the list in memory has no invalid or
 * repeated entry, whatever was stored or handed in. Saving a single address rebuilds the list and
 * goes through the full save.
 */
#include "app/storage/stores/control_plane_address_cache.h"

#include "app/network/_models/model_json.h"
#include "app/storage/lifecycle/storage_keys.h"
#include "app/storage/stores/store_codec.h"
#include "app/utils/ip_literal.h"

#include <algorithm>

namespace lumvale {

namespace {

bool isIpAddress(const std::string& text) { return ip_literal::isIpv4(text) || ip_literal::isIpv6(text); }

// Valid IPv4 and IPv6 literals only, each once, in their first order.
std::vector<std::string> normalizedIps(const std::vector<std::string>& ips) {
    std::vector<std::string> kept;
    for (const auto& ip : ips) {
        if (isIpAddress(ip) && std::find(kept.begin(), kept.end(), ip) == kept.end()) kept.push_back(ip);
    }
    return kept;
}

}  // namespace

ControlPlaneAddressCache::ControlPlaneAddressCache(std::shared_ptr<StringStorageBackend> preferences,
                                                   const std::string& environment)
    : _preferences(std::move(preferences)), _key(StorageKeys::network(environment, "server_ips")) {}

std::string ControlPlaneAddressCache::serverIp() const {
    // The front entry is the preferred one; an empty list has no front, hence the check.
    return _serverIps.empty() ? std::string() : _serverIps.front();
}

base::Future<void> ControlPlaneAddressCache::load() {
    std::vector<std::string> ips;
    if (const auto text = store_codec::nonEmpty(co_await _preferences->read(_key))) {
        for (const auto& element : store_codec::json(_key, *text, base::Json::value_t::array)) {
            ips.push_back(model_json::textOf(element));
        }
    }
    // Filtering on load as well means one bad element costs only itself, not the rest of the list.
    _serverIps = normalizedIps(ips);
}

base::Future<void> ControlPlaneAddressCache::saveServerIps(std::vector<std::string> ips) {
    _serverIps = normalizedIps(ips);
    std::optional<std::string> text;
    // With nothing left after filtering, the text stays none and no "[]" is stored.
    if (!_serverIps.empty()) text = base::Json(_serverIps).dump();
    co_await _preferences->write(_key, std::move(text));
}

base::Future<void> ControlPlaneAddressCache::saveServerIp(std::optional<std::string> ip) {
    if (!ip || !isIpAddress(*ip)) co_return;
    // The given address leads and the others keep their order: with A, B, C known, saving C gives
    // C, A, B. An address not yet known is simply added in front.
    std::vector<std::string> ips{*ip};
    for (const auto& known : _serverIps) {
        if (known != *ip) ips.push_back(known);
    }
    co_await saveServerIps(std::move(ips));
}

}  // namespace lumvale
