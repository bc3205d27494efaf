#pragma once
// The address of a gateway device's product picture, by model name.
#include "app/storage/backends/string_storage_backend.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumvale {

class AuthStore;
class DeviceService;

// Turns a model name into the cloud's front-view picture address, with a
// memory cache of 100 entries (the oldest inserted goes first), a copy in the
// preferences store under the cache key, and one cloud lookup per key at a
// time. An address the cloud gave is trusted for a day; a failed lookup is
// tried again after 60 s, and meanwhile the last known address (from memory or
// an expired stored entry) is given.
//
// Thread rule: UI thread only. It never fails: storage, decoding and cloud
// errors give the fallback address or none. It does not check that the picture
// behind an address exists.
class DeviceImageRepository {
public:
    static constexpr std::size_t kMemoryEntries = 100;
    static constexpr base::Duration kFoundLifetime = std::chrono::hours(24);
    static constexpr base::Duration kMissingLifetime = std::chrono::seconds(60);

    DeviceImageRepository(DeviceService& devices, StringStorageBackend& preferences, base::Clock& clock);

    // Whether the product picture is asked for as a signed-in user: storage is
    // there and holds a non-empty user token.
    static bool loggedIn(const AuthStore* auth);
    // "device-image-v1-" and the SHA-256 of "<scope>|<loggedIn>|<trimmed model>" in lower-case hex.
    static std::string cacheKey(const std::string& scope, bool loggedIn, const std::string& model);

    // None at once for a blank model.
    base::Future<std::optional<std::string>> resolve(std::optional<std::string> model, std::string scope,
                                                     bool loggedIn);

private:
    struct Entry {
        std::optional<std::string> address;
        base::Clock::WallTime expiry;
    };

    base::Future<std::optional<std::string>> _resolve(std::string key, std::string model, bool loggedIn);
    base::Future<std::optional<std::string>> _fetch(std::string model, bool loggedIn);
    void _remember(const std::string& key, std::optional<std::string> address, base::Clock::WallTime expiry);
    const Entry* _find(const std::string& key) const;

    DeviceService& _devices;
    StringStorageBackend& _preferences;
    base::Clock& _clock;
    // In insertion order; a key set again keeps its place.
    std::vector<std::pair<std::string, Entry>> _memory;
    std::unordered_map<std::string, base::Future<std::optional<std::string>>> _inFlight;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
