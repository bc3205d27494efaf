#pragma once
// The connection tests whose results the hub invalidates when the tunnel's state
// changes and whose popups show them: built once over the application's objects,
// so that a result stays remembered between openings of its popup.
//
// Thread rule: UI thread only. The router, the network controller, the store,
// the resolver and the clock outlive the tests.
#include "app/controller/network_controller.h"
#include "app/pages/connection/dns_leak_test/logic.h"
#include "app/pages/connection/speed_test/logic.h"
#include "app/routes/app_router.h"

namespace lumvale {

class LoganHttpRecorder;

// The hub's VPN status while its route is on the stack, else the network
// controller's status; the current network from the network controller.
class RoutedDnsLeakTestConnection final : public DnsLeakTestConnection {
public:
    // `router` null: there are no views, so there is never a hub.
    RoutedDnsLeakTestConnection(const AppRouter* router, const NetworkController& network)
        : _router(router), _network(network) {}

    std::optional<HubEnums::VpnConnectStatus> hubVpnStatus() const override;
    std::optional<NetworkStatus> networkStatus() const override { return _network.status(); }
    std::optional<NetworkConnectInfoM> connectInfoM() const override { return _network.connectInfoM(); }

private:
    const AppRouter* _router;
    const NetworkController& _network;
};

// The network controller as the speed test reads it.
class NetworkControllerSpeedTest final : public SpeedTestNetwork {
public:
    explicit NetworkControllerSpeedTest(NetworkController& network) : _network(network) {}

    NetworkStatus status() const override { return _network.status(); }
    bool isVpnTransportUp() const override { return _network.isVpnTransportUp(); }
    std::optional<NetworkConnectInfoM> connectInfoM() const override { return _network.connectInfoM(); }
    std::optional<std::string> selectedDeviceModel() const override { return _network.selectedDeviceModel(); }
    QMetaObject::Connection listen(QObject* context, std::function<void()> listener) override {
        return QObject::connect(&_network, &NetworkController::changed, context, std::move(listener));
    }

private:
    NetworkController& _network;
};

struct ConnectionTestsWiring {
    const AppRouter* router;
    NetworkController& network;
    NetworkStore& networkStore;
    HostResolver& resolver;
    LoganHttpRecorder& httpLog;
    const TranslationPort& texts;
    base::Clock& clock;
};

struct ConnectionTests {
    explicit ConnectionTests(ConnectionTestsWiring wiring);

    RoutedDnsLeakTestConnection dnsLeakConnection;
    ConnectionDnsLeakTestLogic dnsLeak;
    NetworkControllerSpeedTest speedTestNetwork;
    // One controller for the hub, the popup and the page; dropping it cancels its run.
    ConnectionSpeedTestLogic speedTest;
};

}  // namespace lumvale
