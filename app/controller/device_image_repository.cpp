/*
 * Looks up picture addresses through three layers: the memory list, then the preferences store,
 * then the cloud service. resolve() answers from memory or from a lookup already under way, and
 * otherwise starts _resolve(), which reads the store and falls through to _fetch(). What a lookup
 * learns goes back through _remember(), but only a cloud success is also written to the store. The
 * coroutines can outlive the repository, so members are touched after a wait only once the
 * lifetime watch has been checked.
 */
#include "app/controller/device_image_repository.h"

#include "app/controller/device_image_entry.h"
#include "app/controller/user_controller.h"
#include "app/network/servers/network/device/device_service.h"
#include "app/utils/text_util.h"

#include <QString>

#include <algorithm>

namespace lumvale {

namespace {

std::string trimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

}  // namespace

DeviceImageRepository::DeviceImageRepository(DeviceService& devices, StringStorageBackend& preferences,
                                             base::Clock& clock)
    : _devices(devices), _preferences(preferences), _clock(clock) {}

bool DeviceImageRepository::loggedIn(const AuthStore* auth) { return UserController::hasUserToken(auth); }

std::string DeviceImageRepository::cacheKey(const std::string& scope, bool loggedIn, const std::string& model) {
    // The flag is part of the hash, so signed-in and signed-out answers for one model are kept
    // apart. Scope "eu", signed in, model " X1 " hashes "eu|true|X1".
    return "device-image-v1-" + text_util::sha256Hex(scope + "|" + (loggedIn ? "true" : "false") + "|" + trimmed(model));
}

base::Future<std::optional<std::string>> DeviceImageRepository::resolve(std::optional<std::string> model,
                                                                         std::string scope, bool loggedIn) {
    const std::string m = trimmed(model.value_or(""));
    if (m.empty()) return base::Future<std::optional<std::string>>::value(std::nullopt);
    std::string key = cacheKey(scope, loggedIn, m);
    // An entry without an address also counts as a hit, which holds back repeated cloud calls
    // after a failure. The comparison is strict: at the expiry moment itself the entry is already
    // stale.
    if (const Entry* entry = _find(key); entry && _clock.now() < entry->expiry) {
        return base::Future<std::optional<std::string>>::value(entry->address);
    }
    if (const auto running = _inFlight.find(key); running != _inFlight.end()) return running->second;
    base::Future<std::optional<std::string>> lookup = _resolve(key, m, loggedIn);
    // Registered before the completion callback is attached, so that a callback run at once for a
    // finished lookup still finds the key to erase.
    _inFlight.emplace(key, lookup);
    lookup.onComplete([this, key, alive = _lifetime.watch()](const base::Future<std::optional<std::string>>&) {
        // The shared future may finish after the repository is gone, hence the check before the
        // map is touched.
        if (alive) _inFlight.erase(key);
    });
    return lookup;
}

base::Future<std::optional<std::string>> DeviceImageRepository::_resolve(std::string key, std::string model,
                                                                          bool loggedIn) {
    const auto alive = _lifetime.watch();
    const Entry* known = _find(key);
    // The address is copied out before the first wait, because _memory can change during a wait
    // and leave the pointer from _find() dangling.
    std::optional<std::string> fallback = known ? known->address : std::nullopt;

    std::optional<std::string> storedAddress;
    bool addressRead = false;
    try {
        const base::Future<std::optional<std::string>> read = _preferences.read(key);
        const std::optional<std::string> raw = co_await read;
        if (!alive) co_return std::nullopt;
        // A text that is no entry is passed over; an entry that does not hold now (no
        // valid address, no expiry, or expired) still gives its address, or none, as the
        // fallback for a failed lookup.
        if (const std::optional<DeviceImageEntry> entry = raw ? DeviceImageEntry::read(*raw) : std::nullopt) {
            storedAddress = entry->address;
            addressRead = true;
            if (entry->address && entry->expiry && _clock.now() < *entry->expiry) {
                // Keeps the stored expiry instead of starting a new day, so a restart does not
                // lengthen an address's life.
                _remember(key, entry->address, *entry->expiry);
                co_return entry->address;
            }
        }
    } catch (...) {
        // A store that cannot be read is passed over.
    }
    if (!alive) co_return std::nullopt;
    // A readable stored entry overrides the memory fallback, even when it holds no address.
    if (addressRead) fallback = storedAddress;

    const base::Future<std::optional<std::string>> fetching = _fetch(model, loggedIn);
    const std::optional<std::string> fetched = co_await fetching;
    // The caller still gets the result here, but nothing is cached because the members are gone.
    if (!alive) co_return fetched ? fetched : fallback;

    const base::Clock::WallTime expiry = _clock.now() + (fetched ? kFoundLifetime : kMissingLifetime);
    // After a failed fetch at 12:00:00 the fallback is remembered until 12:01:00. The store is
    // left as it was, so its older address stays available.
    _remember(key, fetched ? fetched : fallback, expiry);
    if (fetched) {
        try {
            const base::Future<void> written = _preferences.write(key, DeviceImageEntry::write(*fetched, expiry));
            // Memory is already filled, so new resolve() calls are answered during this write. No
            // member is used after the wait, so no further lifetime check is needed.
            co_await written;
        } catch (...) {
            // The memory cache still has it; the next start asks the cloud again.
        }
    }
    co_return fetched ? fetched : fallback;
}

base::Future<std::optional<std::string>> DeviceImageRepository::_fetch(std::string model, bool loggedIn) {
    try {
        const base::Future<DeviceService::Response> asked = _devices.getDeviceProductImage(loggedIn, model);
        const DeviceService::Response response = co_await asked;
        // An unsuccessful response, a missing body and a thrown error all become none, which
        // _resolve() treats alike as a failed lookup.
        if (!response.successed() || !response.data) co_return std::nullopt;
        co_return DeviceImageEntry::frontViewAddress(*response.data);
    } catch (...) {
        co_return std::nullopt;
    }
}

void DeviceImageRepository::_remember(const std::string& key, std::optional<std::string> address,
                                      base::Clock::WallTime expiry) {
    if (_memory.size() >= kMemoryEntries) _memory.erase(_memory.begin());
    const auto existing =
        std::find_if(_memory.begin(), _memory.end(), [&](const auto& entry) { return entry.first == key; });
    if (existing != _memory.end()) {
        existing->second = Entry{std::move(address), expiry};
    } else {
        _memory.emplace_back(key, Entry{std::move(address), expiry});
    }
}

const DeviceImageRepository::Entry* DeviceImageRepository::_find(const std::string& key) const {
    const auto found =
        std::find_if(_memory.begin(), _memory.end(), [&](const auto& entry) { return entry.first == key; });
    return found == _memory.end() ? nullptr : &found->second;
}

}  // namespace lumvale
