#pragma once
// The bound-device list's controller: the signed-in account's devices in the control
// plane's three groups, a per-account cached copy shown at once when at most 72 hours
// old, one list request at a time, a reload when the network comes back while the
// list is on screen, and the patches the device detail page sends (a rename, an
// unbind) so the list is right without asking the control plane again.
//
// Thread rule: UI thread only. A reply applies only while its request's generation is
// current (every request, detail patch and the close move it) and the controller is
// open. Lists are replaced only when they differ field by field. Not guaranteed: a
// cache write started after a reply is not waited for and may land after the close;
// the list's scroll position is the view's own.
#include "app/network/_dio/base/http_cancel_token.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/network/_dio/lumvale/base_response.h"
#include "app/pages/device/device_list/device_list_feedback_state.h"
#include "app/pages/device/device_list/device_list_mutation_port.h"
#include "app/pages/device/device_list/device_lists.h"
#include "app/pages/device/device_list/device_model_manual.h"
#include "app/pages/device/device_reconnect_watch.h"
#include "app/utils/single_flight.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"
#include "base/json.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class AuthStore;
class DeviceConnectivityController;
class DeviceService;
class NetworkStore;

// What the controller uses; every call is replaceable when it is built.
struct DeviceListServices {
    using Reply = BaseResponse<base::Json>;

    base::Clock& clock;
    // Null when local storage is not available: no cache.
    const AuthStore* authStore;
    NetworkStore* networkStore;
    AppToastPort& toasts;
    const TranslationPort& texts;
    // Null when not registered: no reload on reconnect.
    DeviceConnectivityController* connectivity;
    std::function<base::Future<Reply>(HttpCancelToken)> fetchDeviceList;
    // The drawer's device total: refreshed after each list, set after an unbind.
    std::function<base::Future<void>()> refreshDevicesTotal;
    std::function<void(std::int64_t)> syncKnownDevicesTotal;
    // Opens a route with arguments; completes with its result. Empty: the screen opens nothing.
    std::function<base::Future<QVariant>(const QString& route, const QVariant& arguments)> openRoute = {};

    // The device service's list request for `fetchDeviceList`.
    static std::function<base::Future<Reply>(HttpCancelToken)> listOf(DeviceService& device);
};

class DeviceListLogic : public QObject, public DeviceListMutationPort {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its route")
    // Each device as {mac, deviceName, publicIp, online, model, index}.
    Q_PROPERTY(QVariantList devices READ devicesForView NOTIFY allDevicesChanged)
    // Index of the first normalZu device, above which the caption stands; -1 for none.
    Q_PROPERTY(int captionIndex READ captionIndex NOTIFY allDevicesChanged)
    // {type: "empty"|"error", title, description, actionText, imageAsset}, or null.
    Q_PROPERTY(QVariant feedback READ feedbackForView NOTIFY feedbackStateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isRequesting READ isRequesting NOTIFY isRequestingChanged)
    Q_PROPERTY(int reconnectRefreshCount READ reconnectRefreshCount NOTIFY reconnectRefreshCountChanged)
    Q_PROPERTY(int activeTooltipIndex READ activeTooltipIndex WRITE setActiveTooltipIndex NOTIFY
                   activeTooltipIndexChanged)
    Q_PROPERTY(QStringList tooltipTargetKeys READ tooltipTargetKeys NOTIFY tooltipTargetKeysChanged)

public:
    using Reply = DeviceListServices::Reply;
    using CacheReader = std::function<base::Future<std::optional<base::Json>>()>;
    using CacheWriter = std::function<base::Future<void>(std::optional<base::Json>)>;

    static constexpr const char* routeName = "/deviceListPage";
    static constexpr const char* registration = "DeviceListLogic";
    // How long a cached list may be shown: 72 hours, in microseconds.
    static constexpr std::int64_t cacheLifetimeMicros = 259'200'000'000;
    // Help-icon keys before the first list.
    static constexpr int initialTooltipKeys = 10;

    explicit DeviceListLogic(DeviceListServices services, QObject* parent = nullptr);
    // Closes the controller when it was not closed yet.
    ~DeviceListLogic() override;
    DeviceListLogic(const DeviceListLogic&) = delete;
    DeviceListLogic& operator=(const DeviceListLogic&) = delete;

    // Replaceable outside calls.
    std::function<base::Future<Reply>(HttpCancelToken)> _fetchDeviceList;
    std::function<base::Future<void>()> _refreshDevicesTotal;
    CacheReader _readDeviceListCache;
    CacheWriter _writeDeviceListCache;
    const std::optional<std::string>& _cacheAccountId() const { return _accountId; }

    // Starts the reconnect watch and the first load; returns at once.
    void onInit();
    // Cache first, then the first request.
    base::Future<void> initializeDeviceList();
    // While one request runs every caller gets its future, whatever the flags.
    base::Future<void> getDevieceList(bool clearFeedback, bool showLoadingState, bool toastOnFailure);
    base::Future<void> refreshDeviceList();
    base::Future<void> loadInitialDeviceList();
    base::Future<void> retryLoadDeviceList() { return loadInitialDeviceList(); }
    base::Future<void> applyDetailMutation(std::string mac, std::optional<std::string> name,
                                           bool unbound) override;
    void onClose();

    // The view's calls: detached, an error reaches the crash reporter.
    Q_INVOKABLE void refreshFromView();
    Q_INVOKABLE void retryFromView();
    Q_INVOKABLE void loadInitialFromView();

    // The screen's add-device entry: unless a request runs, opens "/bindingCodePage"
    // with {"fromPage": "deviceList"} and reloads when it returns "refreshDeviceList".
    base::Future<void> _openAddDeviceEntry();
    Q_INVOKABLE void openAddDeviceEntry();
    // Unless a request runs, opens the detail page of the device at `index`.
    Q_INVOKABLE void openDeviceDetail(int index);

    // Reads the three groups of `info` (a missing group is empty); throws JsonTypeError.
    static DeviceLists _parseDeviceLists(const base::Json& info) { return DeviceLists::fromJson(info); }
    // Position by position: mac, name, status, network, type, model, address, online.
    static bool _deviceListsEqual(const std::vector<DeviceModelManual>& a, const std::vector<DeviceModelManual>& b);
    void _applyDeviceLists(const DeviceLists& lists);
    // None for no device.
    std::optional<base::Json> _cacheSnapshotFor(const DeviceLists& lists) const;
    base::Future<bool> _restoreDeviceListCache();
    // Never fails; a failure is logged.
    base::Future<void> _writeCacheSafely(std::optional<base::Json> snapshot);

    // ---- Observable state ----
    const std::vector<DeviceModelManual>& primaryDeviceList() const { return _lists.primaryDeviceList; }
    const std::vector<DeviceModelManual>& secondaryDeviceList() const { return _lists.secondaryDeviceList; }
    const std::vector<DeviceModelManual>& normalZuDeviceList() const { return _lists.normalZuDeviceList; }
    const std::vector<DeviceModelManual>& allDevices() const { return _allDevices; }
    const std::optional<DeviceListFeedbackState>& feedbackState() const { return _feedbackState; }
    bool isLoading() const { return _isLoading; }
    bool isRequesting() const { return _isRequesting; }
    int reconnectRefreshCount() const { return _reconnectRefreshCount; }
    int activeTooltipIndex() const { return _activeTooltipIndex; }
    void setActiveTooltipIndex(int index);
    const QStringList& tooltipTargetKeys() const { return _tooltipTargetKeys; }
    std::int64_t requestGeneration() const { return _requestGeneration; }

    QVariantList devicesForView() const;
    int captionIndex() const;
    QVariant feedbackForView() const;
    // The device at `index` of `allDevices` as the detail route's argument; null outside.
    Q_INVOKABLE QVariant deviceAt(int index) const;

signals:
    void allDevicesChanged();
    void feedbackStateChanged();
    void isLoadingChanged();
    void isRequestingChanged();
    void reconnectRefreshCountChanged();
    void activeTooltipIndexChanged();
    void tooltipTargetKeysChanged();

private:
    struct Flags {
        bool clearFeedback;
        bool showLoadingState;
        bool toastOnFailure;
    };

    base::Future<void> _initializeSafely();
    base::Future<void> _performDeviceListRequest(Flags flags);
    base::Future<void> _refreshOnReconnect();
    void _refreshDevicesTotalInBackground();
    // Shows a fresh snapshot; false when it is to be deleted (`stale`) or holds no device.
    bool _showSnapshot(const base::Json& cache, bool& stale);
    void _setFeedbackState(std::optional<DeviceListFeedbackState> state);
    void _setIsLoading(bool value);
    void _setIsRequesting(bool value);
    void _cancelInFlight(const std::string& reason);
    std::int64_t _nowMicros() const;

    base::Clock& _clock;
    NetworkStore* _networkStore;
    AppToastPort& _toasts;
    const TranslationPort& _texts;
    DeviceConnectivityController* _connectivity;
    std::function<void(std::int64_t)> _syncKnownDevicesTotal;
    std::function<base::Future<QVariant>(const QString&, const QVariant&)> _openRoute;
    std::optional<std::string> _accountId;

    SingleFlight<void> _pendingRequest;
    SingleFlight<void> _pendingTotalRefresh;
    std::optional<HttpCancelToken> _cancelToken;
    std::int64_t _requestGeneration = 0;
    bool _closed = false;
    std::unique_ptr<DeviceReconnectWatch> _reconnectWorker;

    DeviceLists _lists;
    std::vector<DeviceModelManual> _allDevices;
    std::optional<DeviceListFeedbackState> _feedbackState;
    bool _isLoading = true;
    bool _isRequesting = false;
    int _reconnectRefreshCount = 0;
    int _activeTooltipIndex = -1;
    QStringList _tooltipTargetKeys;
    std::uint64_t _tooltipKeySerial = 0;

    // Last member: coroutines still waiting when the controller goes check it first.
    base::Lifetime _lifetime;
};

}  // namespace lumvale
