#pragma once
// The hub's controller: it owns the hub's UI state, turns the network session into a
// page and a VPN status, and follows the application going to the background, coming
// back, and other pages covering the hub. It submits access codes (with the lock the
// control plane can impose) and carries out the user's network actions; it never
// connects by itself.
//
// Every change of the UI state goes through `setUiState`, which runs its side effects
// in a fixed order (exit-IP stop or reset, test invalidation, exit-IP refresh, poll
// gate). While the connected page shows, it polls the network's business status
// every 15 s, keeps the exit IP fresh (one lookup at a time, fenced by a request
// sequence and the network it was asked for), follows the host's connectivity, and
// applies the access mode the user chooses.
//
// Thread rule: UI thread only, no locks. Operations that wait take a guard first and
// change nothing after the wait when the controller was closed or destroyed, or when a
// newer operation took over. Not guaranteed: that an operation it started on the
// network session stops when the controller goes; only its result is dropped.
#include "app/controller/device_connectivity_controller.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/pages/connection/hub/access_code_failure_policy.h"
#include "app/pages/connection/hub/enums.h"
#include "app/pages/connection/hub/hub_access_code_host.h"
#include "app/pages/connection/hub/hub_app_lifecycle.h"
#include "app/pages/connection/hub/services/hub_countdown_coordinator.h"
#include "app/pages/connection/hub/services/hub_device_ip_service.h"
#include "app/pages/connection/hub/services/hub_network_observer_coordinator.h"
#include "app/pages/connection/hub/services/hub_polling_coordinator.h"
#include "app/pages/connection/hub/services/hub_start_ports.h"
#include "app/pages/connection/hub/start_connection_ui_state.h"
#include "app/storage/stores/access_mode_util.h"
#include "app/storage/stores/network_store.h"
#include "app/storage/stores/security_state_store.h"
#include "app/storage/stores/settings_store.h"
#include "app/widgets/app_lifecycle.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"
#include "base/async/pauses.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumvale {

// What the controller uses, handed over by the application's owner. The references
// and pointers outlive the controller.
struct HubStartServices {
    HubNetworkPort& network;
    // Null: the device counts as online.
    DeviceConnectivityController* connectivity = nullptr;
    SettingsStore& settings;
    NetworkStore& networkStore;
    // The network that access-mode lookups without a network read.
    const AccessModeScope& accessModeScope;
    SecurityStateStore& security;
    AppToastPort& toasts;
    const TranslationPort& texts;
    base::Clock& clock;
    // Null: nothing reports the application's lifecycle.
    AppLifecycle* lifecycle = nullptr;
    // Completes at the end of the current frame.
    HubNextFrame nextFrame;
    // Empty: no update check is wired.
    HubUpdateCheck updateCheck;
    // The exit-IP lookup's three services (hosts, in probing order) and the log of
    // its exchanges.
    std::array<std::string, 3> publicAddressHosts;
    LoganHttpRecorder& httpLog;
    // The connection tests' remembered results; null for a test that is not there.
    ConnectionTestInvalidation* dnsLeakTest = nullptr;
    ConnectionTestInvalidation* speedTest = nullptr;
    // Null: no navigator context, so neither the leave confirmation nor a manual
    // connect's failure toast is shown.
    const AppNavigatorPort* navigator = nullptr;
    // Null: the leave confirmation is not shown.
    OxAlertDialog* alerts = nullptr;
    // Empty: no warning toast is shown.
    HubWarningToast showWarning;
};

class HubStartController : public QObject, public HubAppLifecycle, public HubAccessCodeHost {
    Q_OBJECT
    Q_PROPERTY(lumvale::StartConnectionUiState uiState READ uiState NOTIFY uiStateChanged)
    Q_PROPERTY(lumvale::HubEnums::PageStatus pageStatus READ pageStatus NOTIFY uiStateChanged)
    Q_PROPERTY(lumvale::HubEnums::ChatCodeStatus chatStatus READ chatStatus NOTIFY uiStateChanged)
    Q_PROPERTY(lumvale::HubEnums::VpnConnectStatus vpnStatus READ vpnStatus NOTIFY uiStateChanged)
    Q_PROPERTY(bool p2pConnected READ p2pConnected NOTIFY uiStateChanged)
    Q_PROPERTY(bool p2pIpv6 READ p2pIpv6 NOTIFY uiStateChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY uiStateChanged)
    Q_PROPERTY(bool isSideMenuOpen READ isSideMenuOpen WRITE setSideMenuOpen NOTIFY isSideMenuOpenChanged)
    Q_PROPERTY(QString deviceNetworkIp READ deviceNetworkIp NOTIFY deviceNetworkIpChanged)
    Q_PROPERTY(bool isDeviceNetworkIpLoading READ isDeviceNetworkIpLoading NOTIFY isDeviceNetworkIpLoadingChanged)
    Q_PROPERTY(bool isNetworkIpVisible READ isNetworkIpVisible NOTIFY isNetworkIpVisibleChanged)
    Q_PROPERTY(QString typedAccessCode READ typedAccessCode WRITE setTypedAccessCode NOTIFY typedAccessCodeChanged)
    Q_PROPERTY(bool isAddingNetwork READ isAddingNetwork NOTIFY isAddingNetworkChanged)
    Q_PROPERTY(bool isNetworkOperationRunning READ isNetworkOperationRunning NOTIFY isNetworkOperationRunningChanged)
    Q_PROPERTY(int focusedCodeCell READ focusedCodeCell WRITE setFocusedCodeCell NOTIFY focusedCodeCellChanged)
    Q_PROPERTY(int countdownSeconds READ countdownSeconds NOTIFY countdownSecondsChanged)
    Q_PROPERTY(lumvale::AccessMode accessMode READ accessMode NOTIFY accessModeChanged)
    Q_PROPERTY(bool isUpdatingAccessMode READ isUpdatingAccessMode NOTIFY accessModeUpdatingTargetChanged)
    // The power button refuses to connect while it holds. Whatever changes the
    // acknowledgement without a UI-state change emits `uiStateChanged` as well.
    Q_PROPERTY(bool isSuspendedReconnectBlocked READ isSuspendedReconnectBlocked NOTIFY uiStateChanged)
    // The host's connectivity as the connected page's guarded actions read it; null: online.
    Q_PROPERTY(lumvale::DeviceConnectivityController* connectivity READ connectivity CONSTANT)
    Q_PROPERTY(QString payUrl READ payUrl NOTIFY payUrlChanged)

public:
    // The connected-state poll's interval.
    static constexpr base::Duration kConnectedPollInterval{15000};
    // How long the exit IP's start-up lookups go on, the longest pause between two
    // rounds, and the shortest time the spinner shows.
    static constexpr base::Duration kDeviceNetworkIpStartupBudget{30000};
    static constexpr base::Duration kDeviceNetworkIpRetryPause{1000};
    static constexpr base::Duration kDeviceNetworkIpMinLoading{300};
    // Before an access-mode change is applied.
    static constexpr base::Duration kAccessModeSettleDelay{32};
    // The lock countdown's value when no lock runs.
    static constexpr int kCountdownIdleSeconds = 300;
    // Between the two connectivity probes before an access code is sent.
    static constexpr base::Duration kAccessCodeOnlineRecheckDelay{300};

    explicit HubStartController(HubStartServices services, QObject* parent = nullptr);
    // Closes the controller when it was not closed.
    ~HubStartController() override;
    HubStartController(const HubStartController&) = delete;
    HubStartController& operator=(const HubStartController&) = delete;

    // ---- UI state ----
    const StartConnectionUiState& uiState() const { return _uiState; }
    PageStatus pageStatus() const override { return _uiState.pageStatus(); }
    ChatCodeStatus chatStatus() const override { return _uiState.chatStatus(); }
    VpnConnectStatus vpnStatus() const { return _uiState.vpnStatus(); }
    bool p2pConnected() const { return _uiState.p2pConnected(); }
    bool p2pIpv6() const { return _uiState.p2pIpv6(); }
    bool canSubmit() const { return _uiState.canSubmit(); }
    const StartUiField<PageStatus>& pageSt();
    const StartUiField<ChatCodeStatus>& chatStatu();
    const StartUiField<VpnConnectStatus>& vpnStatu();
    bool isAccessCodeLocked() const override { return _policy.isLocked(); }
    DeviceConnectivityController* connectivity() const { return _services.connectivity; }
    // Replaces the UI state; absent members keep their fields.
    void setUiState(const StartConnectionUiState::Changes& changes);
    void setChatStatusNormal() override { setUiState({.chatStatus = ChatCodeStatus::normal}); }

    // ---- Observable fields ----
    bool isSideMenuOpen() const { return _isSideMenuOpen; }
    void setSideMenuOpen(bool open);
    QString deviceNetworkIp() const { return _deviceNetworkIp; }
    bool isDeviceNetworkIpLoading() const { return _isDeviceNetworkIpLoading; }
    // The stored choice, read at first use.
    bool isNetworkIpVisible() const;
    QString typedAccessCode() const override { return _typedAccessCode; }
    void setTypedAccessCode(const QString& code) override;
    bool isAddingNetwork() const override { return _isAddingNetwork; }
    bool isNetworkOperationRunning() const override { return _isNetworkOperationRunning; }
    int focusedCodeCell() const override { return _focusedCodeCell; }
    void setFocusedCodeCell(int cell) override;
    int countdownSeconds() const { return _countdownSeconds; }
    const std::optional<HubIncomingAccessCode>& incomingAccessCode() const override { return _incomingAccessCode; }
    AccessMode accessMode() const { return _accessMode; }
    const std::optional<AccessMode>& accessModeUpdatingTarget() const { return _accessModeUpdatingTarget; }
    bool isUpdatingAccessMode() const { return _accessModeUpdatingTarget.has_value(); }
    // The purchase page of the network's plan; empty when none is known.
    QString payUrl() const { return _payUrl; }

    // Set by the hub view while it lives: raises the status alert for a status.
    std::function<void(VpnConnectStatus)> onVpnStatusAlert;
    // Set by the hub view while it lives: takes an access code found on the clipboard.
    std::function<base::Future<bool>(std::string)> onClipboardAccessCode;

    // ---- Lifecycle ----
    // The first page and status; `pageUI` is the route's argument.
    void initializeState(std::optional<PageStatus> pageUI = std::nullopt);
    // Stops everything the controller runs; what still waits changes nothing after it. Once.
    void onClose();
    bool isClosed() const { return _isClosed; }
    void didChangeAppLifecycleState(AppLifecycleState::Value state);
    void onAppEnteredBackground() override;
    void onAppBecameForeground() override;
    // Another route was pushed over the hub, or popped off it again.
    void onHubPageCovered();
    void onHubPageRevealed();
    Q_INVOKABLE void closeModal();
    Q_INVOKABLE void toggleNetworkIpVisibility();

    // ---- Following the session ----
    // Subscribes once and applies the session's state at once.
    void listenSessionStatus();

    // ---- The access-code lock ----
    // True while locked, showing the lock; false otherwise.
    bool syncAccessCodeLock() override;
    void startCountdown();
    // `countdownSeconds` as "m:ss".
    Q_INVOKABLE QString formattedTime() const override;

    // ---- The access-code flow ----
    // Submits a typed or handed-in code; a submission while one runs is dropped.
    base::Future<void> chatCode(QString code);
    // Publishes a code from outside for the code panel; true when accepted.
    Q_INVOKABLE bool queueIncomingAccessCode(const QString& code);
    // The panel applied the code of `sequence`; a newer one stays published.
    Q_INVOKABLE void consumeIncomingAccessCode(int sequence) override;
    Q_INVOKABLE void beginAddNetwork(bool keepConnectedPage = false);
    Q_INVOKABLE void cancelAddNetwork() override;
    // Asks before leaving the network the device is already in.
    Q_INVOKABLE void confirmLeaveExistingNetwork() override;
    base::Future<void> leaveExistingNetwork();
    base::Future<void> resumeExistingNetwork() override;

    // ---- Network actions ----
    // The power button: connects the current network; a tap while one runs joins it.
    base::Future<void> startConnection();
    base::Future<void> disconnectVPNAction();
    base::Future<void> appDisconnectVPN();
    // True when the network is connected afterwards.
    base::Future<bool> switchNetwork(std::string networkId);
    // True when removed.
    base::Future<bool> removeSavedNetwork(std::string networkId);
    // `networkId` defaults to the active network.
    base::Future<void> clearConfig(std::optional<std::string> networkId = std::nullopt, bool localOnly = false);
    // Asks the cloud why the network went away and shows the answer.
    base::Future<void> getVPNDisconnectedInfo();
    // True when the acknowledgement of the shown suspended status was taken.
    Q_INVOKABLE bool acknowledgeSuspendedStatus(lumvale::HubEnums::VpnConnectStatus status);
    // The acknowledged suspension holds: the power button does not connect.
    Q_INVOKABLE bool isSuspendedReconnectBlocked() const;
    // The user acknowledged the suspended status shown; a good status clears it.
    bool isSuspendedStatusAcknowledged() const { return isSuspendedAcknowledged; }
    void clearSuspendedAcknowledgement();
    base::Future<void> getPayURLReq();

    // ---- Poll and exit IP ----
    void startConnectedStaTimer();
    void resumeConnectedPolling();
    void stopConnectedStaPolling();
    // Looks the exit IP up; with `showLoading` the spinner shows while no address does.
    // Virtual so that tests can see when it is asked for.
    virtual base::Future<void> refreshDeviceNetworkIp(bool showLoading = false);
    void resetDeviceNetworkIp();
    // The device went offline: the running lookup stops, the shown address stays.
    void stopDeviceNetworkIpLoadingForOffline();
    // The device is back: retries the direct path when the tunnel runs over the relay.
    base::Future<bool> retryP2pForRelayAfterOnline();

    // ---- Access mode ----
    // Applies `mode` to the current network: in place while connected, else stored for
    // the next connection. An error of the in-place reload reaches the caller.
    base::Future<void> updateAccessMode(AccessMode mode);

signals:
    void uiStateChanged();
    void isSideMenuOpenChanged();
    void deviceNetworkIpChanged();
    void isDeviceNetworkIpLoadingChanged();
    void isNetworkIpVisibleChanged();
    void typedAccessCodeChanged();
    void isAddingNetworkChanged();
    void isNetworkOperationRunningChanged();
    void focusedCodeCellChanged();
    void countdownSecondsChanged();
    void incomingAccessCodeChanged();
    void accessModeChanged();
    void accessModeUpdatingTargetChanged();
    void payUrlChanged();

protected:
    // The session listener: the session's state as page and status.
    void syncStatus();
    // The listener of the shared network state.
    void _handleVpnNetworkChange();
    VpnConnectStatus _resolveHubVpnStatus(const NetworkSessionState& state) const;
    // None: the page stays.
    std::optional<PageStatus> _resolvePageStatus(const NetworkSessionState& state) const;
    bool _shouldSuppressTransientDisconnectWhileConnecting(VpnConnectStatus shown, VpnConnectStatus next,
                                                           const NetworkSessionState& state) const;
    bool _shouldPreserveConnectedAccessModeUi() const;
    bool _shouldHoldHubReconnectConnecting(VpnConnectStatus status) const;
    bool _isSessionConnectFlowActive(const NetworkSessionState& state) const;
    bool _shouldNotifyVpnStatusChanged(VpnConnectStatus next, VpnConnectStatus previous);
    bool _canCommitConnectedRingAndToast() const;
    // Shows the connected ring and toast one frame after a connect succeeded.
    base::Future<void> _notifyConnectionSuccessAfterRingSettles();
    // Single flight with one queued repetition.
    void _requestSystemVpnReconcile(bool resumePolling = true);
    base::Future<void> _refreshVpnStatusAndReconcile(bool resumePolling);

    PageStatus _guardPageStatusTransition(PageStatus current, std::optional<PageStatus> requested) const;
    void _finishCountdown();
    bool _canRunConnectedStaPolling() const;
    void _syncConnectedPollingGate();
    // Virtual so that tests can see each tick.
    virtual base::Future<void> _pollConnectedState();
    bool _isDevicePhysicallyOffline() const;
    bool _canRefreshDeviceNetworkIp() const;
    void _stopDeviceNetworkIpRefreshForSuspendedVpn();
    std::optional<std::string> _deviceNetworkContextId(const NetworkSessionState& state) const;
    void _syncDeviceNetworkIpNetworkContext(const std::optional<std::string>& networkId);
    void _refreshDeviceNetworkIpAfterNetworkChangeIfReady();
    // Cancels the kept lookup with `reason`. Virtual so that tests can see the order
    // in which a UI-state write stops the lookup.
    virtual void _cancelActiveDeviceNetworkIpRequest(const std::string& reason);
    // A lookup of request `sequence` for the network `context` still counts.
    bool _isDeviceNetworkIpRequestCurrent(int sequence, const std::optional<std::string>& context) const;
    // One pass over `uris` in order; true when an address was found. `remaining`: the
    // budget left, none for no budget.
    base::Future<bool> _tryFetchDeviceNetworkIpFromUris(std::vector<QUrl> uris, HttpCancelToken token, int sequence,
                                                        std::optional<std::string> context,
                                                        std::function<base::Duration()> remaining = {});
    // Passes with pauses between them until an address is found or 30 s are gone.
    base::Future<bool> _tryFetchInitialDeviceNetworkIpUntilDeadline(std::vector<QUrl> uris, HttpCancelToken token,
                                                                    int sequence, std::optional<std::string> context);
    void _handlePhysicalNetworkChange();
    void _handleDeviceOnline();
    // Merges the requests of one turn of the event loop into one refresh.
    void _scheduleExitIpRefreshAfterNetworkChange();
    void _syncAccessModeForNetwork(const std::optional<std::string>& networkId);
    void _resetAccessModeSelection();
    base::Future<void> _applyAccessMode(AccessMode mode, bool connected);

    // The access-code flow's steps.
    // Asks the host's connectivity once more: true when online. The access-code
    // probe and the manual connect's check both use it.
    base::Future<bool> _isDeviceOnlineNow();
    base::Future<bool> _isOnlineForAccessCodeSubmit();
    // The page a refused code shows: connected while the add flow keeps it, else the code page.
    PageStatus _accessCodeFailurePage() const;
    VpnConnectStatus _accessCodeFailureVpnStatus(VpnConnectStatus fallback) const;
    // Applies a submission's result; `adding`: the add flow sent the code.
    base::Future<void> _applyAccessCodeResult(NetworkSessionResult result, bool adding);
    void _handleConnectFailure(const NetworkSessionResult& result);
    void _showExistingNetworkUnknown();

    // The network actions' steps.
    base::Future<void> _startConnectionInternal(int sequence);
    bool _isManualConnectCurrent(int sequence) const { return !_isClosed && _manualConnectSequence == sequence; }
    bool _isDeviceKnownOffline() const;
    void _showManualConnectionFailure(bool offline = false);
    void _refreshBusinessStatusAfterConnect();
    // The business status asked of the cloud; a failure is logged, not passed on.
    base::Future<void> _checkBusinessStatus();
    void _resetAfterCurrentNetworkRemoved();
    bool _hasNavigatorContext() const { return _services.navigator && _services.navigator->hasBuildContext(); }

    // Fields the access-code flow, the network actions and the exit-IP display share.
    // A network the cloud removed is being cleaned up locally: the hub stays on the code page.
    bool _isNetworkOperationRunning = false;
    bool isSuspendedAcknowledged = false;
    bool keepConnectedPage = false;
    bool _isHubPageVisible = true;
    bool _isAppInForeground = true;
    bool _holdReconnectOnConnectedPage = false;
    bool _connectRingPending = false;
    bool _isDisconnecting = false;
    std::optional<std::string> _removingNetworkId;
    std::optional<std::string> _retryNetworkId;
    std::optional<std::string> _existingNetworkId;
    int _manualConnectSequence = 0;
    std::optional<base::Future<void>> _manualConnectOperation;
    bool _isSubmittingAccessCode = false;
    std::optional<int> _lastAccessCodeAttemptId;
    std::optional<VpnConnectStatus> _vpnStatusBeforeAdd;
    int _incomingSequence = 0;
    bool _hasFetchedDeviceNetworkIp = false;
    bool _isDeviceNetworkIpFetching = false;
    bool _deviceNetworkContextChanged = false;
    bool _pendingDeviceNetworkIpRefresh = false;
    int _deviceNetworkIpRequestSequence = 0;
    std::optional<std::string> _deviceNetworkIpContextId;
    std::optional<HttpCancelToken> _deviceNetworkIpCancelToken;
    bool _isExitIpRefreshScheduled = false;
    std::set<VpnConnectStatus> _alertedStatuses;
    std::optional<int> _alertAttemptId;
    // The running reconcile's run number, none while none runs.
    std::optional<int> _systemVpnReconcileOperation;
    bool _systemVpnReconcileQueued = false;
    bool _systemVpnReconcileResumePolling = false;
    std::optional<bool> _lastTransportConnected;
    std::optional<std::string> _accessModeNetworkId;

    // Observable fields' writers: each notifies only on a change.
    void setDeviceNetworkIp(const QString& ip);
    void setDeviceNetworkIpLoading(bool loading);
    void setCountdownSeconds(int seconds);
    void setAccessMode(AccessMode mode);
    void setAccessModeUpdatingTarget(std::optional<AccessMode> mode);
    void setAddingNetwork(bool adding);
    void setNetworkOperationRunning(bool running);
    void setIncomingAccessCode(std::optional<HubIncomingAccessCode> code);
    void setPayUrl(const QString& url);

    HubStartServices _services;
    HubNetworkPort& _network;

private:
    void onInit();
    base::Future<void> checkForUpdates();
    base::Future<void> _runSystemVpnReconcile(bool resumePolling);
    // The network whose remembered test results a status change drops.
    std::optional<std::string> _connectionTestNetworkId() const;
    void _invalidateConnectionTests();

    AccessCodeFailurePolicy _policy;
    HubCountdownCoordinator _countdown;
    HubPollingCoordinator _pollingCoordinator;
    HubDeviceIpService _deviceIpService;
    HubNetworkObserverCoordinator _networkObservers;
    // The lookups' pauses, ended when the controller goes.
    base::Pauses _pauses;

    StartConnectionUiState _uiState;
    std::unique_ptr<StartUiField<PageStatus>> _pageSt;
    std::unique_ptr<StartUiField<ChatCodeStatus>> _chatStatu;
    std::unique_ptr<StartUiField<VpnConnectStatus>> _vpnStatu;
    bool _isSideMenuOpen = false;
    QString _deviceNetworkIp;
    bool _isDeviceNetworkIpLoading = false;
    mutable std::optional<bool> _isNetworkIpVisible;
    QString _typedAccessCode;
    bool _isAddingNetwork = false;
    std::optional<HubIncomingAccessCode> _incomingAccessCode;
    int _focusedCodeCell = 0;
    int _countdownSeconds = kCountdownIdleSeconds;
    AccessMode _accessMode = AccessMode::fullAccess;
    std::optional<AccessMode> _accessModeUpdatingTarget;
    QString _payUrl;

    bool _isClosed = false;
    bool _isListeningSession = false;
    std::optional<HubNetworkPort::ListenerId> _sessionListener;
    QMetaObject::Connection _lifecycleConnection;
    int _reconcileRuns = 0;
    // Guards what waits: it goes with the controller.
    base::Lifetime _lifetime;
};

// Before the device screens return to the hub: closes the hub's overlays when the
// hub's controller (`registered`, as the navigator finds it) is there.
void closeHubOverlaysBeforeReturn(QObject* registered);

}  // namespace lumvale
