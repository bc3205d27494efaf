/*
 * Shows the account's bound devices from a cache first and then from the network. Replies, cached
 * snapshots and changes made on the detail page all pass through _applyDeviceLists, which keeps
 * the three groups, the flat list and the feedback panel in step. Each request takes a number from
 * _requestGeneration; a newer request, a detail change or closing raises it, and a reply whose
 * number is outdated is dropped. Coroutines that use members after a wait first test a lifetime
 * watch. onInit must run once to start the reconnect watch and the first load.
 */
#include "app/pages/device/device_list/device_list_logic.h"

#include "app/network/_models/model_json.h"
#include "app/network/servers/network/device/device_service.h"
#include "app/pages/device/device_failure_log.h"
#include "app/storage/stores/network_store.h"
#include "base/async/combinators.h"

#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

namespace lumvale {

namespace {

using base::Json;
using Reply = DeviceListServices::Reply;
using device_failure::describe;
using device_failure::isCancellation;
using device_failure::isHttpError;

constexpr device_failure::Logger logFailure{"DeviceListLogic"};
// Written into each snapshot and compared when one is read, so changing it makes the caches
// already stored stale.
constexpr std::int64_t kSchemaVersion = 1;

// The reply's "info" map, from the envelope the HTTP layer received; throws when the
// body or its "info" is not a map.
Json replyInfo(const Reply& reply) {
    // The received response wins over the parsed data; with neither, the body is null and the
    // check below throws.
    const Json body = reply.response ? reply.response->data : reply.data.value_or(Json());
    if (!body.is_object()) throw JsonTypeError("device list: the reply body is not a map");
    const Json* info = base::json::member(body, "info");
    // A missing or null "info" is read as an empty map, not as an error.
    if (info == nullptr || info->is_null()) return Json::object();
    if (!info->is_object()) throw JsonTypeError("device list: \"info\" is not a map");
    return *info;
}

}  // namespace

// The function keeps a reference, so the service must outlive it and every controller that holds
// it.
std::function<base::Future<Reply>(HttpCancelToken)> DeviceListServices::listOf(DeviceService& device) {
    return [&device](HttpCancelToken token) { return device.getBingdDevieceList(std::move(token)); };
}

DeviceListLogic::DeviceListLogic(DeviceListServices services, QObject* parent)
    : QObject(parent),
      _fetchDeviceList(std::move(services.fetchDeviceList)),
      _refreshDevicesTotal(std::move(services.refreshDevicesTotal)),
      _clock(services.clock),
      _networkStore(services.networkStore),
      _toasts(services.toasts),
      _texts(services.texts),
      _connectivity(services.connectivity),
      _syncKnownDevicesTotal(std::move(services.syncKnownDevicesTotal)),
      _openRoute(std::move(services.openRoute)),
      _accountId(device_failure::cacheAccountId(services.authStore)) {
    // The defaults hold values, not the controller: a write may outlive it.
    const std::optional<std::string> account =
        _networkStore != nullptr && _accountId && !_accountId->empty() ? _accountId : std::nullopt;
    // The account is fixed when the controller is made. It is set only when there is a store and a
    // non-empty id, so testing it also guards the store pointer.
    _readDeviceListCache = [store = _networkStore, account]() {
        if (!account) return base::Future<std::optional<Json>>::value(std::nullopt);
        return store->readBoundDeviceListCache(account);
    };
    _writeDeviceListCache = [store = _networkStore, account](std::optional<Json> snapshot) {
        if (!account) return base::completed();
        return store->saveBoundDeviceListCache(account, std::move(snapshot));
    };
    // Keys come from a serial number that only counts up, so a later set never reuses a key from
    // an earlier one.
    for (int i = 0; i < initialTooltipKeys; ++i) {
        _tooltipTargetKeys.append(QStringLiteral("device-list-tip-target-%1").arg(++_tooltipKeySerial));
    }
}

// Closing here covers an owner that never called onClose: the running request is still cancelled.
DeviceListLogic::~DeviceListLogic() {
    if (!_closed) onClose();
}

std::int64_t DeviceListLogic::_nowMicros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(_clock.now().time_since_epoch()).count();
}

// ---- Observables ----

void DeviceListLogic::_setFeedbackState(std::optional<DeviceListFeedbackState> state) {
    // Setting an equal value emits nothing, so views are not rebuilt for no change. The other
    // setters follow the same rule.
    if (_feedbackState == state) return;
    _feedbackState = std::move(state);
    emit feedbackStateChanged();
}

void DeviceListLogic::_setIsLoading(bool value) {
    if (_isLoading == value) return;
    _isLoading = value;
    emit isLoadingChanged();
}

void DeviceListLogic::_setIsRequesting(bool value) {
    if (_isRequesting == value) return;
    _isRequesting = value;
    emit isRequestingChanged();
}

void DeviceListLogic::setActiveTooltipIndex(int index) {
    if (_activeTooltipIndex == index) return;
    _activeTooltipIndex = index;
    emit activeTooltipIndexChanged();
}

QVariantList DeviceListLogic::devicesForView() const {
    QVariantList out;
    // The index is the position in the flat list, which is what deviceAt and openDeviceDetail take
    // back from the view.
    for (std::size_t i = 0; i < _allDevices.size(); ++i) {
        const DeviceModelManual& device = _allDevices[i];
        out.append(QVariantMap{
            {QStringLiteral("index"), static_cast<int>(i)},
            {QStringLiteral("mac"), QString::fromStdString(device.mac)},
            {QStringLiteral("deviceName"), QString::fromStdString(device.deviceName)},
            {QStringLiteral("publicIp"), QString::fromStdString(device.publicIp)},
            {QStringLiteral("online"), device.onlineStatus == 1},
            {QStringLiteral("model"), device.model ? QVariant(QString::fromStdString(*device.model)) : QVariant()},
        });
    }
    return out;
}

// Gives the position where the normal group begins: with 2 primary and 3 secondary devices it is
// 5. It is -1 when there is no normal device and so no caption.
int DeviceListLogic::captionIndex() const {
    if (_lists.normalZuDeviceList.empty()) return -1;
    return static_cast<int>(_lists.primaryDeviceList.size() + _lists.secondaryDeviceList.size());
}

QVariant DeviceListLogic::feedbackForView() const {
    if (!_feedbackState) return {};
    const DeviceListFeedbackState& state = *_feedbackState;
    return QVariantMap{
        {QStringLiteral("type"), state.type == DeviceListFeedbackType::empty ? QStringLiteral("empty")
                                                                            : QStringLiteral("error")},
        {QStringLiteral("title"), QString::fromStdString(state.title)},
        {QStringLiteral("description"), QString::fromStdString(state.description)},
        {QStringLiteral("actionText"), QString::fromStdString(state.actionText)},
        {QStringLiteral("imageAsset"), QString::fromStdString(state.imageAsset)},
    };
}

QVariant DeviceListLogic::deviceAt(int index) const {
    // The negative test comes first, because the cast would turn -1 into a huge number. An invalid
    // QVariant tells openDeviceDetail that there is nothing to open.
    if (index < 0 || static_cast<std::size_t>(index) >= _allDevices.size()) return {};
    return QVariant::fromValue(_allDevices[static_cast<std::size_t>(index)]);
}

// ---- Navigation ----

base::Future<void> DeviceListLogic::_openAddDeviceEntry() {
    if (_isRequesting || !_openRoute) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<QVariant> opened =
        _openRoute(QStringLiteral("/bindingCodePage"), QVariantMap{{QStringLiteral("fromPage"), QStringLiteral("deviceList")}});
    const QVariant result = co_await opened;
    // The list is reloaded only when the page returns exactly this text; going back without a
    // binding leaves the list as it is.
    if (!alive || _closed || result != QVariant(QStringLiteral("refreshDeviceList"))) co_return;
    const base::Future<void> reload = loadInitialDeviceList();
    co_await reload;
}

void DeviceListLogic::openAddDeviceEntry() { base::spawn(_openAddDeviceEntry()); }

void DeviceListLogic::openDeviceDetail(int index) {
    const QVariant device = deviceAt(index);
    if (_isRequesting || !_openRoute || !device.isValid()) return;
    const base::Future<QVariant> opened =
        _openRoute(QStringLiteral("/deviceDetailPage"), QVariantMap{{QStringLiteral("devieceModel"), device}});
    // The detail page keeps the list current by its patches; its result is not read.
    opened.onComplete([](const base::Future<QVariant>&) {});
}

// ---- Lists ----

bool DeviceListLogic::_deviceListsEqual(const std::vector<DeviceModelManual>& a,
                                        const std::vector<DeviceModelManual>& b) {
    return a == b;
}

void DeviceListLogic::_applyDeviceLists(const DeviceLists& lists) {
    // The count is taken before the lists are replaced, as it decides below whether the tooltip
    // keys are renewed.
    const std::size_t before = _allDevices.size();
    bool changed = false;
    for (int i = 0; i < 3; ++i) {
        std::vector<DeviceModelManual>& shown = _lists.group(i);
        const std::vector<DeviceModelManual>& given = lists.group(i);
        if (!_deviceListsEqual(shown, given)) {
            shown = given;
            changed = true;
        }
    }
    std::vector<DeviceModelManual> all = lists.total();
    if (!_deviceListsEqual(_allDevices, all)) {
        _allDevices = std::move(all);
        changed = true;
    }
    // A rename keeps the count and so keeps the keys. A different count gets a whole new set, one
    // key for each device.
    if (_allDevices.size() != before) {
        QStringList keys;
        for (std::size_t i = 0; i < _allDevices.size(); ++i) {
            keys.append(QStringLiteral("device-list-tip-target-%1").arg(++_tooltipKeySerial));
        }
        _tooltipTargetKeys = std::move(keys);
        emit tooltipTargetKeysChanged();
    }
    // The caption's place depends on the groups, so any group change rebuilds the view.
    if (changed) emit allDevicesChanged();
    // A non-empty list also clears an earlier error panel, while an empty one replaces it with the
    // panel for no devices.
    _setFeedbackState(_allDevices.empty() ? std::optional(DeviceListFeedbackState::empty(_texts)) : std::nullopt);
}

// ---- Cache ----

std::optional<Json> DeviceListLogic::_cacheSnapshotFor(const DeviceLists& lists) const {
    // An empty list gives no snapshot, the same value that is written to drop a stale cache, so
    // empty lists are never stored.
    if (lists.primaryDeviceList.empty() && lists.secondaryDeviceList.empty() && lists.normalZuDeviceList.empty()) {
        return std::nullopt;
    }
    Json snapshot = Json::object();
    snapshot["schemaVersion"] = kSchemaVersion;
    // Integer division rounds towards zero, so a negative remainder needs one less: -1500
    // microseconds gives -1 and then -2 milliseconds, while 1500 gives 1.
    const std::int64_t micros = _nowMicros();
    // Floor, also before the epoch.
    snapshot["savedAtMs"] = micros / 1000 - (micros % 1000 < 0 ? 1 : 0);
    snapshot.update(lists.toJson());
    return snapshot;
}

base::Future<void> DeviceListLogic::_writeCacheSafely(std::optional<Json> snapshot) {
    // The writer is copied into the coroutine and no member is used after the wait, so the write
    // can finish after the controller is gone without a lifetime watch.
    const CacheWriter write = _writeDeviceListCache;
    std::optional<std::string> error;
    try {
        const base::Future<void> written = write(std::move(snapshot));
        co_await written;
    } catch (...) {
        error = describe(std::current_exception());
    }
    if (error) logFailure("writing device list cache failed: ", *error);
}

// Returns whether cached devices are now shown, and sets `stale` when the cache should be dropped.
// Malformed content throws instead, which the caller also treats as stale.
bool DeviceListLogic::_showSnapshot(const Json& cache, bool& stale) {
    const Json* schema = base::json::member(cache, "schemaVersion");
    const Json* savedAt = base::json::member(cache, "savedAtMs");
    if (schema == nullptr || !schema->is_number() || *schema != Json(kSchemaVersion) || savedAt == nullptr ||
        !savedAt->is_number()) {
        stale = true;
        return false;
    }
    // Whole milliseconds since the epoch; a value no clock can name is an error.
    const double savedMs = savedAt->get<double>();
    // Keeps the multiplication by 1000 below within 64 bits. The check is done on the double,
    // before any conversion to an integer that could overflow.
    constexpr double limitMs = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 1000);
    if (!std::isfinite(savedMs) || std::fabs(savedMs) >= limitMs) {
        throw std::out_of_range("device list cache: \"savedAtMs\" is outside the representable range");
    }
    // A fractional value loses its fraction: 1234.9 becomes 1234 ms and then 1234000 microseconds.
    // Integers are read directly, so they do not pass through a double and lose digits.
    const std::int64_t savedMicros =
        (savedAt->is_number_float() ? static_cast<std::int64_t>(std::trunc(savedMs)) : savedAt->get<std::int64_t>()) *
        1000;
    const std::int64_t age = _nowMicros() - savedMicros;
    // A negative age means the snapshot was saved later than the clock now reads, so its real age
    // is unknown. An age exactly equal to the lifetime is still accepted.
    if (age < 0 || age > cacheLifetimeMicros) {
        stale = true;
        return false;
    }
    DeviceLists lists = _parseDeviceLists(cache);
    // A valid snapshot without devices is not shown but is not stale either; the network request
    // decides what appears.
    if (lists.total().empty()) return false;
    _applyDeviceLists(lists);
    _setIsLoading(false);
    return true;
}

base::Future<bool> DeviceListLogic::_restoreDeviceListCache() {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<std::optional<Json>> reading =
        device_failure::readCacheLogged(_readDeviceListCache, logFailure, "reading device list cache failed: ");
    const std::optional<Json> cache = co_await reading;
    // The watch is tested first, since _closed may be read only while the controller exists.
    if (!alive || _closed || !cache) co_return false;
    bool stale = false;
    bool shown = false;
    try {
        shown = _showSnapshot(*cache, stale);
    } catch (...) {
        // A broken cache must not stop the start: it is logged and dropped, and the load goes on
        // as if there had been none.
        logFailure("invalid device list cache: ", describe(std::current_exception()));
        stale = true;
    }
    // Not awaited, so the first request does not have to wait for the cache to be cleared.
    if (stale) base::spawn(_writeCacheSafely(std::nullopt));
    co_return shown;
}

// ---- Loading ----

void DeviceListLogic::onInit() {
    // Keeping the returned worker keeps the watch; onClose releases it before anything else.
    _reconnectWorker = watchDeviceReconnect([this] { return _refreshOnReconnect(); }, routeName, _connectivity);
    base::spawn(_initializeSafely());
}

base::Future<void> DeviceListLogic::_initializeSafely() {
    const base::LifetimeWatch alive = _lifetime.watch();
    // The failure arrives as a value, so it can be logged even when the controller is gone:
    // describing and logging it use no member.
    const base::Future<std::exception_ptr> initializing = device_failure::failureOf(initializeDeviceList());
    const std::exception_ptr failure = co_await initializing;
    if (!failure) co_return;
    const std::string error = describe(failure);
    logFailure("initial device list load failed: ", error);
    // The error panel appears only when there is nothing else to show; restored cards stay on
    // screen.
    if (alive && !_closed && _allDevices.empty()) _setFeedbackState(DeviceListFeedbackState::error(_texts, error));
}

base::Future<void> DeviceListLogic::initializeDeviceList() {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<bool> restoring = _restoreDeviceListCache();
    const bool restored = co_await restoring;
    if (!alive || _closed) co_return;
    // The list is tested as well as the restore result, because a reconnect refresh may have
    // filled it while the cache was being read.
    const bool hasData = restored || !_allDevices.empty();
    // With data on screen the flags are false, false, true: a quiet refresh that reports failure
    // in a toast. Without data they are true, true, false: the loading state, then an error panel
    // on failure.
    const base::Future<void> load = getDevieceList(!hasData, !hasData, hasData);
    co_await load;
}

base::Future<void> DeviceListLogic::getDevieceList(bool clearFeedback, bool showLoadingState, bool toastOnFailure) {
    // The lambda refers to this call's parameters, so it must run before the method returns and
    // must not be kept for later.
    return _pendingRequest.run(
        [&] { return _performDeviceListRequest({clearFeedback, showLoadingState, toastOnFailure}); });
}

base::Future<void> DeviceListLogic::refreshDeviceList() { return getDevieceList(false, false, true); }

// Chooses the same two sets of flags as initializeDeviceList, by whether any device is shown.
base::Future<void> DeviceListLogic::loadInitialDeviceList() {
    if (_allDevices.empty()) return getDevieceList(true, true, false);
    return getDevieceList(false, false, true);
}

void DeviceListLogic::refreshFromView() { base::spawn(refreshDeviceList()); }
void DeviceListLogic::retryFromView() { base::spawn(retryLoadDeviceList()); }
void DeviceListLogic::loadInitialFromView() { base::spawn(loadInitialDeviceList()); }

base::Future<void> DeviceListLogic::_performDeviceListRequest(Flags flags) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // From here on, replies to earlier requests are outdated, even if their cancellation comes too
    // late.
    const std::int64_t generation = ++_requestGeneration;
    const HttpCancelToken token;
    // The member lets others cancel the request; the local copy lets this call recognise its own
    // token at the end.
    _cancelToken = token;
    if (flags.showLoadingState && _allDevices.empty()) _setIsLoading(true);
    if (flags.clearFeedback) _setFeedbackState(std::nullopt);
    _setIsRequesting(true);

    // The watch has to be tested first, because the other two conditions read members.
    const auto current = [&] { return alive && !_closed && generation == _requestGeneration; };
    std::exception_ptr failure;
    try {
        const base::Future<Reply> fetching = _fetchDeviceList(token);
        const Reply reply = co_await fetching;
        // A cancellation can arrive as a normal reply that carries an error, not only as an
        // exception, so it is checked here as well as below.
        const bool cancelled = reply.error && reply.error->kind() == HttpErrorKind::cancel;
        if (current() && !cancelled) {
            // On failure the panel is used if the caller cleared it or no device is shown;
            // otherwise a toast is. A pull to refresh over existing cards therefore keeps them and
            // shows the message, and an empty message shows nothing.
            if (reply.successed()) {
                // Parsed completely before anything is applied, so a malformed reply throws and
                // leaves the shown list untouched.
                const DeviceLists lists = _parseDeviceLists(replyInfo(reply));
                _applyDeviceLists(lists);
                base::spawn(_writeCacheSafely(_cacheSnapshotFor(lists)));
                _refreshDevicesTotalInBackground();
            } else if (flags.clearFeedback || _allDevices.empty()) {
                _setFeedbackState(DeviceListFeedbackState::error(_texts, reply.msg));
            } else if (flags.toastOnFailure && !reply.msg.empty()) {
                _toasts.showFailure(reply.msg);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    // An outdated request leaves the flags alone, since they now belong to the newer request or
    // were already reset by whoever outdated it.
    if (current()) {
        _setIsLoading(false);
        _setIsRequesting(false);
    }
    // A newer request may have stored its own token meanwhile, and clearing that one would make it
    // impossible to cancel.
    if (_cancelToken && *_cancelToken == token) _cancelToken.reset();
    // Cancellations end quietly, and so do HTTP errors of an outdated request. Everything else
    // reaches the caller, including a malformed reply to the current request.
    if (failure && !isCancellation(failure) && !(isHttpError(failure) && !current())) {
        std::rethrow_exception(failure);
    }
}

void DeviceListLogic::_refreshDevicesTotalInBackground() {
    if (!_refreshDevicesTotal) return;
    // The lambda captures nothing and takes the function by value, because a coroutine's frame
    // keeps its parameters but not the captures of a lambda that is destroyed after the call.
    const auto run = [](std::function<base::Future<void>()> refresh) -> base::Future<void> {
        std::optional<std::string> error;
        try {
            const base::Future<void> refreshing = refresh();
            co_await refreshing;
        } catch (...) {
            error = describe(std::current_exception());
        }
        if (error) logFailure("background device total refresh failed: ", *error);
    };
    // The list request does not wait for it.
    _pendingTotalRefresh.run([&] { return run(_refreshDevicesTotal); });
}

void DeviceListLogic::_cancelInFlight(const std::string& reason) {
    if (_cancelToken) _cancelToken->cancel(reason);
}

base::Future<void> DeviceListLogic::_refreshOnReconnect() {
    if (_closed) return base::completed();
    // Counted and announced for each reconnect, whether or not the refresh that follows succeeds.
    ++_reconnectRefreshCount;
    emit reconnectRefreshCountChanged();
    // The old request started on the lost connection, so it is cancelled and forgotten before the
    // refresh; otherwise the refresh could be tied to it.
    _cancelInFlight("Network restored");
    _pendingRequest.forget();
    return refreshDeviceList();
}

base::Future<void> DeviceListLogic::applyDetailMutation(std::string mac, std::optional<std::string> name,
                                                        bool unbound) {
    if (_closed) co_return;
    // A reply requested before the change could bring back the old name or the removed device, so
    // it is made outdated before the lists are patched.
    ++_requestGeneration;
    _cancelInFlight("Device changed in detail");
    _pendingRequest.forget();
    // The request just outdated no longer resets these flags, so they are reset here.
    _setIsLoading(false);
    _setIsRequesting(false);

    // The patch is made on a copy, so that _applyDeviceLists can compare it with the shown lists
    // and emit only for a real change.
    DeviceLists patched = _lists;
    for (int i = 0; i < 3; ++i) {
        std::vector<DeviceModelManual>& devices = patched.group(i);
        // Each group is searched to its end, so a device listed in more than one group is removed
        // or renamed in all of them.
        if (unbound) std::erase_if(devices, [&](const DeviceModelManual& d) { return d.mac == mac; });
        if (!name) continue;
        for (DeviceModelManual& device : devices) {
            if (device.mac != mac) continue;
            // The name is replaced through the JSON form, so the device is built again by the same
            // fromJson that reads stored devices.
            Json json = device.toJson();
            json["deviceName"] = *name;
            device = DeviceModelManual::fromJson(json);
        }
    }
    _applyDeviceLists(patched);
    // The known total is set from what is left, without a request: unbinding one of three devices
    // gives 2. A rename does not change the total and skips this.
    if (unbound && _syncKnownDevicesTotal) _syncKnownDevicesTotal(static_cast<std::int64_t>(patched.total().size()));
    const base::Future<void> written = _writeCacheSafely(_cacheSnapshotFor(patched));
    co_await written;
}

void DeviceListLogic::onClose() {
    // Released first, so that no reconnect can start a refresh while the controller closes.
    _reconnectWorker.reset();
    // Set before the cancellation, so that code resumed by it already finds the controller closed
    // and changes nothing.
    _closed = true;
    ++_requestGeneration;
    _cancelInFlight("DeviceListLogic closed");
    _cancelToken.reset();
    // The cancelled request is outdated and will not reset the flag itself.
    _setIsRequesting(false);
}

}  // namespace lumvale
