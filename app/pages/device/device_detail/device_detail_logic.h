#pragma once
// The device detail page's controller, its data half: what the page shows (device,
// clients, pending codes, expired notices) and the page's cache, one snapshot per
// signed-in account and device kept through NetworkStore.
//
// Thread rule: UI thread only; cache writes are ordered by `_cacheWriteChain`, and a
// restore and a write interleave only where they await. Not guaranteed: the shown
// values are plain members (no change signals yet), and nothing here talks to the
// control plane.
#include "app/pages/device/device_detail/client_model.h"
#include "app/pages/device/device_detail/device_access_code_model.h"
#include "app/pages/device/device_detail/device_info.h"
#include "app/pages/device/device_list/device_model_manual.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/json.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class AuthStore;
class NetworkStore;

class DeviceDetailLogic {
public:
    using CacheReader = std::function<base::Future<std::optional<base::Json>>()>;
    using CacheWriter = std::function<base::Future<void>(std::optional<base::Json>)>;

    // How long a cached device or client list may be shown: 72 hours.
    static constexpr std::chrono::milliseconds cacheLifetime{259'200'000};

    // `authStore` and `networkStore` are null when local storage is not available; the
    // signed-in account is taken from `authStore` once, here.
    DeviceDetailLogic(base::Clock& clock, const AuthStore* authStore, NetworkStore* networkStore,
                      DeviceModelManual devieceModel);
    DeviceDetailLogic(const DeviceDetailLogic&) = delete;
    DeviceDetailLogic& operator=(const DeviceDetailLogic&) = delete;

    // Replaceable storage access (defaults: through NetworkStore; they do nothing
    // without an account or storage).
    CacheReader _readDeviceDetailCache;
    CacheWriter _writeDeviceDetailCache;

    const std::optional<std::string>& _cacheAccountId() const { return _accountId; }
    const DeviceModelManual& devieceModel() const { return _devieceModel; }

    // The snapshot of the present state; drops expired generated codes from the map first.
    base::Json _currentCacheSnapshot();
    base::Future<void> _writeCurrentCacheSafely();
    // Queues one write (none deletes) behind every earlier one; the returned future
    // is this write's and never fails.
    base::Future<void> _writeCacheSafely(std::optional<base::Json> snapshot);
    // One write through `_writeDeviceDetailCache`; a failure is logged, never thrown.
    base::Future<void> _persistCacheSafely(std::optional<base::Json> snapshot);
    // Shows what the cache holds; true when anything was shown.
    base::Future<bool> _restoreDetailCache();
    // Saved no later than now and at most `cacheLifetime` ago.
    bool _isFresh(std::int64_t savedAtMs) const;

    // Connected clients first, then by last access (newest first, none as 0), then by id.
    static std::vector<ClientModel> _sortedClientList(std::vector<ClientModel> clients);

    // Marks the controller closed: a restore still in flight shows nothing more.
    void onClose() { _closed = true; }

    std::map<std::string, DeviceAccessCodeModel> generatedAccessCodes;
    std::optional<std::int64_t> detailSavedAtMs;
    std::optional<std::int64_t> clientsSavedAtMs;
    bool isLoading = true;
    // The full-page failure panel is shown.
    bool hasFeedbackPanel = false;
    std::optional<DeviceInfo> deviceInfo;
    std::vector<ClientModel> clientList;
    std::vector<DeviceAccessCodeModel> pendingAccessCodes;
    std::vector<DeviceAccessCodeExpiryNotice> expiredAccessCodeNotices;

private:
    std::int64_t _nowMs() const;
    base::Future<std::optional<base::Json>> _readDefaultDeviceDetailCache();
    base::Future<void> _writeDefaultDeviceDetailCache(std::optional<base::Json> snapshot);
    base::Future<void> _writeAfter(base::Future<void> previous, std::optional<base::Json> snapshot);
    bool _hasCacheAccount() const;
    // Steps of a restore after the read; they throw JsonTypeError on content of the wrong kind.
    bool _showCachedContent(const base::Json& cache);

    base::Clock& _clock;
    NetworkStore* _networkStore;
    std::optional<std::string> _accountId;
    DeviceModelManual _devieceModel;
    base::Future<void> _cacheWriteChain;
    bool _closed = false;
};

}  // namespace lumvale
