/*
 * Keeps the active network's id, name, removed flag and device count in memory beside their
 * preference keys. Loading fills the fields, and a missing name can be completed only once both
 * this store and the joined networks are loaded. Changing the identity and forgetting the
 * membership write storage first and touch those fields only after the writes have succeeded. The
 * flag and the count work the other way round: they change in memory before their write is
 * awaited.
 */
#include "app/storage/stores/active_network_store.h"

#include "app/storage/lifecycle/storage_keys.h"
#include "app/storage/stores/network_identity.h"
#include "app/storage/stores/store_codec.h"
#include "app/utils/logan/logan.h"
#include "base/async/settle_all.h"

#include <exception>
#include <vector>

namespace lumvale {

namespace {

constexpr char kTag[] = "NetworkStore";

std::string idForLog(const std::optional<std::string>& id) { return id.value_or("null"); }

}  // namespace

ActiveNetworkStore::ActiveNetworkStore(std::shared_ptr<StringStorageBackend> preferences,
                                       const std::string& environment, JoinedNetworksStore& joined)
    : _preferences(std::move(preferences)),
      _joined(joined),
      _idKey(StorageKeys::network(environment, "active_id")),
      _nameKey(StorageKeys::network(environment, "active_name")),
      _deviceRemovedKey(StorageKeys::network(environment, "device_removed")),
      _boundDevicesTotalKey(StorageKeys::network(environment, "bound_devices_total")) {}

base::Future<void> ActiveNetworkStore::load() {
    _networkId = network_identity::normalized(co_await _preferences->read(_idKey));
    _networkName = network_identity::normalized(co_await _preferences->read(_nameKey));
    Logan::code("loadNetworkId: " + idForLog(_networkId) + " ", true, kTag);

    // Only the exact text "true" sets the flag; a missing value or any other text reads as false.
    _currentDeviceRemoved = co_await _preferences->read(_deviceRemovedKey) == "true";
    _boundDevicesTotal = store_codec::integer(co_await _preferences->read(_boundDevicesTotalKey));
}

base::Future<void> ActiveNetworkStore::completeNameFromJoinedNetworks() {
    // A name that was loaded is kept even if the joined networks hold a different one.
    if (!_networkId || _networkName) co_return;
    if (auto name = _joined.nameOf(*_networkId)) {
        _networkName = std::move(name);
        co_await _preferences->write(_nameKey, _networkName);
    }
}

base::Future<void> ActiveNetworkStore::saveActiveNetworkIdentity(std::optional<std::string> networkId,
                                                                 std::optional<std::string> networkName) {
    const auto id = network_identity::normalized(networkId);
    auto name = network_identity::normalized(networkName);
    const auto previousId = _networkId;
    if (!id) {
        // A name means nothing without its network, so it is dropped when no id is left after
        // normalizing.
        name.reset();
    } else if (!name) {
        // The current name is reused for the same id only. Going from network A, named "Home", to
        // B without a name must not label B "Home"; B takes the name in its joined entry, or stays
        // without one.
        if (id == previousId) name = _networkName;
        if (!name) name = _joined.nameOf(*id);
    }
    Logan::code("saveNetworkId: " + idForLog(id) + " ", true, kTag);

    std::vector<base::Future<void>> writes;
    writes.push_back(_preferences->write(_idKey, id));
    writes.push_back(_preferences->write(_nameKey, name));
    if (const std::exception_ptr failure = co_await base::settleAll(std::move(writes))) {
        // Both keys are written back whichever write failed, because the other may already hold
        // its new value. Memory has not changed yet, so _networkName is still the previous name.
        std::vector<base::Future<void>> restore;
        restore.push_back(_preferences->write(_idKey, previousId));
        restore.push_back(_preferences->write(_nameKey, _networkName));
        co_await base::settleAll(std::move(restore));  // best effort: the first failure is the one to report
        std::rethrow_exception(failure);
    }
    _networkId = id;
    _networkName = name;
    // Reached only once the new identity is stored. Saving an identity ends the removed state, and
    // the check spares a write when the flag is already false.
    if (_currentDeviceRemoved) co_await markCurrentDeviceRemoved(false);
}

base::Future<void> ActiveNetworkStore::markCurrentDeviceRemoved(bool removed) {
    _currentDeviceRemoved = removed;
    co_await _preferences->write(_deviceRemovedKey, store_codec::fromBool(removed));
}

base::Future<void> ActiveNetworkStore::saveBoundDevicesTotal(std::optional<std::int64_t> total) {
    _boundDevicesTotal = total;
    co_await _preferences->write(_boundDevicesTotalKey, store_codec::fromInteger(total));
}

base::Future<void> ActiveNetworkStore::clearMembership() {
    // Copies are taken before anything is removed: once the removals have run, storage can no
    // longer supply the values that a rollback has to write back.
    const auto id = _networkId;
    const auto name = _networkName;
    const auto networks = _joined.storedText();

    std::vector<base::Future<void>> removals;
    removals.push_back(_preferences->write(_idKey, std::nullopt));
    removals.push_back(_preferences->write(_nameKey, std::nullopt));
    removals.push_back(_joined.writeStored(std::nullopt));
    if (const std::exception_ptr failure = co_await base::settleAll(std::move(removals))) {
        std::vector<base::Future<void>> restore;
        restore.push_back(_preferences->write(_idKey, id));
        restore.push_back(_preferences->write(_nameKey, name));
        restore.push_back(_joined.writeStored(networks));
        co_await base::settleAll(std::move(restore));  // best effort: the first failure is the one to report
        std::rethrow_exception(failure);
    }
    // Memory is cleared only after all three removals succeeded, so after a failure readers still
    // see the membership they had. The removed flag and the device count are left as they are.
    _networkId.reset();
    _networkName.reset();
    _joined.forget();
}

}  // namespace lumvale
