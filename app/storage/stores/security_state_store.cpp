/*
 * Holds two independent locks, each in a member and under its own preference key. load fills the
 * members and the getters read only those. A save sets the member before it writes, so the new
 * lock applies in memory without waiting for storage.
 */
#include "app/storage/stores/security_state_store.h"

#include "app/storage/lifecycle/storage_keys.h"
#include "app/storage/stores/store_codec.h"
#include "base/async/combinators.h"

namespace lumvale {

SecurityStateStore::SecurityStateStore(std::shared_ptr<StringStorageBackend> preferences, std::string environment)
    : _preferences(std::move(preferences)),
      _accessLockKey(StorageKeys::security(environment, "access_lock")),
      _bindingLockKey(StorageKeys::security(environment, "binding_lock")) {}

base::Future<void> SecurityStateStore::load() {
    _accessCodeLockUntil = store_codec::integer(co_await _preferences->read(_accessLockKey));
    _bindingCodeLockUntil = store_codec::integer(co_await _preferences->read(_bindingLockKey));
}

base::Future<void> SecurityStateStore::saveAccessCodeLockUntil(std::optional<std::int64_t> until) {
    _accessCodeLockUntil = until;
    co_await _preferences->write(_accessLockKey, store_codec::fromInteger(until));
}

base::Future<void> SecurityStateStore::saveBindingCodeLockUntil(std::optional<std::int64_t> until) {
    _bindingCodeLockUntil = until;
    co_await _preferences->write(_bindingLockKey, store_codec::fromInteger(until));
}

// Goes through the two saves so that memory is unlocked along with storage. Both are called before
// either is awaited, so the second does not wait for the first to finish.
base::Future<void> SecurityStateStore::clearRateLimitLocks() {
    std::vector<base::Future<void>> saves;
    saves.push_back(saveAccessCodeLockUntil(std::nullopt));
    saves.push_back(saveBindingCodeLockUntil(std::nullopt));
    co_await base::waitAll(std::move(saves));
}

}  // namespace lumvale
