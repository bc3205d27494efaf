#pragma once
// What the hub's view uses of the application, built once the application's objects
// are: the network controller as the hub page's port, the platform's reduced-motion
// setting, the connection-test dialogs' dismisser, the speed-test and DNS-leak popups, the `StartBinding`
// singleton the hub view attaches its state through, and the `AdvancedSettingsViews` singleton
// through which the advanced-settings page reads and changes the hub's access mode. Thread
// rule: UI thread; the engine, the objects and the views outlive it.
#include "app/controller/network_controller.h"
#include "app/pages/connection/connection_test_popup_dismisser.h"
#include "app/pages/connection/hub/binding.h"
#include "app/pages/connection/dns_leak_test/view/connection_dns_leak_test_popup.h"
#include "app/pages/connection/speed_test/connection_speed_test_popup.h"
#include "app/pages/personal/advanced_settings/advanced_settings_state.h"
#include "app/provider/connection_tests.h"
#include "app/provider/view_objects.h"
#include "app/widgets/reduced_motion.h"

#include <QQmlEngine>

#include <memory>

namespace engine {
class UrlLauncherPlugin;
}

namespace lumvale {

// The network controller as the hub page reads it.
class NetworkControllerHubPage final : public HubPageNetworkPort {
public:
    explicit NetworkControllerHubPage(NetworkController& network) : _network(network) {}

    const NetworkSessionState& sessionState() const override { return _network.sessionState(); }
    std::optional<std::string> activeNetworkId() const override { return _network.activeNetworkId(); }
    std::optional<std::string> selectedNetworkId() const override { return _network.selectedNetworkId(); }
    bool canRemoveCurrentNetwork() const override { return _network.canRemoveCurrentNetwork(); }
    std::optional<std::string> selectedNetworkName() const override { return _network.selectedNetworkName(); }
    std::vector<NetworkConnectInfoM> localNetworks() const override { return _network.localNetworks(); }
    bool hasSavedNetworks() const override { return _network.hasSavedNetworks(); }
    base::Future<bool> refreshJoinedMemberships(bool force) override { return _network.refreshJoinedMemberships(force); }
    base::Future<BaseResponse<std::vector<NetworkConnectInfoM>>> loadJoinedMemberships(
        HttpCancelToken cancelToken) override {
        return _network.loadJoinedMemberships(std::move(cancelToken));
    }
    base::Future<bool> renameSavedNetwork(std::string networkId, std::string name) override {
        return _network.renameSavedNetwork(std::move(networkId), std::move(name));
    }
    base::Future<void> ensureRuntimeInitialized() override { return _network.ensureRuntimeInitialized(); }
    ListenerId addListener(Listener listener) override { return _network.addListener(std::move(listener)); }
    void removeListener(ListenerId id) override { _network.removeListener(id); }

private:
    NetworkController& _network;
};

struct HubPageViews {
    HubPageViews(QQmlEngine& engine, NetworkController& network, ViewObjects& views, const TranslationPort& texts,
                 engine::UrlLauncherPlugin* urlLauncher, ConnectionTests& tests, WebPages& webPages);
    HubPageViews(const HubPageViews&) = delete;
    HubPageViews& operator=(const HubPageViews&) = delete;

    NetworkControllerHubPage network;
    std::unique_ptr<ReducedMotion> reducedMotion = makeReducedMotion();
    ConnectionTestPopupDismisser dismisser;
    // The connected page's test action opens it.
    ConnectionSpeedTestPopup speedTestPopup;
    // The hub hands its two operations to the connected page, which offers neither.
    ConnectionDnsLeakTestPopup dnsLeakTestPopup;
    NavigatorNetworkSwitcherHost switcherHost;
    StartBinding binding;
    AdvancedSettingsViews advancedSettings;
};

}  // namespace lumvale
