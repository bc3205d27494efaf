#pragma once
// The device detail page's controller: what the page shows (device, clients, pending
// codes, expired notices), the page's cache (one snapshot per signed-in account and
// device, kept through NetworkStore) and the loads that fill it: the cache first, then
// four requests in parallel, fenced so that a late or stale reply never overwrites
// newer state, and a silent reload when the network comes back. It also makes the
// page's changes: the device's name and binding, its clients, its dynamic access
// codes (created, named, deleted, expired, cleared, copied and shared as an
// invitation). Each change asks the control plane first and changes local state only
// once it confirmed.
//
// Thread rule: UI thread only. Loads run one at a time (`getDatas`); a load applies its
// replies only while its generation is current, the controller is open and the
// list's mutation version did not move; cache writes are ordered by
// `_cacheWriteChain`. Every observable changes (and signals) only when its value
// differs. Not guaranteed: a cache write already queued still reaches the store after
// the controller is gone; the page's scroll position is the view's own.
#include "app/network/_dio/base/http_cancel_token.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/network/_dio/lumvale/base_response.h"
#include "app/pages/device/device_detail/client_model.h"
#include "app/pages/device/device_detail/device_access_code_share_service.h"
#include "app/pages/device/device_detail/device_access_code_model.h"
#include "app/pages/device/device_detail/device_detail_feedback_state.h"
#include "app/pages/device/device_detail/device_info.h"
#include "app/pages/device/device_list/device_list_mutation_port.h"
#include "app/pages/device/device_list/device_model_manual.h"
#include "app/pages/device/device_reconnect_watch.h"
#include "app/utils/single_flight.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"
#include "base/json.h"

#include <QObject>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class AuthStore;
class ClipboardTextWriter;
class DeviceConnectivityController;
class DeviceService;
class NetworkStore;

// The control-plane requests of a detail load, each given the device MAC and its own
// cancel token, and those of the page's changes.
struct DeviceDetailRequests {
    using Reply = BaseResponse<base::Json>;
    using Fetch = std::function<base::Future<Reply>(const std::string& mac, HttpCancelToken)>;
    using ByMac = std::function<base::Future<Reply>(const std::string& mac)>;

    Fetch fetchDeviceInfo;
    Fetch fetchClientList;
    Fetch fetchAccessCodeList;
    Fetch fetchExpiredAccessCodeList;

    std::function<base::Future<Reply>(const std::string& newName, const std::string& mac)> renameDevice;
    ByMac unbindDevice;
    std::function<base::Future<Reply>(const std::string& primaryDeviceMac, const std::string& secondaryId,
                                      const std::string& aliasName)>
        renameClient;
    std::function<base::Future<Reply>(const std::string& secondaryId, const std::string& secondaryType,
                                      const std::string& mac)>
        removeClient;
    ByMac generateAccessCode;
    std::function<base::Future<Reply>(const std::string& code, const std::string& alias, const std::string& mac)>
        updateAccessCodeAlias;
    std::function<base::Future<Reply>(const std::string& code, const std::string& mac)> deleteAccessCode;
    ByMac clearExpiredAccessCodes;

    // The defaults: the device service's calls.
    static DeviceDetailRequests over(DeviceService& device);
};

// What the controller uses besides the route argument and its requests.
struct DeviceDetailServices {
    base::Clock& clock;
    // Null when local storage is not available; the signed-in account is taken once.
    const AuthStore* authStore;
    NetworkStore* networkStore;
    AppToastPort& toasts;
    const TranslationPort& texts;
    // Null when not registered: no reload on reconnect.
    DeviceConnectivityController* connectivity;
    // The device list's controller while its route is on the stack; none otherwise.
    std::function<DeviceListMutationPort*()> deviceList = {};
    // Closes the page with a route result; empty: nothing to close.
    std::function<void(const std::string& result)> closePage = {};
    // Null: copying puts nothing on a clipboard.
    ClipboardTextWriter* clipboard = nullptr;
    // None: an invitation cannot be shared (reported as a share failure).
    std::optional<DeviceAccessCodeShareDependencies> sharing = std::nullopt;
};

class DeviceDetailLogic : public QObject {
    Q_OBJECT

public:
    using CacheReader = std::function<base::Future<std::optional<base::Json>>()>;
    using CacheWriter = std::function<base::Future<void>(std::optional<base::Json>)>;
    // Shares one code: (code, default validity in minutes or none, device name).
    using ShareInvitation = std::function<base::Future<void>(const std::string& code,
                                                             std::optional<std::int64_t> validityMinutes,
                                                             const std::string& deviceName)>;
    // The page's limit dialog.
    using LimitReached = std::function<base::Future<void>()>;

    static constexpr const char* routeName = "/deviceDetailPage";
    // How long a cached device or client list may be shown: 72 hours.
    static constexpr std::chrono::milliseconds cacheLifetime{259'200'000};
    // The name a device or client gets when the typed one holds nothing usable.
    static constexpr const char* defaultDeviceName = "Vex Dongle";
    // Device and client names are cut to this many characters, counted as the name
    // dialogs count them: user-perceived characters, so a cut never splits one.
    static constexpr int maxNameLength = 16;
    // Pending codes with time left that a device may have.
    static constexpr std::size_t accessCodeLimit = 5;
    // Expired notices kept when a code expires on the page.
    static constexpr std::size_t expiredNoticeLimit = 5;
    // The control plane's answer to a creation past the limit.
    static constexpr const char* accessCodeLimitErrorCode = "50003237";
    // The route result that makes the device list reload.
    static constexpr const char* refreshDeviceListResult = "refreshDeviceList";

    DeviceDetailLogic(DeviceDetailServices services, DeviceDetailRequests requests, DeviceModelManual devieceModel,
                      QObject* parent = nullptr);
    // Closes the controller when it was not closed yet.
    ~DeviceDetailLogic() override;
    DeviceDetailLogic(const DeviceDetailLogic&) = delete;
    DeviceDetailLogic& operator=(const DeviceDetailLogic&) = delete;

    // Replaceable outside calls (defaults: the given requests, NetworkStore; the
    // storage defaults do nothing without an account or storage).
    DeviceDetailRequests requests;
    CacheReader _readDeviceDetailCache;
    CacheWriter _writeDeviceDetailCache;
    // Default: `_shareAccessCodeWithService`.
    ShareInvitation shareInvitation;

    const std::optional<std::string>& _cacheAccountId() const { return _accountId; }
    const DeviceModelManual& devieceModel() const { return _devieceModel; }

    // ---- Loading ----
    // Starts the reconnect watch and the first load; returns at once.
    void onInit();
    // Cache restore, then the first load.
    base::Future<void> initializeDetailData();
    // The single entry of every load: while one is in flight every caller gets its
    // future, whatever the flags.
    base::Future<void> getDatas(bool clearFeedback, bool showLoadingState, bool toastOnFailure);
    // Pull to refresh: silent.
    base::Future<void> refreshPageData();
    // Toasts a failure over shown content; otherwise shows the spinner and clears the panel.
    base::Future<void> loadInitialData();
    // The panel's action.
    base::Future<void> retryLoadData() { return loadInitialData(); }
    // Cancels the requests in flight and drops every later reply.
    void onClose();

    // ---- Cache ----
    // The snapshot of the present state; drops expired generated codes from the map first.
    base::Json _currentCacheSnapshot();
    base::Future<void> _writeCurrentCacheSafely();
    // Queues one write (none deletes) behind every earlier one; the returned future
    // is this write's and never fails.
    base::Future<void> _writeCacheSafely(std::optional<base::Json> snapshot);
    // Shows what the cache holds; true when anything was shown.
    base::Future<bool> _restoreDetailCache();
    // Saved no later than now and at most `cacheLifetime` ago.
    bool _isFresh(std::int64_t savedAtMs) const;

    // Connected clients first, then by last access (newest first, none as 0), then by id.
    static std::vector<ClientModel> _sortedClientList(std::vector<ClientModel> clients);

    // ---- Device and client changes ----
    // Trimmed, without Chinese characters, at most `maxNameLength` characters;
    // `defaultDeviceName` when nothing is left.
    static std::string normalizeDeviceName(const std::string& name);
    // The name rule without its fallback: none when nothing usable is left.
    static std::optional<std::string> cleanedName(const std::string& name);
    static std::string displayDeviceName(const std::optional<std::string>& name);
    base::Future<void> editDeviceName(std::string newName);
    // Shows a rename the control plane confirmed, here, in the device list and the cache.
    base::Future<void> applyConfirmedDeviceName(std::string name);
    // On success the page closes with `refreshDeviceListResult`.
    base::Future<void> unbindDevice(std::string mac);
    base::Future<void> editClientName(ClientModel client, std::string newName);
    // The client at `index` of `clientList`; an index outside it does nothing.
    base::Future<void> deleteClient(std::size_t index);
    // Shows a confirmed removal (`deleted`) or rename (`name`) of every client with
    // this id and type; the others keep their place.
    base::Future<void> applyConfirmedClientMutation(std::string secondaryId, std::string secondaryType,
                                                    bool deleted = false,
                                                    std::optional<std::string> name = std::nullopt);
    void toggleShowInfo();
    bool showInfo() const { return _showInfo; }
    // "AABBCC" -> "AA:BB:CC"; an odd last character stands alone. A text that already
    // has separators (":", "-" or ".") is kept as it is.
    static std::string splitByTwoCharsWithColon(const std::string& text);
    // Local time as "yyyy-MM-dd HH:mm:ss"; "--" for none, 0 or less.
    static std::string formatToStandardDateTime(std::optional<std::int64_t> epochMs);
    // Time since the instant: "N min" or "H h M min"; "0 min" for the future; "--" for none, 0 or less.
    std::string formatConnectedDuration(std::optional<std::int64_t> epochMs) const;

    // ---- Dynamic access codes ----
    // True when a code was added. Past the limit `onLimitReached` runs instead.
    base::Future<bool> generateAccessCode(std::string typedName, LimitReached onLimitReached);
    base::Future<bool> _savePendingAccessCodeName(std::string code, std::string name, bool initialCreation = false);
    base::Future<bool> removePendingAccessCode(std::string code);
    // The code's countdown ended on the page: it becomes the newest expired notice.
    base::Future<void> expireAccessCode(std::string code);
    base::Future<bool> clearExpiredAccessCodes();
    void toggleExpiredAccessCodes();
    // Puts the code as "ABCD-EFGH" on the clipboard.
    base::Future<void> copyAccessCode(std::string code);
    // Shares a pending code with time left as an invitation; share failures are toasted, never thrown.
    base::Future<void> shareAccessCode(std::string code);
    base::Future<void> _shareAccessCodeWithService(std::string code, std::optional<std::int64_t> validityMinutes,
                                                   std::string deviceName);
    // "Client" and the first n from 1 whose "clientN" no client or pending code is named.
    std::string nextClientName() const;
    // As `normalizeDeviceName`, with `fallback` (else `nextClientName`) for nothing left.
    std::string normalizeClientName(const std::string& name, const std::optional<std::string>& fallback = std::nullopt) const;
    bool canAddClient() const { return !_isGeneratingAccessCode; }
    bool hasReachedAccessCodeLimit() const;
    // A failure toast with the trimmed message, or "device_accessCodeUnavailable".
    void _showAccessCodeFailure(const std::optional<std::string>& message = std::nullopt);

    // ---- Access-code lists as the control plane sends them ----
    // The reply's pending codes in its order, named and completed from what is shown
    // and from `generatedAccessCodes` (which learns every known default validity).
    std::vector<DeviceAccessCodeModel> _parseAccessCodeList(const base::Json& info);
    static std::vector<DeviceAccessCodeExpiryNotice> _parseExpiredAccessCodeList(const base::Json& info);
    // Letters only, upper case, white space and "-" removed; none otherwise.
    static std::optional<std::string> _normalizeAccessCode(const base::Json& value);
    // Epoch milliseconds from an instant (seconds or milliseconds) or a number of
    // seconds from now; none for 0, a negative or an unreadable value.
    std::optional<std::int64_t> _resolveAccessCodeExpiryMs(const base::Json& value) const;
    static std::string _serverClientName(const base::Json& item);

    // ---- Observable state ----
    bool isLoading() const { return _isLoading; }
    const std::optional<DeviceDetailFeedbackState>& feedbackState() const { return _feedbackState; }
    const std::optional<DeviceInfo>& deviceInfo() const { return _deviceInfo; }
    const std::vector<ClientModel>& clientList() const { return _clientList; }
    const std::vector<DeviceAccessCodeModel>& pendingAccessCodes() const { return _pendingAccessCodes; }
    const std::vector<DeviceAccessCodeExpiryNotice>& expiredAccessCodeNotices() const {
        return _expiredAccessCodeNotices;
    }
    bool showExpiredAccessCodes() const { return _showExpiredAccessCodes; }
    bool isClearingExpiredAccessCodes() const { return _isClearingExpiredAccessCodes; }
    bool isGeneratingAccessCode() const { return _isGeneratingAccessCode; }
    bool isRequesting() const { return _isRequesting; }
    int reconnectRefreshCount() const { return _reconnectRefreshCount; }

    // Each assigns only a differing value, and then signals.
    void setIsLoading(bool value);
    void setFeedbackState(std::optional<DeviceDetailFeedbackState> value);
    void setDeviceInfo(std::optional<DeviceInfo> value);
    void setClientList(std::vector<ClientModel> value);
    void setPendingAccessCodes(std::vector<DeviceAccessCodeModel> value);
    void setExpiredAccessCodeNotices(std::vector<DeviceAccessCodeExpiryNotice> value);
    void setShowExpiredAccessCodes(bool value);
    void setIsClearingExpiredAccessCodes(bool value);
    void setIsGeneratingAccessCode(bool value);
    void setIsRequesting(bool value);

    // ---- Plain state ----
    std::map<std::string, DeviceAccessCodeModel> generatedAccessCodes;
    std::optional<std::int64_t> detailSavedAtMs;
    std::optional<std::int64_t> clientsSavedAtMs;
    // Moved by each load, by an unbind and by closing: a load applies only while its own is current.
    std::int64_t _requestGeneration = 0;
    // Moved by local changes of each part, so that a load that overlapped one leaves that part alone.
    std::int64_t _accessCodeMutationVersion = 0;
    std::int64_t _expiredNoticeMutationVersion = 0;
    std::int64_t _deviceInfoMutationVersion = 0;
    std::int64_t _clientMutationVersion = 0;

signals:
    void isLoadingChanged();
    void feedbackStateChanged();
    void deviceInfoChanged();
    void clientListChanged();
    void pendingAccessCodesChanged();
    void expiredAccessCodeNoticesChanged();
    void showExpiredAccessCodesChanged();
    void isClearingExpiredAccessCodesChanged();
    void isGeneratingAccessCodeChanged();
    void isRequestingChanged();
    void reconnectRefreshCountChanged();
    void showInfoChanged();

private:
    struct LoadOptions {
        bool clearFeedback;
        bool showLoadingState;
        bool toastOnFailure;
    };
    // The mutation versions as a load found them.
    struct MutationVersions {
        std::int64_t deviceInfo;
        std::int64_t clients;
        std::int64_t accessCodes;
        std::int64_t expiredNotices;
    };
    using Reply = BaseResponse<base::Json>;

    std::int64_t _nowMs() const;
    bool _hasCacheAccount() const;
    // Steps of a restore after the read; they throw JsonTypeError on content of the wrong kind.
    bool _showCachedContent(const base::Json& cache);

    base::Future<void> _initializeSafely();
    base::Future<void> _performDetailRequest(LoadOptions options);
    // Applies a load's replies (their generation is current); throws what cannot be read.
    base::Future<void> _applyDetailReplies(LoadOptions options, const Reply& info, const Reply& clients,
                                           const std::optional<Reply>& codes, const std::optional<Reply>& expired,
                                           MutationVersions versions);
    base::Future<std::optional<Reply>> _requestAccessCodeListSafely(HttpCancelToken token);
    base::Future<std::optional<Reply>> _requestExpiredAccessCodeListSafely(HttpCancelToken token);
    void _handlePageLoadFailure(const std::string& message, bool clearFeedback, bool toastOnFailure);
    base::Future<void> _refreshOnReconnect();
    MutationVersions _mutationVersions() const;
    // Cancels every set token with `reason`.
    void _cancelRequests(const std::string& reason);
    // Awaits a change request and toasts the reply's message; true when the control
    // plane confirmed (an "info" of false refuses when `infoFalseRefuses`) and the page is open.
    base::Future<bool> _confirmChange(base::Future<Reply> request, bool infoFalseRefuses = false);
    // The reply of a request, or what it threw, described.
    struct RequestOutcome {
        std::optional<Reply> reply;
        std::optional<std::string> error;
    };
    static base::Future<RequestOutcome> _outcomeOf(std::function<base::Future<Reply>()> send);
    // The shown device's MAC, else the route argument's.
    std::string _shownDeviceMac() const;

    base::Clock& _clock;
    NetworkStore* _networkStore;
    AppToastPort& _toasts;
    const TranslationPort& _texts;
    DeviceConnectivityController* _connectivity;
    std::function<DeviceListMutationPort*()> _deviceList;
    std::function<void(const std::string&)> _closePage;
    ClipboardTextWriter* _clipboard;
    std::optional<DeviceAccessCodeShareDependencies> _sharing;
    std::optional<std::string> _accountId;
    DeviceModelManual _devieceModel;

    SingleFlight<void> _pendingRequest;
    std::optional<HttpCancelToken> _deviceInfoCancelToken;
    std::optional<HttpCancelToken> _clientListCancelToken;
    std::optional<HttpCancelToken> _accessCodeListCancelToken;
    std::optional<HttpCancelToken> _expiredListCancelToken;
    base::Future<void> _cacheWriteChain;
    bool _closed = false;
    std::unique_ptr<DeviceReconnectWatch> _reconnectWorker;

    bool _isLoading = true;
    std::optional<DeviceDetailFeedbackState> _feedbackState;
    std::optional<DeviceInfo> _deviceInfo;
    std::vector<ClientModel> _clientList;
    std::vector<DeviceAccessCodeModel> _pendingAccessCodes;
    std::vector<DeviceAccessCodeExpiryNotice> _expiredAccessCodeNotices;
    bool _showExpiredAccessCodes = false;
    bool _isClearingExpiredAccessCodes = false;
    bool _isGeneratingAccessCode = false;
    bool _isRequesting = false;
    int _reconnectRefreshCount = 0;
    bool _showInfo = false;

    // Last member: coroutines still waiting when the controller goes check it first,
    // by the watch itself: a call on a destroyed controller, even to a function that
    // would read nothing, is undefined (the sanitizers read its vtable).
    base::Lifetime _lifetime;
};

}  // namespace lumvale
