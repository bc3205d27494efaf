#pragma once
// The one object through which the screens start, switch, disconnect, remove
// and rename networks, change the access mode and read the current network's
// state. It keeps no state of its own: it reads the provider and the session
// coordinator and forwards operations to them. Every notification of either
// reaches its own listeners and `changed` once.
//
// Thread rule: UI thread only. The provider and the coordinator must outlive
// the controller, which stops listening to both when it is destroyed. Not
// guaranteed: that a forwarded operation still running then stops.
//
// It is also what the splash screen loads and replaces the joined networks through.
#include "app/network/session/network_session_coordinator.h"
#include "app/pages/connection/hub/services/hub_start_ports.h"
#include "app/pages/splash/splash/splash_membership.h"
#include "app/provider/network_provider.h"
#include "app/utils/log_export/device_connect_info_source.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class NetworkController : public QObject,
                          public DeviceConnectInfoSource,
                          public HubNetworkPort,
                          public SplashMembership {
    Q_OBJECT

public:
    using Listener = std::function<void()>;
    using ListenerId = std::uint64_t;

    NetworkController(NetworkProvider& provider, NetworkSessionCoordinator& coordinator);
    ~NetworkController() override;
    NetworkController(const NetworkController&) = delete;
    NetworkController& operator=(const NetworkController&) = delete;

    // ---- What the screens read ----
    NetworkStatus status() const;
    const NetworkSessionState& sessionState() const override { return _coordinator.state(); }
    std::optional<std::string> activeNetworkId() const override { return _coordinator.activeNetworkId(); }
    // The network being switched to while a switch runs, else the active one.
    std::optional<std::string> selectedNetworkId() const override;
    std::optional<std::string> selectedNetworkName() const;
    std::optional<std::string> selectedDeviceModel() const;
    const std::optional<std::string>& networkName() const { return _provider.networkName(); }
    std::vector<NetworkConnectInfoM> localNetworks() const override { return _provider.localNetworks(); }
    int joinedNetworkCount() const override { return static_cast<int>(_provider.localNetworks().size()); }
    bool hasSavedNetworks() const { return joinedNetworkCount() > 0; }
    // Whether the host has a network at all (not the tunnel).
    bool isConnected() const override { return _provider.isConnected(); }
    bool isVpnTransportUp() const override { return _coordinator._isVpnTransportUp(); }
    bool canRemoveCurrentNetwork() const;
    bool supportsCurrentAccessModeRouteReload() const override { return _coordinator.supportsCurrentAccessModeRouteReload(); }

    // The provider's current connect info; also the device-log export's.
    std::optional<NetworkConnectInfoM> connectInfoM() const override { return _provider.connectInfo(); }
    // The device-log export's view: a connected session whose tunnel is up.
    bool canTest() const override;

    // ---- Operations, forwarded ----
    base::Future<NetworkSessionResult> connectByAccessCode(std::string code) override;
    base::Future<NetworkSessionResult> addNetworkByAccessCode(std::string code) override;
    base::Future<NetworkSessionResult> connectByQr(std::optional<NetworkScanSimpleInfo> payload);
    // True when the session ended connected.
    base::Future<bool> connectSavedNetwork(std::string networkId) override;
    base::Future<bool> switchToNetwork(std::string networkId) override;
    base::Future<void> disconnectCurrentNetwork(std::optional<std::string> networkId = std::nullopt) override;
    base::Future<bool> clearCurrentNetwork(std::string networkId) override;
    base::Future<bool> clearCurrentNetworkLocalOnly(std::string networkId) override;
    base::Future<bool> removeSavedNetwork(std::string networkId) override;
    base::Future<bool> renameSavedNetwork(std::string networkId, std::string name);
    base::Future<BaseResponse<std::vector<NetworkConnectInfoM>>> loadJoinedMemberships(
        std::optional<HttpCancelToken> cancelToken = std::nullopt);
    base::Future<bool> refreshJoinedMemberships(bool force = false) override;
    base::Future<std::optional<NetworkFailureReason>> refreshDisconnectReason() override;
    base::Future<std::optional<std::string>> getPayUrl() override;
    // True only when the session is connected with the new mode applied.
    base::Future<bool> reloadAccessModeForCurrentNetwork(AccessMode mode) override;
    base::Future<bool> retryP2pForCurrentRelay() override;
    base::Future<std::optional<VpnStage>> refreshVpnStatus() override;
    base::Future<bool> adoptExternalAppleVpn();
    base::Future<void> ensureRuntimeInitialized();
    // The device-connectivity flag after asking the facility once more.
    base::Future<bool> refreshConnectivity() override;
    base::Future<void> initialize() override;
    void initLocalNetworks() override;
    // Empties the joined list.
    void applyJoinedMembership() override;
    void applyJoinedMemberships(const std::optional<std::string>& activeNetworkId,
                                const std::vector<NetworkConnectInfoM>& networks) override;
    base::Future<void> removeByWebNotEvent();
    NetworkProvider::ListenerId addProviderListener(Listener listener) override;
    void removeProviderListener(NetworkProvider::ListenerId id) override;
    NetworkSessionCoordinator::ListenerId addSessionListener(Listener listener) override;
    void removeSessionListener(NetworkSessionCoordinator::ListenerId id) override;

    // The controller's own observers, called synchronously on every change.
    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);

signals:
    void changed();

private:
    void _onProviderChanged();
    static base::Future<bool> _connectedResult(base::Future<NetworkSessionResult> result, bool requireApplied);

    NetworkProvider& _provider;
    NetworkSessionCoordinator& _coordinator;
    NetworkProvider::ListenerId _providerListener;
    NetworkSessionCoordinator::ListenerId _sessionListener;
    std::map<ListenerId, Listener> _listeners;
    ListenerId _nextListenerId = 0;
};

}  // namespace lumvale
