#include "app/storage/stores/network_store.h"

#include "app/network/_models/model_json.h"
#include "app/storage/backends/storage_errors.h"
#include "app/storage/lifecycle/storage_keys.h"
#include "app/storage/stores/network_identity.h"
#include "app/storage/stores/stored_text.h"
#include "app/utils/ip_literal.h"
#include "app/utils/logan/crash_reporter.h"
#include "app/utils/logan/logan.h"

#include <algorithm>
#include <exception>

namespace lumvale {

namespace {

constexpr char kTag[] = "NetworkStore";

std::string idForLog(const std::optional<std::string>& id) { return id.value_or("null"); }

bool isIpAddress(const std::string& text) { return ip_literal::isIpv4(text) || ip_literal::isIpv6(text); }

// Valid IPv4 and IPv6 literals only, each once, in their first order.
std::vector<std::string> normalizedIps(const std::vector<std::string>& ips) {
    std::vector<std::string> kept;
    for (const auto& ip : ips) {
        if (isIpAddress(ip) && std::find(kept.begin(), kept.end(), ip) == kept.end()) kept.push_back(ip);
    }
    return kept;
}

using model_json::textOf;

// The JSON array of the networks, or none for an empty list (the file is then removed).
std::optional<std::string> networksText(const std::vector<NetworkConnectInfoM>& networks) {
    if (networks.empty()) return std::nullopt;
    base::Json list = base::Json::array();
    for (const auto& network : networks) list.push_back(network.toJson());
    return list.dump();
}

// The stored text parsed as JSON of the wanted kind; anything else is a
// StoredValueFormatError naming the key (never the value).
base::Json parseStored(const std::string& key, const std::string& text, base::Json::value_t kind) {
    auto json = base::json::parse(text);
    if (!json || json->type() != kind) {
        throw StoredValueFormatError("The stored value of " + key + " is not a JSON " +
                                     base::Json(kind).type_name());
    }
    return std::move(*json);
}

void requireObjectOrNone(const std::optional<base::Json>& cache) {
    if (cache && !cache->is_object()) throw StorageArgumentError("cache", "must be a JSON object");
}

// Waits for every operation, also after one has failed, and answers the first
// failure in their order, or none.
base::Future<std::exception_ptr> settleAll(std::vector<base::Future<void>> operations) {
    std::exception_ptr first;
    for (const auto& operation : operations) {
        try {
            co_await operation;
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    co_return first;
}

base::Future<void> writeAll(std::vector<base::Future<void>> writes) {
    if (const std::exception_ptr failure = co_await settleAll(std::move(writes))) std::rethrow_exception(failure);
}

}  // namespace

NetworkStore::NetworkStore(std::shared_ptr<StringStorageBackend> preferences, std::string environment,
                           std::shared_ptr<StringStorageBackend> encryptedFiles)
    : _preferences(std::move(preferences)),
      _encryptedFiles(std::move(encryptedFiles)),
      _environment(std::move(environment)),
      _activeIdKey(_key("active_id")),
      _activeNameKey(_key("active_name")),
      _deviceRemovedKey(_key("device_removed")),
      _boundDevicesTotalKey(_key("bound_devices_total")),
      _serverIpsKey(_key("server_ips")),
      _localNetworksKey(_key("local_networks")),
      _accessModes{_key("access_modes"), {}},
      _speedTestCaches{_key("speed_caches"), {}},
      _dnsLeakTestCaches{_key("dns_caches"), {}} {}

std::string NetworkStore::_key(const std::string& item) const { return StorageKeys::network(_environment, item); }

std::string NetworkStore::serverIp() const { return _serverIps.empty() ? std::string() : _serverIps.front(); }

base::Future<void> NetworkStore::load() {
    _networkId = network_identity::normalized(co_await _preferences->read(_activeIdKey));
    _networkName = network_identity::normalized(co_await _preferences->read(_activeNameKey));
    Logan::code("loadNetworkId: " + idForLog(_networkId) + " ", true, kTag);

    _currentDeviceRemoved = co_await _preferences->read(_deviceRemovedKey) == "true";
    _boundDevicesTotal = stored_text::integer(co_await _preferences->read(_boundDevicesTotalKey));

    std::vector<std::string> ips;
    if (const auto text = stored_text::nonEmpty(co_await _preferences->read(_serverIpsKey))) {
        for (const auto& element : parseStored(_serverIpsKey, *text, base::Json::value_t::array)) {
            ips.push_back(textOf(element));
        }
    }
    _serverIps = normalizedIps(ips);

    co_await _loadScopedValues(_accessModes, true);
    co_await _loadScopedValues(_speedTestCaches, false);
    co_await _loadScopedValues(_dnsLeakTestCaches, false);

    std::vector<NetworkConnectInfoM> networks;
    if (const auto text = stored_text::nonEmpty(co_await _encryptedFiles->read(_localNetworksKey))) {
        for (const auto& element : parseStored(_localNetworksKey, *text, base::Json::value_t::array)) {
            networks.push_back(NetworkConnectInfoM::fromJson(element));
        }
    }
    _localNetworks = std::move(networks);

    if (_networkId && !_networkName) {
        if (auto name = _nameFromLocalNetworks(*_networkId)) {
            _networkName = std::move(name);
            co_await _preferences->write(_activeNameKey, _networkName);
        }
    }
}

base::Future<void> NetworkStore::_loadScopedValues(ScopedValues& values, bool textValues) {
    const auto text = stored_text::nonEmpty(co_await _preferences->read(values.key));
    base::Json entries = text ? parseStored(values.key, *text, base::Json::value_t::object) : base::Json::object();
    for (auto& [scope, value] : entries.items()) {
        if (textValues) {
            value = textOf(value);
        } else if (!value.is_object()) {
            throw StoredValueFormatError("The stored value of " + values.key + " holds a cache that is not an object");
        }
    }
    values.map.assign(std::move(entries));
}

std::optional<std::string> NetworkStore::_nameFromLocalNetworks(const std::string& networkId) const {
    for (const auto& network : _localNetworks) {
        if (network_identity::normalized(network.networkId) == networkId) {
            return network_identity::normalized(network.networkName);
        }
    }
    return std::nullopt;
}

base::Future<void> NetworkStore::saveActiveNetworkIdentity(std::optional<std::string> networkId,
                                                           std::optional<std::string> networkName) {
    const auto id = network_identity::normalized(networkId);
    auto name = network_identity::normalized(networkName);
    const auto previousId = _networkId;
    if (!id) {
        name.reset();
    } else if (!name) {
        if (id == previousId) name = _networkName;
        if (!name) name = _nameFromLocalNetworks(*id);
    }
    Logan::code("saveNetworkId: " + idForLog(id) + " ", true, kTag);

    std::vector<base::Future<void>> writes;
    writes.push_back(_preferences->write(_activeIdKey, id));
    writes.push_back(_preferences->write(_activeNameKey, name));
    if (const std::exception_ptr failure = co_await settleAll(std::move(writes))) {
        std::vector<base::Future<void>> restore;
        restore.push_back(_preferences->write(_activeIdKey, previousId));
        restore.push_back(_preferences->write(_activeNameKey, _networkName));
        co_await settleAll(std::move(restore));  // best effort: the first failure is the one to report
        std::rethrow_exception(failure);
    }
    _networkId = id;
    _networkName = name;
    if (_currentDeviceRemoved) co_await markCurrentDeviceRemoved(false);
}

base::Future<void> NetworkStore::saveNetworkId(std::optional<std::string> networkId) {
    co_await saveActiveNetworkIdentity(std::move(networkId));
}

base::Future<void> NetworkStore::markCurrentDeviceRemoved(bool removed) {
    _currentDeviceRemoved = removed;
    co_await _preferences->write(_deviceRemovedKey, stored_text::fromBool(removed));
}

base::Future<void> NetworkStore::saveLocalNetworks(std::optional<std::vector<NetworkConnectInfoM>> networks) {
    std::vector<NetworkConnectInfoM> copy = networks.value_or(std::vector<NetworkConnectInfoM>{});
    co_await _encryptedFiles->write(_localNetworksKey, networksText(copy));
    _localNetworks = std::move(copy);
}

base::Future<void> NetworkStore::clearMembership() {
    const auto id = _networkId;
    const auto name = _networkName;
    const auto networks = networksText(_localNetworks);

    std::vector<base::Future<void>> removals;
    removals.push_back(_preferences->write(_activeIdKey, std::nullopt));
    removals.push_back(_preferences->write(_activeNameKey, std::nullopt));
    removals.push_back(_encryptedFiles->write(_localNetworksKey, std::nullopt));
    if (const std::exception_ptr failure = co_await settleAll(std::move(removals))) {
        std::vector<base::Future<void>> restore;
        restore.push_back(_preferences->write(_activeIdKey, id));
        restore.push_back(_preferences->write(_activeNameKey, name));
        restore.push_back(_encryptedFiles->write(_localNetworksKey, networks));
        co_await settleAll(std::move(restore));  // best effort: the first failure is the one to report
        std::rethrow_exception(failure);
    }
    _networkId.reset();
    _networkName.reset();
    _localNetworks.clear();
}

base::Future<void> NetworkStore::saveServerIps(std::vector<std::string> ips) {
    _serverIps = normalizedIps(ips);
    std::optional<std::string> text;
    if (!_serverIps.empty()) text = base::Json(_serverIps).dump();
    co_await _preferences->write(_serverIpsKey, std::move(text));
}

base::Future<void> NetworkStore::saveServerIp(std::optional<std::string> ip) {
    if (!ip || !isIpAddress(*ip)) co_return;
    std::vector<std::string> ips{*ip};
    for (const auto& known : _serverIps) {
        if (known != *ip) ips.push_back(known);
    }
    co_await saveServerIps(std::move(ips));
}

base::Future<void> NetworkStore::saveBoundDevicesTotal(std::optional<std::int64_t> total) {
    _boundDevicesTotal = total;
    co_await _preferences->write(_boundDevicesTotalKey, stored_text::fromInteger(total));
}

std::optional<std::string> NetworkStore::accessModeFor(const std::optional<std::string>& networkId) const {
    const auto mode = _accessModes.map.get(NetworkScopeMap::scopeOf(networkId));
    if (!mode) return std::nullopt;
    return textOf(*mode);
}

base::Future<void> NetworkStore::saveAccessMode(std::optional<std::string> mode,
                                                std::optional<std::string> networkId) {
    std::optional<base::Json> entry;
    if (mode && !mode->empty()) entry = *mode;
    _accessModes.map.set(NetworkScopeMap::scopeOf(networkId), std::move(entry));
    co_await _writeScopedValues(_accessModes);
}

std::optional<base::Json> NetworkStore::speedTestCacheFor(const std::optional<std::string>& networkId) const {
    return _speedTestCaches.map.get(NetworkScopeMap::scopeOf(networkId));
}

std::optional<base::Json> NetworkStore::dnsLeakTestCacheFor(const std::optional<std::string>& networkId) const {
    return _dnsLeakTestCaches.map.get(NetworkScopeMap::scopeOf(networkId));
}

base::Future<void> NetworkStore::saveSpeedTestCache(std::optional<base::Json> cache,
                                                    std::optional<std::string> networkId) {
    co_await _saveCache(_speedTestCaches, std::move(cache), std::move(networkId));
}

base::Future<void> NetworkStore::saveDnsLeakTestCache(std::optional<base::Json> cache,
                                                      std::optional<std::string> networkId) {
    co_await _saveCache(_dnsLeakTestCaches, std::move(cache), std::move(networkId));
}

base::Future<void> NetworkStore::_saveCache(ScopedValues& values, std::optional<base::Json> cache,
                                            std::optional<std::string> networkId) {
    requireObjectOrNone(cache);
    values.map.set(NetworkScopeMap::scopeOf(networkId), std::move(cache));
    co_await _writeScopedValues(values);
}

base::Future<void> NetworkStore::clearSpeedTestCacheForConnectionChange(std::optional<std::string> networkId) {
    co_await _clearForConnectionChange(_speedTestCaches, std::move(networkId));
}

base::Future<void> NetworkStore::clearDnsLeakTestCacheForConnectionChange(std::optional<std::string> networkId) {
    co_await _clearForConnectionChange(_dnsLeakTestCaches, std::move(networkId));
}

base::Future<void> NetworkStore::_clearForConnectionChange(ScopedValues& values,
                                                           std::optional<std::string> networkId) {
    const std::string scope = NetworkScopeMap::scopeOf(networkId);
    values.map.removeScope(scope);
    if (scope != NetworkScopeMap::kGlobalScope) values.map.removeScope(NetworkScopeMap::kGlobalScope);
    co_await _writeScopedValues(values);
}

base::Future<void> NetworkStore::clearNetworkScopedData(std::optional<std::string> networkId) {
    const std::string scope = NetworkScopeMap::scopeOf(networkId);
    if (scope == NetworkScopeMap::kGlobalScope) co_return;
    std::vector<base::Future<void>> writes;
    for (ScopedValues* values : {&_accessModes, &_speedTestCaches, &_dnsLeakTestCaches}) {
        values->map.removeScope(scope);
        writes.push_back(_writeScopedValues(*values));
    }
    co_await writeAll(std::move(writes));
}

base::Future<void> NetworkStore::_writeScopedValues(const ScopedValues& values) {
    co_await _preferences->write(values.key, values.map.storedText());
}

std::optional<std::string> NetworkStore::_deviceDetailKey(const std::optional<std::string>& networkId,
                                                          const std::string& deviceId) const {
    const auto network = network_identity::normalized(networkId);
    const std::string device = network_identity::deviceKeyPart(deviceId);
    if (!network || device.empty()) return std::nullopt;
    return _key("device_detail." + *network + "." + device);
}

std::optional<std::string> NetworkStore::_boundDeviceListKey(const std::optional<std::string>& networkId) const {
    const auto network = network_identity::normalized(networkId);
    if (!network) return std::nullopt;
    return _key("bound_device_list." + *network);
}

base::Future<void> NetworkStore::saveDeviceDetailCache(std::optional<std::string> networkId, std::string deviceId,
                                                       std::optional<base::Json> cache) {
    co_await _saveDeviceCache(_deviceDetailKey(networkId, deviceId), std::move(cache));
}

base::Future<void> NetworkStore::saveBoundDeviceListCache(std::optional<std::string> networkId,
                                                          std::optional<base::Json> cache) {
    co_await _saveDeviceCache(_boundDeviceListKey(networkId), std::move(cache));
}

base::Future<std::optional<base::Json>> NetworkStore::readDeviceDetailCache(std::optional<std::string> networkId,
                                                                            std::string deviceId) {
    co_return co_await _readDeviceCache(_deviceDetailKey(networkId, deviceId), "device detail");
}

base::Future<std::optional<base::Json>> NetworkStore::readBoundDeviceListCache(std::optional<std::string> networkId) {
    co_return co_await _readDeviceCache(_boundDeviceListKey(networkId), "bound device list");
}

base::Future<void> NetworkStore::_saveDeviceCache(std::optional<std::string> key, std::optional<base::Json> cache) {
    requireObjectOrNone(cache);
    if (!key) co_return;
    std::optional<std::string> text;
    if (cache) text = cache->dump();
    co_await _encryptedFiles->write(*key, std::move(text));
}

base::Future<std::optional<base::Json>> NetworkStore::_readDeviceCache(std::optional<std::string> key,
                                                                       std::string what) {
    if (!key) co_return std::nullopt;
    const auto text = stored_text::nonEmpty(co_await _encryptedFiles->read(*key));
    if (!text) co_return std::nullopt;
    std::string error;
    try {
        base::Json cache = base::Json::parse(*text);
        if (cache.is_object()) co_return cache;
        error = std::string("expected a JSON object, found ") + cache.type_name();
    } catch (const base::Json::parse_error& e) {
        // Only the position: the parser's own message quotes the cache's text.
        error = "not valid JSON (at byte " + std::to_string(e.byte) + ")";
    }
    Logan::error("NetworkStore: invalid " + what + " cache: " + error + "\n" +
                     CrashReporter::currentStack().value_or("stack unavailable"),
                 kTag, true);
    co_await _encryptedFiles->write(*key, std::nullopt);
    co_return std::nullopt;
}

}  // namespace lumvale
