/*
 * Collects bypass targets from the known API addresses, the relay endpoint of a config and a
 * snapshot of update-host addresses, and checks their order, reasons and filtering. The known
 * addresses sit in a static list that is set before collecting, while the config and the snapshot
 * are passed in. A separate test turns finished targets into FirewallBypass lines at the end of a
 * config text and needs no fixture.
 */
#include "app/awg/bypass/bypass_resolver.h"

#include "app/awg/bypass/maintenance_host_cache.h"
#include "tests/app/configs/deployment_test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using Snapshot = std::map<std::string, std::vector<std::string>>;

NetConfig relayConfig(const char* endpoint) {
    NetConfig config;
    config.updInterface = UdpInterface{};
    config.updInterface->privateKey = "key";
    config.updInterface->address = "10.0.0.2/32";
    Peers relay;
    relay.publicKey = "relay";
    relay.endPoint = endpoint;
    relay.allowedIps = "0.0.0.0/0";
    config.peers = std::vector<Peers>{relay};
    return config;
}

// Release environment, current API addresses known, update metadata on "update.test.invalid".
class MaintenanceTargets : public ::testing::Test {
protected:
    static DeploymentSettings settings() {
        DeploymentSettings settings = test::testDeploymentSettings();
        settings.updateOrigin = "https://update.test.invalid";
        return settings;
    }
    test::ScopedDeployment deployment{settings()};
};

TEST_F(MaintenanceTargets, CollectTheApiTheRelayAndTheUpdateHostInOrder) {
    AppGlobalData::serverIps = {"203.0.113.9", "10.0.0.1"};
    const Snapshot snapshot{{"update.test.invalid", {"203.0.113.50", "127.0.0.1", "2001:db8::7"}}};
    // The spaces round host and port are trimmed. The one endpoint gives two UDP targets on the
    // same address, one with its own port 51820 and one with port 62000.
    const std::vector<BypassTarget> targets =
        BypassResolver::collectMaintenanceTargets(relayConfig(" 198.51.100.77 : 51820 "), snapshot);
    std::vector<std::string> texts;
    for (const BypassTarget& target : targets) texts.push_back(target.toString());
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "BypassTarget(host=api-release.test.invalid, ip=203.0.113.9, port=443, protocol=tcp, "
                         "reason=control_plane_current)",
                         // the current region's fallback counts as a known address
                         "BypassTarget(host=api-release.test.invalid, ip=198.51.100.1, port=443, protocol=tcp, "
                         "reason=control_plane_current)",
                         "BypassTarget(host=198.51.100.77, ip=198.51.100.77, port=51820, protocol=udp, "
                         "reason=vpn_transport_endpoint)",
                         "BypassTarget(host=198.51.100.77, ip=198.51.100.77, port=62000, protocol=udp, "
                         "reason=p2p_stun_probe)",
                         "BypassTarget(host=update.test.invalid, ip=203.0.113.50, port=443, protocol=tcp, "
                         "reason=update_metadata)",
                         "BypassTarget(host=update.test.invalid, ip=2001:db8::7, port=443, protocol=tcp, "
                         "reason=update_metadata)"}));
    // Only the API targets count here, so the relay and update addresses are left out.
    EXPECT_EQ(BypassResolver::collectControlPlaneIps(targets), (std::vector<std::string>{"203.0.113.9", "198.51.100.1"}));
    EXPECT_EQ(targets[0].toMap(), (engine::EncodableMap{{"host", "api-release.test.invalid"},
                                                       {"ip", "203.0.113.9"},
                                                       {"port", 443},
                                                       {"protocol", "tcp"},
                                                       {"reason", "control_plane_current"}}));
}

TEST_F(MaintenanceTargets, AnUnusableRelayEndpointGivesNoRelayTargets) {
    // Ports 0 and 65536 fall just outside 1 to 65535. The others have a bad or missing part, a
    // name or bracketed IPv6 where an IPv4 literal is needed, or a private, loopback, link-local
    // or multicast address.
    for (const char* endpoint : {"198.51.100.77:0", "198.51.100.77:65536", "198.51.100.77:port", "198.51.100.77:",
                                 ":51820", "relay.test.invalid:51820", "[2001:db8::1]:51820", "192.168.1.1:51820",
                                 "127.0.0.1:51820", "169.254.1.1:51820", "239.1.1.1:51820"}) {
        // The empty snapshot gives no update targets either, so just the API ones may remain.
        for (const BypassTarget& target : BypassResolver::collectMaintenanceTargets(relayConfig(endpoint), {})) {
            EXPECT_EQ(target.reason, "control_plane_current") << endpoint;
        }
    }
}

TEST(FirewallBypassRules, FollowTheLastLineOfTheTextWithOneLineBreak) {
    const std::vector<BypassTarget> targets{{"relay", "198.51.100.77", 51820, "udp", "vpn_transport_endpoint"},
                                            {"api", "2001:db8::5", 443, "tcp", "control_plane_current"}};
    // Three trailing line breaks shrink to one before the rules are added, and an IPv6 address
    // gets brackets to set it apart from its port.
    EXPECT_EQ(BypassResolver::appendFirewallBypassRules("[Peer]\nEndpoint = 198.51.100.77:51820\n\n\n", targets),
              "[Peer]\nEndpoint = 198.51.100.77:51820\n"
              "FirewallBypass = udp/198.51.100.77:51820\n"
              "FirewallBypass = tcp/[2001:db8::5]:443\n");
    // Without targets the text comes back untouched, its blank line included.
    EXPECT_EQ(BypassResolver::appendFirewallBypassRules("[Interface]\n \t\n", {}), "[Interface]\n \t\n");
}

}  // namespace
