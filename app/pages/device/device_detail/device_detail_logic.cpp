/*
 * Loads one device's details, clients and access codes, exposes them as observable fields and
 * mirrors them to a cache kept per account and device. onInit starts a reconnect watcher and a
 * first load, which shows a fresh cache and then runs four requests together, applying the replies
 * once all have ended. Coroutines can resume after the controller is closed or gone, so they test
 * a lifetime watch, the closed flag and a generation number before touching fields. Mutation
 * versions keep a reply from overwriting a change made while it was under way. Cache writes are
 * chained one after another.
 */
#include "app/pages/device/device_detail/device_detail_logic.h"

#include "app/network/_models/model_json.h"
#include "app/network/servers/network/device/device_service.h"
#include "app/pages/device/device_failure_log.h"
#include "app/pages/device/device_model_json.h"
#include "app/storage/stores/auth_store.h"
#include "app/storage/stores/network_store.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"
#include "base/async/uncaught.h"

#include <algorithm>
#include <exception>

namespace lumvale {

namespace {

using base::Json;
using Reply = BaseResponse<Json>;

using device_failure::describe;
using device_failure::isCancellation;
using device_failure::isHttpError;

constexpr device_failure::Logger logFailure{"DeviceDetailLogic"};

// Stored in each snapshot. A cache with another number is discarded on restore, so a change of
// layout that old readers or old data cannot bear needs a new number.
constexpr std::int64_t kSchemaVersion = 1;

// The object elements of the list under `key`, each read by `read`; anything but a list gives none.
template <class Model>
std::vector<Model> objectElements(const Json& cache, std::string_view key) {
    // Elements that are not objects are skipped, but an exception from fromJson is not caught
    // here: it reaches _restoreDetailCache, which then discards the whole cache.
    std::vector<Model> out;
    const Json* items = base::json::member(cache, key);
    if (items == nullptr || !items->is_array()) return out;
    for (const Json& item : *items) {
        if (item.is_object()) out.push_back(Model::fromJson(item));
    }
    return out;
}

// One write through `write`; a failure is logged, never passed on.
base::Future<void> persistSafely(DeviceDetailLogic::CacheWriter write, std::optional<Json> snapshot) {
    std::optional<std::string> error;
    try {
        // The call itself is inside the try, because a writer can throw before it returns a future
        // as well as fail through it.
        const base::Future<void> written = write(std::move(snapshot));
        co_await written;
    } catch (...) {
        error = describe(std::current_exception());
    }
    if (error) logFailure("writing cache failed: ", *error);
}

// Holds nothing of the controller, so a queued write still lands after it is gone.
base::Future<void> writeAfter(base::Future<void> previous, DeviceDetailLogic::CacheWriter write,
                              std::optional<Json> snapshot) {
    // Every write of the chain completes normally, so waiting never throws.
    co_await previous;
    // The write is started only now, after the previous one has ended, so snapshots land in the
    // order they were queued.
    const base::Future<void> written = persistSafely(std::move(write), std::move(snapshot));
    co_await written;
}

// A cancellation can arrive as a reply carrying a cancel error or as an exception, so callers test
// for both forms.
bool isCancelled(const Reply& reply) { return reply.error && reply.error->kind() == HttpErrorKind::cancel; }

// The request started; a call that throws before it returns fails the future instead.
base::Future<Reply> started(const DeviceDetailRequests::Fetch& fetch, const std::string& mac, HttpCancelToken token) {
    // Without this, a throw while starting the client request would leave _performDetailRequest
    // with the info request already running and isRequesting stuck at true.
    try {
        return fetch(mac, std::move(token));
    } catch (...) {
        return base::Future<Reply>::error(std::current_exception());
    }
}

// A list request whose error or cancellation gives no reply; errors other than a
// cancellation are logged under `prefix`. It holds nothing of the controller.
base::Future<std::optional<Reply>> requestListSafely(DeviceDetailRequests::Fetch fetch, std::string mac,
                                                     HttpCancelToken token, std::string prefix) {
    std::exception_ptr failure;
    try {
        const base::Future<Reply> request = started(fetch, mac, std::move(token));
        Reply reply = co_await request;
        // With nullopt, _applyDetailReplies leaves the shown list alone and takes no toast text
        // from it. An unsuccessful reply that is not a cancellation is returned, since its message
        // may be shown.
        if (isCancelled(reply)) co_return std::nullopt;
        co_return reply;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!isCancellation(failure)) logFailure(prefix, describe(failure));
    co_return std::nullopt;
}

// The reply's "info" when it is a list; missing or null reads as an empty list.
std::vector<ClientModel> readClients(const Reply& reply) {
    std::vector<ClientModel> clients;
    if (!reply.data || reply.data->is_null()) return clients;
    // Null is an empty list and clears the shown clients; any other type throws, and
    // _performDetailRequest then treats the load as failed.
    if (!reply.data->is_array()) throw JsonTypeError("client list: \"info\" is not a list");
    for (const Json& item : *reply.data) clients.push_back(ClientModel::fromJson(item));
    return clients;
}

}  // namespace

// Adapts the service's methods to the calls the controller makes, mostly by reordering arguments
// or packing them into a JSON body. Each lambda refers to the service, which must therefore
// outlive every copy of the result.
DeviceDetailRequests DeviceDetailRequests::over(DeviceService& device) {
    return DeviceDetailRequests{
        .fetchDeviceInfo = [&device](const std::string& mac, HttpCancelToken token) {
            return device.devieceInfo(std::move(token), mac);
        },
        .fetchClientList = [&device](const std::string& mac, HttpCancelToken token) {
            return device.clientList(std::move(token), mac);
        },
        .fetchAccessCodeList = [&device](const std::string& mac, HttpCancelToken token) {
            return device.getDynamicAccessCodeList(std::move(token), mac);
        },
        .fetchExpiredAccessCodeList = [&device](const std::string& mac, HttpCancelToken token) {
            return device.getExpiredDynamicAccessCodeList(std::move(token), mac);
        },
        .renameDevice = [&device](const std::string& newName, const std::string& mac) {
            return device.edditDevieceName(Json{{"newName", newName}, {"mac", mac}});
        },
        .unbindDevice = [&device](const std::string& mac) { return device.unbindDeviece(Json{{"mac", mac}}); },
        .renameClient = [&device](const std::string& primaryDeviceMac, const std::string& secondaryId,
                                  const std::string& aliasName) {
            return device.renameClient(
                {.primaryDeviceMac = primaryDeviceMac, .secondaryId = secondaryId, .aliasName = aliasName});
        },
        .removeClient = [&device](const std::string& secondaryId, const std::string& secondaryType,
                                  const std::string& mac) {
            return device.deleteDevice(Json{{"secondaryId", secondaryId}, {"secondaryType", secondaryType}}, mac);
        },
        .generateAccessCode = [&device](const std::string& mac) { return device.generateDynamicAccessCode(mac); },
        .updateAccessCodeAlias = [&device](const std::string& code, const std::string& alias, const std::string& mac) {
            return device.updateDynamicAccessCodeClientAlias(code, alias, mac);
        },
        .deleteAccessCode = [&device](const std::string& code, const std::string& mac) {
            return device.deleteDynamicAccessCode(code, mac);
        },
        .clearExpiredAccessCodes = [&device](const std::string& mac) {
            return device.clearExpiredDynamicAccessCodes(mac);
        },
    };
}

DeviceDetailLogic::DeviceDetailLogic(DeviceDetailServices services, DeviceDetailRequests requests,
                                     DeviceModelManual devieceModel, QObject* parent)
    : QObject(parent),
      requests(std::move(requests)),
      _clock(services.clock),
      _networkStore(services.networkStore),
      _toasts(services.toasts),
      _texts(services.texts),
      _connectivity(services.connectivity),
      _deviceList(std::move(services.deviceList)),
      _closePage(std::move(services.closePage)),
      _clipboard(services.clipboard),
      _sharing(services.sharing),
      _accountId(device_failure::cacheAccountId(services.authStore)),
      _devieceModel(std::move(devieceModel)),
      _cacheWriteChain(base::completed()) {
    // The defaults hold values, not the controller: a queued write may outlive it.
    std::optional<std::string> account = _hasCacheAccount() ? _accountId : std::nullopt;
    _readDeviceDetailCache = [store = _networkStore, account, mac = _devieceModel.mac]() {
        // Without an account reads give nothing and writes complete at once, so the page works
        // from the network alone. Account and mac were copied at construction, so these closures
        // stay with that account even if another one signs in later.
        if (!account) return base::Future<std::optional<Json>>::value(std::nullopt);
        return store->readDeviceDetailCache(account, mac);
    };
    _writeDeviceDetailCache = [store = _networkStore, account, mac = _devieceModel.mac](std::optional<Json> snapshot) {
        if (!account) return base::completed();
        return store->saveDeviceDetailCache(account, mac, std::move(snapshot));
    };
    // Unlike the cache closures, this one captures the controller and must not be called once it
    // is gone.
    shareInvitation = [this](const std::string& code, std::optional<std::int64_t> validityMinutes,
                             const std::string& deviceName) {
        return _shareAccessCodeWithService(code, validityMinutes, deviceName);
    };
}

DeviceDetailLogic::~DeviceDetailLogic() {
    // Covers a controller destroyed without being closed first, so its requests are still
    // cancelled; after an earlier onClose the flag skips the second run.
    if (!_closed) onClose();
}

std::int64_t DeviceDetailLogic::_nowMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(_clock.now().time_since_epoch()).count();
}

bool DeviceDetailLogic::_hasCacheAccount() const {
    // An empty account id counts as none, because all accounts without an id would otherwise share
    // one cache entry.
    return _networkStore != nullptr && _accountId && !_accountId->empty();
}

// ---- Observables ----

namespace {

// Compares before assigning, so a setter given the present value emits nothing: a refresh that
// brings an equal client list does not disturb the view. The field already holds the new value
// when the caller emits, so a handler can read it at once.
template <class T>
bool assignIfChanged(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

}  // namespace

void DeviceDetailLogic::setIsLoading(bool value) {
    if (assignIfChanged(_isLoading, value)) emit isLoadingChanged();
}
void DeviceDetailLogic::setFeedbackState(std::optional<DeviceDetailFeedbackState> value) {
    if (assignIfChanged(_feedbackState, std::move(value))) emit feedbackStateChanged();
}
void DeviceDetailLogic::setDeviceInfo(std::optional<DeviceInfo> value) {
    if (assignIfChanged(_deviceInfo, std::move(value))) emit deviceInfoChanged();
}
void DeviceDetailLogic::setClientList(std::vector<ClientModel> value) {
    if (assignIfChanged(_clientList, std::move(value))) emit clientListChanged();
}
void DeviceDetailLogic::setPendingAccessCodes(std::vector<DeviceAccessCodeModel> value) {
    if (assignIfChanged(_pendingAccessCodes, std::move(value))) emit pendingAccessCodesChanged();
}
void DeviceDetailLogic::setExpiredAccessCodeNotices(std::vector<DeviceAccessCodeExpiryNotice> value) {
    if (assignIfChanged(_expiredAccessCodeNotices, std::move(value))) emit expiredAccessCodeNoticesChanged();
}
void DeviceDetailLogic::setShowExpiredAccessCodes(bool value) {
    if (assignIfChanged(_showExpiredAccessCodes, value)) emit showExpiredAccessCodesChanged();
}
void DeviceDetailLogic::setIsClearingExpiredAccessCodes(bool value) {
    if (assignIfChanged(_isClearingExpiredAccessCodes, value)) emit isClearingExpiredAccessCodesChanged();
}
void DeviceDetailLogic::setIsGeneratingAccessCode(bool value) {
    if (assignIfChanged(_isGeneratingAccessCode, value)) emit isGeneratingAccessCodeChanged();
}
void DeviceDetailLogic::setIsRequesting(bool value) {
    if (assignIfChanged(_isRequesting, value)) emit isRequestingChanged();
}

// ---- Cache ----

Json DeviceDetailLogic::_currentCacheSnapshot() {
    const base::Clock::WallTime now = _clock.now();
    // Removes expired codes from the member map itself, so taking a snapshot also cleans up state.
    // A code with 0 seconds left goes, one with 1 second stays, the same limit as in
    // _showCachedContent.
    std::erase_if(generatedAccessCodes, [&](const auto& entry) { return entry.second.remainingSeconds(now) < 1; });
    std::vector<DeviceAccessCodeModel> generated;
    generated.reserve(generatedAccessCodes.size());
    for (const auto& entry : generatedAccessCodes) generated.push_back(entry.second);

    using model_json::toJsonValue;
    Json snapshot = Json::object();
    snapshot["schemaVersion"] = kSchemaVersion;
    // Details and clients carry separate save times because one can be renewed without the other.
    // If a load gets the details but an unsuccessful client reply, the snapshot pairs a new detail
    // time with the old client time, and the restore judges each by its own age.
    snapshot["detailSavedAtMs"] = toJsonValue(detailSavedAtMs);
    snapshot["clientsSavedAtMs"] = toJsonValue(clientsSavedAtMs);
    snapshot["deviceInfo"] = toJsonValue(_deviceInfo);
    snapshot["generatedAccessCodes"] = toJsonValue(generated);
    snapshot["clientList"] = toJsonValue(_clientList);
    snapshot["pendingAccessCodes"] = toJsonValue(_pendingAccessCodes);
    snapshot["expiredAccessCodeNotices"] = toJsonValue(_expiredAccessCodeNotices);
    return snapshot;
}

// The snapshot is taken at the call, not when the chain reaches the write, so a change made
// afterwards needs a write of its own.
base::Future<void> DeviceDetailLogic::_writeCurrentCacheSafely() { return _writeCacheSafely(_currentCacheSnapshot()); }

base::Future<void> DeviceDetailLogic::_writeCacheSafely(std::optional<Json> snapshot) {
    // The new write waits for the present tail of the chain and becomes the tail itself. A
    // deletion (nullopt) queued after a snapshot therefore cannot be undone by that snapshot
    // landing late. The returned future completes when this write has ended, whether it succeeded
    // or was only logged.
    _cacheWriteChain = writeAfter(_cacheWriteChain, _writeDeviceDetailCache, std::move(snapshot));
    return _cacheWriteChain;
}

bool DeviceDetailLogic::_isFresh(std::int64_t savedAtMs) const {
    const std::int64_t now = _nowMs();
    // A save time in the future, as after the clock was set back, counts as stale; without this
    // test the unsigned subtraction below would give a huge age or a meaningless one.
    if (savedAtMs > now) return false;
    // The difference of two 64-bit values always fits in 64 unsigned bits.
    const std::uint64_t age = static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(savedAtMs);
    // The limit is inclusive: an age of exactly cacheLifetime is still fresh. Unsigned wraparound
    // keeps the distance right for negative times too: now 5 and saved -3 give 8.
    return age <= static_cast<std::uint64_t>(cacheLifetime.count());
}

// Puts clients with status "001" first, then the latest access, then the smaller id. For b ("001",
// time 10), a (other status, time 50) and c ("001", time 30) the result is c, b, a. A missing time
// counts as 0. The id as last key keeps the order the same between loads, so setClientList can
// recognise an unchanged list.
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
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<std::optional<Json>> reading =
        device_failure::readCacheLogged(_readDeviceDetailCache, logFailure, "reading cache failed: ");
    const std::optional<Json> cache = co_await reading;
    // `alive` comes first because `_closed` is a member and may only be read while the controller
    // exists.
    if (!alive || _closed || !cache) co_return false;

    bool shown = false;
    bool discard = false;
    try {
        const Json* schema = base::json::member(*cache, "schemaVersion");
        // Compared as a double, so 1 and 1.0 both match while 1.5 is not cut down to 1.
        if (schema == nullptr || !schema->is_number() || schema->get<double>() != kSchemaVersion) {
            discard = true;
        } else {
            shown = _showCachedContent(*cache);
        }
    } catch (...) {
        // The exception may come after _showCachedContent has already set the device info; `shown`
        // is still false then, which is why initializeDetailData looks at _deviceInfo as well.
        logFailure("invalid cache: ", describe(std::current_exception()));
        discard = true;
    }
    if (discard) {
        // Goes through the write chain like any save, so it keeps its place among queued writes.
        // After this wait only a local is read, so no further lifetime test is needed.
        const base::Future<void> deleted = _writeCacheSafely(std::nullopt);
        co_await deleted;
    }
    co_return shown;
}

bool DeviceDetailLogic::_showCachedContent(const Json& cache) {
    const base::Clock::WallTime now = _clock.now();
    const auto unexpired = [&](const DeviceAccessCodeModel& code) { return code.remainingSeconds(now) >= 1; };

    // Generated codes keep their known validity whatever the age of the rest.
    for (DeviceAccessCodeModel& code : objectElements<DeviceAccessCodeModel>(cache, "generatedAccessCodes")) {
        // Codes without a known validity are left out. std::move is only a cast here, so code.code
        // is still intact when the map copies it as the key; the move happens in the assignment
        // after that.
        if (unexpired(code) && code.defaultExpirationMinutes) generatedAccessCodes[code.code] = std::move(code);
    }

    const Json* detailSavedAt = base::json::member(cache, "detailSavedAtMs");
    const Json* info = base::json::member(cache, "deviceInfo");
    // Device info is the minimum for showing a cache: without it, clients and pending codes are
    // ignored too, and the page waits for the network.
    if (detailSavedAt == nullptr || !detailSavedAt->is_number() || info == nullptr || !info->is_object()) return false;
    const std::int64_t detailSaved = device_json::truncatedNumberOrZero(cache, "detailSavedAtMs");
    // Stale is not invalid: returning false leaves the stored cache in place, and the next load
    // that applies something overwrites it.
    if (!_isFresh(detailSaved)) return false;
    setDeviceInfo(DeviceInfo::fromJson(*info));
    detailSavedAtMs = detailSaved;

    const Json* clientsSavedAt = base::json::member(cache, "clientsSavedAtMs");
    const Json* clients = base::json::member(cache, "clientList");
    // The client list is optional. If it is missing or too old the page is still shown from the
    // cache, with the clients left as they were until the load brings them.
    if (clientsSavedAt != nullptr && clientsSavedAt->is_number() && clients != nullptr && clients->is_array()) {
        const std::int64_t clientsSaved = device_json::truncatedNumberOrZero(cache, "clientsSavedAtMs");
        if (_isFresh(clientsSaved)) {
            std::vector<ClientModel> read;
            for (const Json& item : *clients) read.push_back(ClientModel::fromJson(item));
            setClientList(_sortedClientList(std::move(read)));
            clientsSavedAtMs = clientsSaved;
        }
    }

    std::vector<DeviceAccessCodeModel> pending = objectElements<DeviceAccessCodeModel>(cache, "pendingAccessCodes");
    // Codes can run out while they lie in the cache, so their remaining time is measured against
    // the present. The notices further down are about codes already expired, so only those without
    // a code are dropped.
    std::erase_if(pending, [&](const DeviceAccessCodeModel& code) { return code.code.empty() || !unexpired(code); });
    setPendingAccessCodes(std::move(pending));

    std::vector<DeviceAccessCodeExpiryNotice> notices =
        objectElements<DeviceAccessCodeExpiryNotice>(cache, "expiredAccessCodeNotices");
    std::erase_if(notices, [](const DeviceAccessCodeExpiryNotice& notice) { return notice.code.empty(); });
    setExpiredAccessCodeNotices(std::move(notices));

    // Panel and spinner go now, so the cached content is visible while the network load is still
    // running.
    setFeedbackState(std::nullopt);
    setIsLoading(false);
    return true;
}

// ---- Loading ----

void DeviceDetailLogic::onInit() {
    _reconnectWorker = watchDeviceReconnect([this] { return _refreshOnReconnect(); }, routeName, _connectivity);
    // Nobody awaits this coroutine, so _initializeSafely has to deal with a failure itself.
    base::spawn(_initializeSafely());
}

base::Future<void> DeviceDetailLogic::_initializeSafely() {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<std::exception_ptr> initializing = device_failure::failureOf(initializeDetailData());
    const std::exception_ptr failure = co_await initializing;
    if (!failure) co_return;
    logFailure("initial load failed: ", describe(failure));
    // With device info on screen the failure is only logged, since the panel would take the place
    // of usable content.
    if (alive && !_closed && !_deviceInfo) setFeedbackState(DeviceDetailFeedbackState::loadFailure(_texts));
}

base::Future<void> DeviceDetailLogic::initializeDetailData() {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<bool> restoring = _restoreDetailCache();
    const bool shown = co_await restoring;
    if (!alive || _closed) co_return;
    // Content on screen turns the load into a quiet refresh, with no spinner and no cleared panel.
    // _deviceInfo is tested too because a restore can fail after it has set the info.
    const bool nothingShown = !shown && !_deviceInfo;
    const base::Future<void> load = getDatas(nothingShown, nothingShown, false);
    co_await load;
}

base::Future<void> DeviceDetailLogic::getDatas(bool clearFeedback, bool showLoadingState, bool toastOnFailure) {
    // A load still pending is joined instead of started twice; this call's flags then have no
    // effect, because they are only read when the lambda runs.
    return _pendingRequest.run(
        [&] { return _performDetailRequest({clearFeedback, showLoadingState, toastOnFailure}); });
}

base::Future<void> DeviceDetailLogic::refreshPageData() { return getDatas(false, false, false); }

base::Future<void> DeviceDetailLogic::loadInitialData() {
    // The failure goes where it can be seen: as a toast over content that stays, or as the panel
    // on a page that has none, which needs no toast.
    if (_deviceInfo) return getDatas(false, false, true);
    return getDatas(true, true, false);
}

// Taken when a load starts and compared when its replies are applied. A counter that has moved in
// between means the reply may predate a local change.
DeviceDetailLogic::MutationVersions DeviceDetailLogic::_mutationVersions() const {
    return {_deviceInfoMutationVersion, _clientMutationVersion, _accessCodeMutationVersion,
            _expiredNoticeMutationVersion};
}

// The two code lists are not essential: their errors are logged and give no reply, whereas an
// error of the device info or client request fails the whole load.
base::Future<std::optional<Reply>> DeviceDetailLogic::_requestAccessCodeListSafely(HttpCancelToken token) {
    return requestListSafely(requests.fetchAccessCodeList, _devieceModel.mac, std::move(token),
                             "access-code list failed: ");
}

base::Future<std::optional<Reply>> DeviceDetailLogic::_requestExpiredAccessCodeListSafely(HttpCancelToken token) {
    return requestListSafely(requests.fetchExpiredAccessCodeList, _devieceModel.mac, std::move(token),
                             "expired access-code list failed: ");
}

base::Future<void> DeviceDetailLogic::_performDetailRequest(LoadOptions options) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Numbers the loads so that a late one can tell it was replaced: if load 1 is still waiting
    // when a reconnect starts load 2, its replies are dropped because 1 no longer equals the
    // current 2.
    const std::int64_t generation = ++_requestGeneration;
    const MutationVersions versions = _mutationVersions();
    const HttpCancelToken infoToken;
    const HttpCancelToken clientToken;
    const HttpCancelToken codeToken;
    const HttpCancelToken expiredToken;
    // The members let _cancelRequests reach the running requests; the local copies let this load
    // recognise its own tokens when it ends.
    _deviceInfoCancelToken = infoToken;
    _clientListCancelToken = clientToken;
    _accessCodeListCancelToken = codeToken;
    _expiredListCancelToken = expiredToken;
    if (options.showLoadingState && !_deviceInfo) setIsLoading(true);
    if (options.clearFeedback && !_deviceInfo) setFeedbackState(std::nullopt);
    setIsRequesting(true);

    // The four run together; each is awaited whatever the others gave.
    const std::string mac = _devieceModel.mac;
    const base::Future<Reply> infoRequest = started(requests.fetchDeviceInfo, mac, infoToken);
    const base::Future<Reply> clientRequest = started(requests.fetchClientList, mac, clientToken);
    const base::Future<std::optional<Reply>> codeRequest = _requestAccessCodeListSafely(codeToken);
    const base::Future<std::optional<Reply>> expiredRequest = _requestExpiredAccessCodeListSafely(expiredToken);
    std::exception_ptr failure;
    std::optional<Reply> info;
    std::optional<Reply> clients;
    try {
        info = co_await infoRequest;
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        clients = co_await clientRequest;
    } catch (...) {
        // The first failure is kept. Each of the two replies is empty only when a failure is
        // recorded, so the dereferences below are valid once !failure holds.
        if (!failure) failure = std::current_exception();
    }
    const std::optional<Reply> codes = co_await codeRequest;
    const std::optional<Reply> expired = co_await expiredRequest;
    // The waits above use only locals, because the controller may be destroyed during any of them.
    // From here on members are needed.
    if (!alive) co_return;

    const auto current = [&] { return alive && !_closed && generation == _requestGeneration; };
    // A cancelled request means a newer load or closing took over: nothing to apply.
    if (current() && !failure && !isCancelled(*info) && !isCancelled(*clients)) {
        try {
            const base::Future<void> applying = _applyDetailReplies(options, *info, *clients, codes, expired, versions);
            co_await applying;
        } catch (...) {
            // A reply that cannot be read joins the request failures and is handled with them
            // below.
            failure = std::current_exception();
        }
        if (!alive) co_return;
    }
    if (failure && current() && !isCancellation(failure)) {
        if (!isHttpError(failure)) logFailure("detail load failed: ", describe(failure));
        _handlePageLoadFailure(_texts.translate("device_loadDetailFailedContent"), options.clearFeedback,
                               options.toastOnFailure);
    }

    // Only the newest load lowers the flags; an older one ending late would otherwise stop the
    // indicators of the load that replaced it.
    if (current()) {
        setIsLoading(false);
        setIsRequesting(false);
    }
    // A newer load may have stored its token in the same field by now. Comparing first leaves that
    // token in place, so the newer request can still be cancelled.
    const auto clearOwn = [](std::optional<HttpCancelToken>& field, const HttpCancelToken& own) {
        if (field && *field == own) field.reset();
    };
    clearOwn(_deviceInfoCancelToken, infoToken);
    clearOwn(_clientListCancelToken, clientToken);
    clearOwn(_accessCodeListCancelToken, codeToken);
    clearOwn(_expiredListCancelToken, expiredToken);
}

base::Future<void> DeviceDetailLogic::_applyDetailReplies(LoadOptions options, const Reply& info,
                                                          const Reply& clients, const std::optional<Reply>& codes,
                                                          const std::optional<Reply>& expired,
                                                          MutationVersions versions) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::int64_t now = _nowMs();
    bool applied = false;

    if (info.successed()) {
        const Json* object = info.data && info.data->is_object() ? &*info.data : nullptr;
        // A successful reply with no data, with something other than an object, or with {} counts
        // as an unavailable device. Returning here also skips the cache write, so this load leaves
        // the stored snapshot as it was.
        if (object == nullptr || object->empty()) {
            // The device is gone: show none of this load's replies over it.
            setFeedbackState(DeviceDetailFeedbackState::deviceUnavailable(_texts));
            co_return;
        }
        Json copy = *object;
        // A rename confirmed while this load ran is newer than the reply.
        if (_deviceInfoMutationVersion != versions.deviceInfo && _deviceInfo) copy["deviceName"] = _deviceInfo->deviceName;
        setDeviceInfo(DeviceInfo::fromJson(copy));
        detailSavedAtMs = now;
        applied = true;
    }
    // If the version was 3 when the load started and is 4 now, the reply is ignored and the save
    // time stays old too, so the cache does not claim the list was just fetched.
    if (clients.successed() && _clientMutationVersion == versions.clients) {
        setClientList(_sortedClientList(readClients(clients)));
        clientsSavedAtMs = now;
        applied = true;
    }
    // Skipped while a code is being generated, because the reply may have been made before that
    // code existed and would remove it from the list.
    if (codes && codes->successed() && _accessCodeMutationVersion == versions.accessCodes && !_isGeneratingAccessCode) {
        setPendingAccessCodes(_parseAccessCodeList(codes->data.value_or(Json())));
        applied = true;
    }
    if (expired && expired->successed() && !_isClearingExpiredAccessCodes &&
        _expiredNoticeMutationVersion == versions.expiredNotices) {
        std::vector<DeviceAccessCodeExpiryNotice> notices = _parseExpiredAccessCodeList(expired->data.value_or(Json()));
        // Worked out before the list is moved away. True only when this reply empties a list that
        // had entries; if it was empty already, the section's open state is left alone.
        const bool closesSection = notices.empty() && notices != _expiredAccessCodeNotices;
        setExpiredAccessCodeNotices(std::move(notices));
        if (closesSection) setShowExpiredAccessCodes(false);
        applied = true;
    }

    if (!_deviceInfo) {
        // A blank info message gives way to the client one: "  " and "Busy" show "Busy". If both
        // are blank, loadFailure falls back to its default text.
        const std::string& message = text_util::trimmed(info.msg).empty() ? clients.msg : info.msg;
        _handlePageLoadFailure(message, options.clearFeedback, options.toastOnFailure);
        co_return;
    }
    setFeedbackState(std::nullopt);
    // With nothing applied, the snapshot would bring no newer data, so the write is skipped.
    if (applied) {
        const base::Future<void> written = _writeCurrentCacheSafely();
        co_await written;
        // The write may have outlasted the page, and the toast below goes through a member.
        if (!alive || _closed) co_return;
    }
    std::string failureText;
    // The order decides whose message is shown: the first unsuccessful reply wins and ends the
    // search even if its message is blank, so one load gives at most one toast.
    for (const Reply* reply : {&info, &clients, codes ? &*codes : nullptr, expired ? &*expired : nullptr}) {
        if (reply != nullptr && !reply->successed()) {
            failureText = text_util::trimmed(reply->msg);
            break;
        }
    }
    if (options.toastOnFailure && !failureText.empty()) _toasts.showFailure(failureText);
}

void DeviceDetailLogic::_handlePageLoadFailure(const std::string& message, bool clearFeedback, bool toastOnFailure) {
    const std::string text = text_util::trimmed(message);
    // Content is kept only if the caller did not ask to clear and there is device info;
    // toastOnFailure matters in this case alone. Otherwise the panel itself tells of the failure.
    if (!clearFeedback && _deviceInfo) {
        // The page keeps its content.
        if (toastOnFailure && !text.empty()) _toasts.showFailure(text);
        return;
    }
    setFeedbackState(DeviceDetailFeedbackState::loadFailure(_texts, text));
}

void DeviceDetailLogic::_cancelRequests(const std::string& reason) {
    for (std::optional<HttpCancelToken>* token :
         {&_deviceInfoCancelToken, &_clientListCancelToken, &_accessCodeListCancelToken, &_expiredListCancelToken}) {
        // The token stays in its field after the cancel; the load that owns it, or onClose, clears
        // it.
        if (*token) (*token)->cancel(reason);
    }
}

base::Future<void> DeviceDetailLogic::_refreshOnReconnect() {
    if (_closed) co_return;
    ++_reconnectRefreshCount;
    emit reconnectRefreshCountChanged();
    // Requests begun on the old connection are given up rather than waited for. The load they
    // belong to applies nothing, since its requests are cancelled and the refresh below raises the
    // generation.
    _cancelRequests("Network restored");
    // Forgotten, so that the refresh below starts a new load at once.
    _pendingRequest.forget();
    const base::Future<void> refresh = refreshPageData();
    co_await refresh;
}

void DeviceDetailLogic::onClose() {
    // Dropped first, so that no reconnect starts a refresh while the page is closing.
    _reconnectWorker.reset();
    _closed = true;
    // Flag and generation change before the cancel, so a load that resumes because of it already
    // finds itself outdated and leaves the fields alone.
    ++_requestGeneration;
    _cancelRequests("DeviceDetailLogic closed");
    _deviceInfoCancelToken.reset();
    _clientListCancelToken.reset();
    _accessCodeListCancelToken.reset();
    _expiredListCancelToken.reset();
    // The outdated load no longer lowers this flag itself, so it has to be done here.
    setIsRequesting(false);
}

}  // namespace lumvale
