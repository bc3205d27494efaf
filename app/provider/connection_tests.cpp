/*
 * Builds both connection tests from one wiring and reads the hub's VPN status for the DNS leak
 * test. The hub is looked up through the router on each call, so no pointer to it is kept once its
 * route has gone.
 */
#include "app/provider/connection_tests.h"

#include "app/configs/build_settings.h"
#include "app/pages/connection/hub/logic.h"

namespace lumvale {

std::optional<HubEnums::VpnConnectStatus> RoutedDnsLeakTestConnection::hubVpnStatus() const {
    if (!_router) return std::nullopt;
    const auto* hub = qobject_cast<const StartLogic*>(_router->find(QString::fromLatin1(kStartLogicRegistration)));
    if (!hub) return std::nullopt;
    return hub->vpnStatus();
}

// Members initialise in declaration order: `dnsLeakConnection` and `speedTestNetwork` must stay
// declared before the logic objects that are handed them.
ConnectionTests::ConnectionTests(ConnectionTestsWiring wiring)
    : dnsLeakConnection(wiring.router, wiring.network),
      dnsLeak(DnsLeakTestLogicServices{
          .client = DnsLeakTestService::createClient(build_settings::kDnsLeakOrigin, wiring.httpLog),
          .resolver = wiring.resolver,
          .clock = wiring.clock,
          .networkStore = wiring.networkStore,
          .connection = dnsLeakConnection,
          .texts = wiring.texts,
      }),
      speedTestNetwork(wiring.network),
      speedTest(SpeedTestLogicServices{
          .network = &speedTestNetwork,
          .networkStore = wiring.networkStore,
          .texts = wiring.texts,
          .clock = wiring.clock,
          .createPing = systemTunnelPingFactory(wiring.clock),
      }) {}

}  // namespace lumvale
