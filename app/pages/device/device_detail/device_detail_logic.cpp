#include "app/pages/device/device_detail/device_detail_logic.h"

#include "app/network/_models/model_json.h"
#include "app/pages/device/device_model_json.h"
#include "app/storage/stores/auth_store.h"
#include "app/storage/stores/network_store.h"
#include "app/utils/logan/crash_reporter.h"
#include "app/utils/logan/logan.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"
#include "base/async/uncaught.h"

#include <algorithm>
#include <exception>

namespace lumvale {

namespace {

using base::Json;

constexpr char kTag[] = "Device";
constexpr std::int64_t kSchemaVersion = 1;

void logFailure(const std::string& prefix, const std::string& error) {
    Logan::error("DeviceDetailLogic: " + prefix + error + "\n" +
                     CrashReporter::currentStack().value_or("stack unavailable"),
                 kTag, true);
}

std::optional<std::string> accountIdOf(const AuthStore* authStore) {
    if (authStore == nullptr || !authStore->userInfo()) return std::nullopt;
    return text_util::trimmed(authStore->userInfo()->id);
}

// The object elements of the list under `key`, each read by `read`; anything but a list gives none.
template <class Model>
std::vector<Model> objectElements(const Json& cache, std::string_view key) {
    std::vector<Model> out;
    const Json* items = base::json::member(cache, key);
    if (items == nullptr || !items->is_array()) return out;
    for (const Json& item : *items) {
        if (item.is_object()) out.push_back(Model::fromJson(item));
    }
    return out;
}

}  // namespace

DeviceDetailLogic::DeviceDetailLogic(base::Clock& clock, const AuthStore* authStore, NetworkStore* networkStore,
                                     DeviceModelManual devieceModel)
    : _readDeviceDetailCache([this] { return _readDefaultDeviceDetailCache(); }),
      _writeDeviceDetailCache([this](std::optional<Json> snapshot) {
          return _writeDefaultDeviceDetailCache(std::move(snapshot));
      }),
      _clock(clock),
      _networkStore(networkStore),
      _accountId(accountIdOf(authStore)),
      _devieceModel(std::move(devieceModel)),
      _cacheWriteChain(base::completed()) {}

std::int64_t DeviceDetailLogic::_nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(_clock.now().time_since_epoch()).count();
}

bool DeviceDetailLogic::_hasCacheAccount() const {
    return _networkStore != nullptr && _accountId && !_accountId->empty();
}

base::Future<std::optional<Json>> DeviceDetailLogic::_readDefaultDeviceDetailCache() {
    if (!_hasCacheAccount()) co_return std::nullopt;
    co_return co_await _networkStore->readDeviceDetailCache(_accountId, _devieceModel.mac);
}

base::Future<void> DeviceDetailLogic::_writeDefaultDeviceDetailCache(std::optional<Json> snapshot) {
    if (!_hasCacheAccount()) co_return;
    co_await _networkStore->saveDeviceDetailCache(_accountId, _devieceModel.mac, std::move(snapshot));
}

Json DeviceDetailLogic::_currentCacheSnapshot() {
    const base::Clock::WallTime now = _clock.now();
    std::erase_if(generatedAccessCodes, [&](const auto& entry) { return entry.second.remainingSeconds(now) < 1; });
    std::vector<DeviceAccessCodeModel> generated;
    generated.reserve(generatedAccessCodes.size());
    for (const auto& entry : generatedAccessCodes) generated.push_back(entry.second);

    using model_json::toJsonValue;
    Json snapshot = Json::object();
    snapshot["schemaVersion"] = kSchemaVersion;
    snapshot["detailSavedAtMs"] = toJsonValue(detailSavedAtMs);
    snapshot["clientsSavedAtMs"] = toJsonValue(clientsSavedAtMs);
    snapshot["deviceInfo"] = toJsonValue(deviceInfo);
    snapshot["generatedAccessCodes"] = toJsonValue(generated);
    snapshot["clientList"] = toJsonValue(clientList);
    snapshot["pendingAccessCodes"] = toJsonValue(pendingAccessCodes);
    snapshot["expiredAccessCodeNotices"] = toJsonValue(expiredAccessCodeNotices);
    return snapshot;
}

base::Future<void> DeviceDetailLogic::_writeCurrentCacheSafely() { return _writeCacheSafely(_currentCacheSnapshot()); }

base::Future<void> DeviceDetailLogic::_writeCacheSafely(std::optional<Json> snapshot) {
    _cacheWriteChain = _writeAfter(_cacheWriteChain, std::move(snapshot));
    return _cacheWriteChain;
}

base::Future<void> DeviceDetailLogic::_writeAfter(base::Future<void> previous, std::optional<Json> snapshot) {
    // Every write of the chain completes normally, so waiting never throws.
    co_await previous;
    co_await _persistCacheSafely(std::move(snapshot));
}

base::Future<void> DeviceDetailLogic::_persistCacheSafely(std::optional<Json> snapshot) {
    std::optional<std::string> error;
    try {
        co_await _writeDeviceDetailCache(std::move(snapshot));
    } catch (...) {
        error = std::string(base::describeException(std::current_exception()));
    }
    if (error) logFailure("writing cache failed: ", *error);
}

bool DeviceDetailLogic::_isFresh(std::int64_t savedAtMs) const {
    const std::int64_t now = _nowMs();
    if (savedAtMs > now) return false;
    // The difference of two 64-bit values always fits in 64 unsigned bits.
    const std::uint64_t age = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(savedAtMs);
    return age <= static_cast<std::uint64_t>(cacheLifetime.count());
}

std::vector<ClientModel> DeviceDetailLogic::_sortedClientList(std::vector<ClientModel> clients) {
    const auto before = [](const ClientModel& a, const ClientModel& b) {
        const bool aConnected = a.connectStatus == "001";
        const bool bConnected = b.connectStatus == "001";
        if (aConnected != bConnected) return aConnected;
        const std::int64_t aTime = a.latestAccessTime.value_or(0);
        const std::int64_t bTime = b.latestAccessTime.value_or(0);
        if (aTime != bTime) return aTime > bTime;
        return a.secondaryId < b.secondaryId;
    };
    std::stable_sort(clients.begin(), clients.end(), before);
    return clients;
}

base::Future<bool> DeviceDetailLogic::_restoreDetailCache() {
    std::optional<Json> cache;
    std::optional<std::string> error;
    try {
        cache = co_await _readDeviceDetailCache();
    } catch (...) {
        error = std::string(base::describeException(std::current_exception()));
    }
    if (error) {
        logFailure("reading cache failed: ", *error);
        co_return false;
    }
    if (_closed || !cache) co_return false;

    bool shown = false;
    bool discard = false;
    try {
        const Json* schema = base::json::member(*cache, "schemaVersion");
        if (schema == nullptr || !schema->is_number() || schema->get<double>() != kSchemaVersion) {
            discard = true;
        } else {
            shown = _showCachedContent(*cache);
        }
    } catch (...) {
        logFailure("invalid cache: ", std::string(base::describeException(std::current_exception())));
        discard = true;
    }
    if (discard) co_await _writeCacheSafely(std::nullopt);
    co_return shown;
}

bool DeviceDetailLogic::_showCachedContent(const Json& cache) {
    const base::Clock::WallTime now = _clock.now();
    const auto unexpired = [&](const DeviceAccessCodeModel& code) { return code.remainingSeconds(now) >= 1; };

    // Generated codes keep their known validity whatever the age of the rest.
    for (DeviceAccessCodeModel& code : objectElements<DeviceAccessCodeModel>(cache, "generatedAccessCodes")) {
        if (unexpired(code) && code.defaultExpirationMinutes) generatedAccessCodes[code.code] = std::move(code);
    }

    const Json* detailSavedAt = base::json::member(cache, "detailSavedAtMs");
    const Json* info = base::json::member(cache, "deviceInfo");
    if (detailSavedAt == nullptr || !detailSavedAt->is_number() || info == nullptr || !info->is_object()) return false;
    const std::int64_t detailSaved = device_json::truncatedNumberOrZero(cache, "detailSavedAtMs");
    if (!_isFresh(detailSaved)) return false;
    deviceInfo = DeviceInfo::fromJson(*info);
    detailSavedAtMs = detailSaved;

    const Json* clientsSavedAt = base::json::member(cache, "clientsSavedAtMs");
    const Json* clients = base::json::member(cache, "clientList");
    if (clientsSavedAt != nullptr && clientsSavedAt->is_number() && clients != nullptr && clients->is_array()) {
        const std::int64_t clientsSaved = device_json::truncatedNumberOrZero(cache, "clientsSavedAtMs");
        if (_isFresh(clientsSaved)) {
            std::vector<ClientModel> read;
            for (const Json& item : *clients) read.push_back(ClientModel::fromJson(item));
            clientList = _sortedClientList(std::move(read));
            clientsSavedAtMs = clientsSaved;
        }
    }

    std::vector<DeviceAccessCodeModel> pending = objectElements<DeviceAccessCodeModel>(cache, "pendingAccessCodes");
    std::erase_if(pending, [&](const DeviceAccessCodeModel& code) { return code.code.empty() || !unexpired(code); });
    pendingAccessCodes = std::move(pending);

    std::vector<DeviceAccessCodeExpiryNotice> notices =
        objectElements<DeviceAccessCodeExpiryNotice>(cache, "expiredAccessCodeNotices");
    std::erase_if(notices, [](const DeviceAccessCodeExpiryNotice& notice) { return notice.code.empty(); });
    expiredAccessCodeNotices = std::move(notices);

    hasFeedbackPanel = false;
    isLoading = false;
    return true;
}

}  // namespace lumvale
