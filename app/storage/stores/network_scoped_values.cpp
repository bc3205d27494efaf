/*
 * Keeps three scope maps in memory, each saved whole as the text of its own preference key. load
 * fills them, the lookups then answer from memory, and a save or clear edits the map first and
 * passes it to _write. The two cache kinds share _saveCache and _clearForConnectionChange, which
 * take the map to work on, while access modes are text and have their own save.
 */
#include "app/storage/stores/network_scoped_values.h"

#include "app/network/_models/model_json.h"
#include "app/storage/backends/storage_errors.h"
#include "app/storage/lifecycle/storage_keys.h"
#include "app/storage/stores/store_codec.h"
#include "base/async/settle_all.h"

#include <exception>
#include <vector>

namespace lumvale {

NetworkScopedValues::NetworkScopedValues(std::shared_ptr<StringStorageBackend> preferences,
                                         const std::string& environment)
    : _preferences(std::move(preferences)),
      _accessModes{StorageKeys::network(environment, "access_modes"), {}},
      _speedTestCaches{StorageKeys::network(environment, "speed_caches"), {}},
      _dnsLeakTestCaches{StorageKeys::network(environment, "dns_caches"), {}} {}

base::Future<void> NetworkScopedValues::load() {
    // The flag tells _load whether values are text or cache objects. The maps load in turn, so a
    // failure in a later one leaves the earlier ones already replaced.
    co_await _load(_accessModes, true);
    co_await _load(_speedTestCaches, false);
    co_await _load(_dnsLeakTestCaches, false);
}

base::Future<void> NetworkScopedValues::_load(ScopedValues& values, bool textValues) {
    const auto text = store_codec::nonEmpty(co_await _preferences->read(values.key));
    // Absent or empty text gives an empty object, so loading again also clears entries that memory
    // still held.
    base::Json entries =
        text ? store_codec::json(values.key, *text, base::Json::value_t::object) : base::Json::object();
    for (auto& [scope, value] : entries.items()) {
        if (textValues) {
            // Rewritten in place through the reference: an access mode is converted to text here,
            // where a cache of the wrong kind fails the load.
            value = model_json::textOf(value);
        } else if (!value.is_object()) {
            // Thrown before the assign below, so one bad cache leaves the whole map in memory as
            // it was.
            throw StoredValueFormatError("The stored value of " + values.key + " holds a cache that is not an object");
        }
    }
    values.map.assign(std::move(entries));
}

std::optional<std::string> NetworkScopedValues::accessModeFor(const std::optional<std::string>& networkId) const {
    const auto mode = _accessModes.map.get(NetworkScopeMap::scopeOf(networkId));
    if (!mode) return std::nullopt;
    return model_json::textOf(*mode);
}

base::Future<void> NetworkScopedValues::saveAccessMode(std::optional<std::string> mode,
                                                       std::optional<std::string> networkId) {
    std::optional<base::Json> entry;
    if (mode && !mode->empty()) entry = *mode;
    // Memory takes the mode before the write, so accessModeFor already gives it while the write is
    // pending, and keeps giving it if the write fails.
    _accessModes.map.set(NetworkScopeMap::scopeOf(networkId), std::move(entry));
    co_await _write(_accessModes);
}

std::optional<base::Json> NetworkScopedValues::speedTestCacheFor(const std::optional<std::string>& networkId) const {
    return _speedTestCaches.map.get(NetworkScopeMap::scopeOf(networkId));
}

std::optional<base::Json> NetworkScopedValues::dnsLeakTestCacheFor(const std::optional<std::string>& networkId) const {
    return _dnsLeakTestCaches.map.get(NetworkScopeMap::scopeOf(networkId));
}

base::Future<void> NetworkScopedValues::saveSpeedTestCache(std::optional<base::Json> cache,
                                                           std::optional<std::string> networkId) {
    co_await _saveCache(_speedTestCaches, std::move(cache), std::move(networkId));
}

base::Future<void> NetworkScopedValues::saveDnsLeakTestCache(std::optional<base::Json> cache,
                                                             std::optional<std::string> networkId) {
    co_await _saveCache(_dnsLeakTestCaches, std::move(cache), std::move(networkId));
}

base::Future<void> NetworkScopedValues::_saveCache(ScopedValues& values, std::optional<base::Json> cache,
                                                   std::optional<std::string> networkId) {
    // Must come before the set: a refused cache then changes neither the map nor the stored text.
    store_codec::requireObjectOrNone(cache);
    values.map.set(NetworkScopeMap::scopeOf(networkId), std::move(cache));
    co_await _write(values);
}

base::Future<void> NetworkScopedValues::clearSpeedTestCacheForConnectionChange(std::optional<std::string> networkId) {
    co_await _clearForConnectionChange(_speedTestCaches, std::move(networkId));
}

base::Future<void> NetworkScopedValues::clearDnsLeakTestCacheForConnectionChange(
    std::optional<std::string> networkId) {
    co_await _clearForConnectionChange(_dnsLeakTestCaches, std::move(networkId));
}

base::Future<void> NetworkScopedValues::_clearForConnectionChange(ScopedValues& values,
                                                                  std::optional<std::string> networkId) {
    const std::string scope = NetworkScopeMap::scopeOf(networkId);
    values.map.removeScope(scope);
    // For "n1" the two passes drop "n1", "n1::a", "_global" and "_global::a". Without a network
    // the scope is already "_global", and the pass above was enough.
    if (scope != NetworkScopeMap::kGlobalScope) values.map.removeScope(NetworkScopeMap::kGlobalScope);
    co_await _write(values);
}

base::Future<void> NetworkScopedValues::clearNetworkScopedData(std::optional<std::string> networkId) {
    const std::string scope = NetworkScopeMap::scopeOf(networkId);
    // Without this return, a missing or blank id would wipe the entries kept under "_global",
    // which belong to no single network.
    if (scope == NetworkScopeMap::kGlobalScope) co_return;
    // The writes are collected rather than awaited one by one, so a failure of the first does not
    // keep the other maps from being edited and written. settleAll hands a failure back as a
    // pointer, and it is rethrown here.
    std::vector<base::Future<void>> writes;
    for (ScopedValues* values : {&_accessModes, &_speedTestCaches, &_dnsLeakTestCaches}) {
        values->map.removeScope(scope);
        writes.push_back(_write(*values));
    }
    if (const std::exception_ptr failure = co_await base::settleAll(std::move(writes))) std::rethrow_exception(failure);
}

// Stores the whole map, so a change to one scope rewrites the others under that key too. The map
// is held by reference across the await and must outlive it, as the member maps do while the store
// exists.
base::Future<void> NetworkScopedValues::_write(const ScopedValues& values) {
    co_await _preferences->write(values.key, values.map.storedText());
}

}  // namespace lumvale
