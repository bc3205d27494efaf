/*
 * Drives the in-memory peer table through configuration texts and compares what it holds
 * afterwards. The table starts from an INI-style configuration, takes updates through applySet,
 * which returns nullopt on success, and is read back through getText or peers. The longest test
 * carries one table through a P2P candidate's arrival, route switch, return to the cloud peer and
 * removal, so its steps depend on the state left by the ones before. The last test covers the
 * opposite promise: a refused text leaves the table as it was.
 */
#include "standins/tunnel_engine/peer_table.h"

#include "app/awg/p2p/p2p_route_validation_plan.h"

#include <gtest/gtest.h>

namespace lumvale::standin {
namespace {

// The hex form under which the table reports the PublicKey that startedTable gives in base64.
// Change one and the other must follow.
constexpr const char* kCloudHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr const char* kP2pHex = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

PeerTable startedTable() {
    return PeerTable::fromConfigText(
        "[Interface]\nPrivateKey = AQBPDPPGJosQGbeWIF8RUIWUAkTEOslSROadLV6rVfP=\nAddress = 10.8.0.2/32\n"
        "ListenPort = 51999\n\n[Peer]\nPublicKey = AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=\n"
        "Endpoint = 203.0.113.7:51820\nAllowedIPs = 10.8.0.0/24, 192.168.50.0/24\nPersistentKeepalive = 25\n");
}

// A nullopt for routes leaves the peer without allowed IPs, as a candidate is before the switch.
Peers peer(std::string key, std::string endpoint, std::optional<std::string> routes, std::int64_t keepalive,
           bool isP2p) {
    Peers p;
    p.publicKey = std::move(key);
    p.endPoint = std::move(endpoint);
    p.allowedIps = std::move(routes);
    p.persistentkeepalive = keepalive;
    p.isP2p = isP2p;
    return p;
}

NetConfig config(std::vector<Peers> peers) {
    NetConfig c;
    c.peers = std::move(peers);
    return c;
}

TEST(PeerTable, ShowsTheStartConfigurationAsGetText) {
    const PeerTable table = startedTable();
    EXPECT_EQ(table.listenPort(), 51999);
    // The comparison is exact, so line order counts too: allowed IPs keep their configured order,
    // and the counters stay zero because no traffic has passed.
    EXPECT_EQ(table.getText(),
              "private_key=010b05c198d5c544791ab0ea7e5a1cd9e071e2367a4fc559770c6735369a3392\n"
              "listen_port=51999\n"
              "public_key=" + std::string(kCloudHex) + "\n"
              "endpoint=203.0.113.7:51820\n"
              "last_handshake_time_sec=0\nlast_handshake_time_nsec=0\ntx_bytes=0\nrx_bytes=0\n"
              "persistent_keepalive_interval=25\n"
              "allowed_ip=10.8.0.0/24\nallowed_ip=192.168.50.0/24\n"
              "errno=0\n");
}

// The engine takes every text the application's builders write, in the order
// of a P2P path's life, and ends where the texts say.
TEST(PeerTable, AppliesTheBuildersTextsInOrder) {
    PeerTable table = startedTable();
    const Peers cloud = peer(kCloudHex, "203.0.113.7:51820", "10.8.0.0/24, 192.168.50.0/24", 25, false);
    const Peers candidate = peer(kP2pHex, "[2001:DB8::1]:40000", std::nullopt, 3, true);

    // ASSERT, because the checks below index the second peer.
    ASSERT_EQ(table.applySet(P2PRouteValidationPlan::buildCandidateUapi(candidate)), std::nullopt);
    ASSERT_EQ(table.peers().size(), 2u);
    // The address was given as 2001:DB8::1, so the table is expected to normalise it to lower
    // case.
    EXPECT_EQ(table.peers()[1].endpoint, "[2001:db8::1]:40000");
    EXPECT_TRUE(table.peers()[1].allowRoaming);
    EXPECT_TRUE(table.peers()[1].allowedIps.empty());

    Peers cloudWithoutRoutes = cloud;
    cloudWithoutRoutes.allowedIps = std::nullopt;
    Peers candidateWithRoutes = candidate;
    candidateWithRoutes.allowedIps = cloud.allowedIps;
    const NetConfig switched = config({cloudWithoutRoutes, candidateWithRoutes});
    ASSERT_EQ(table.applySet(P2PRouteValidationPlan::buildRouteSwitchUapi(switched)), std::nullopt);
    EXPECT_TRUE(P2PRouteValidationPlan::runtimeRoutingConfigMatches(table.getText(), switched));

    ASSERT_EQ(table.applySet(P2PRouteValidationPlan::buildFullUapi(config({cloud}))), std::nullopt);
    EXPECT_TRUE(P2PRouteValidationPlan::runtimeRoutingConfigMatches(table.getText(), config({cloud})));

    ASSERT_EQ(table.applySet(P2PRouteValidationPlan::buildCandidateUapi(candidate)), std::nullopt);
    // The candidate was added again just above, since the removal needs it present; afterwards the
    // routing must match the cloud-only configuration.
    ASSERT_EQ(table.applySet(P2PRouteValidationPlan::buildCandidateRemovalUapi({config({cloud}), candidate, {}})),
              std::nullopt);
    EXPECT_TRUE(P2PRouteValidationPlan::runtimeRoutingConfigMatches(table.getText(), config({cloud})));

    // The access-mode peer policy rewrites the cloud peer's routes in place.
    ASSERT_EQ(table.applySet(std::string("public_key=") + kCloudHex +
                             "\nreplace_allowed_ips=true\nallowed_ip=10.8.0.0/24\nallowed_ip=0.0.0.0/0\n"),
              std::nullopt);
    EXPECT_EQ(table.peers()[0].allowedIps, (std::vector<std::string>{"10.8.0.0/24", "0.0.0.0/0"}));
}

TEST(PeerTable, RefusesABadTextWithoutChangingAnything) {
    PeerTable table = startedTable();
    const std::string before = table.getText();
    // The bad lines are an IPv4 prefix above 32, an endpoint with no peer selected, a private key
    // that is too short, and a device-level line after a peer has begun. The first and last open
    // with a key the table doesn't hold, so a table that applied lines as it read them would be
    // left with an extra peer.
    for (const std::string& text : {std::string("public_key=") + kP2pHex + "\nendpoint=10.0.0.1:1\nallowed_ip=10.0.0.0/99\n",
                                   std::string("endpoint=10.0.0.1:1\n"), std::string("private_key=00\n"),
                                   std::string("public_key=") + kP2pHex + "\nreplace_peers=true\n"}) {
        EXPECT_NE(table.applySet(text), std::nullopt) << text;
        EXPECT_EQ(table.getText(), before);
    }
}

}  // namespace
}  // namespace lumvale::standin
