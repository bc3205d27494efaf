/*
 * Checks how the engine's key=value text dump is read, once as totals over all peers and once as a
 * list of peers. In the list a public_key line opens a new peer and the lines after it belong to
 * that peer. Malformed or out-of-range values must not make parsing fail. The parsed list is then
 * compared with an expected cloud peer.
 */
#include "app/awg/p2p/awg_runtime_configuration.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// One key in two spellings: the dump carries hex, while the caller of matchesCloudFallback passes
// base64.
constexpr const char* kKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr const char* kKeyBase64 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";

UtcMillis at(std::int64_t millis) { return UtcMillis(std::chrono::milliseconds(millis)); }

TEST(AwgRuntimeSnapshot, TakesTheNewestHandshakeAndSumsCounters) {
    const auto snapshot = AwgRuntimeSnapshot::parse(
        "private_key=ab\npublic_key=aa\nlast_handshake_time_sec=100\nlast_handshake_time_nsec=0\nrx_bytes=10\n"
        "tx_bytes=-4\npublic_key=bb\nlast_handshake_time_sec=200\nlast_handshake_time_nsec=5000000\nrx_bytes=5\n"
        "tx_bytes=7\nerrno=0\n");
    // The newest handshake wins: 200 s plus 5000000 ns is 200005 ms.
    EXPECT_EQ(snapshot.latestHandshake, at(200'005));
    EXPECT_EQ(snapshot.rxBytes, 15);
    // The negative count of -4 is left out rather than subtracted, so only the 7 remains.
    EXPECT_EQ(snapshot.txBytes, 7);
    EXPECT_EQ(snapshot.toString(),
              "AwgRuntimeSnapshot(latestHandshake: 1970-01-01 00:03:20.005Z, rxBytes: 15, txBytes: 7)");
}

TEST(AwgRuntimeSnapshot, SurvivesCountersBeyondRange) {
    const auto snapshot = AwgRuntimeSnapshot::parse(
        "rx_bytes=9223372036854775807\nrx_bytes=9223372036854775807\nrx_bytes=99999999999999999999\n"
        "last_handshake_time_sec=9223372036854775807\n");
    // The sum stops at the largest value instead of wrapping round. The handshake's seconds do not
    // fit once turned into milliseconds, so there is no handshake at all.
    EXPECT_EQ(snapshot.rxBytes, INT64_MAX);
    EXPECT_EQ(snapshot.latestHandshake, std::nullopt);
}

TEST(AwgRuntimeConfiguration, ReadsPeerSections) {
    const auto configuration = AwgRuntimeConfiguration::parse(
        "allowed_ip=9.9.9.9/32\nprivate_key=ab\n"
        "public_key=aa\nendpoint=10.0.0.1:51820\nallowed_ip=10.0.0.0/8\nallowed_ip=10.0.0.0/8\n"
        "allowed_ip=1.1.1.1/32\nallowed_ip=\npersistent_keepalive_interval=x\nlast_handshake_time_sec=0\n"
        "public_key=bb\r\nlast_handshake_time_sec=100\nlast_handshake_time_nsec=999999\n"
        "persistent_keepalive_interval=25\n=orphan\n");
    ASSERT_EQ(configuration.peers().size(), 2u);
    const AwgRuntimePeerSnapshot& first = configuration.peers()[0];
    EXPECT_EQ(first.publicKey, "aa");
    EXPECT_EQ(first.endpoint, "10.0.0.1:51820");
    // Sorted, without the repeated route and the empty one. The route before the first public_key
    // belongs to no peer.
    EXPECT_EQ(first.allowedIps, (std::vector<std::string>{"1.1.1.1/32", "10.0.0.0/8"}));
    EXPECT_EQ(first.persistentKeepalive, 0);
    // Zero seconds means no handshake yet, not the year 1970.
    EXPECT_EQ(first.lastHandshake, std::nullopt);
    const AwgRuntimePeerSnapshot& second = configuration.peers()[1];
    EXPECT_EQ(second.endpoint, "");
    EXPECT_TRUE(second.allowedIps.empty());
    EXPECT_EQ(second.persistentKeepalive, 25);
    // 999999 ns is less than a millisecond and is dropped.
    EXPECT_EQ(second.lastHandshake, at(100'000));
}

TEST(AwgRuntimeConfiguration, MatchesCloudFallbackOnlyForTheOneExpectedPeer) {
    const std::string cloud = std::string("public_key=") + kKeyHex +
                              "\nendpoint=[2001:db8::1]:51820\npersistent_keepalive_interval=25\n"
                              "allowed_ip=10.8.0.0/24\nallowed_ip=192.168.0.0/16\n";
    // Another order and a repeated route still match, as the routes are compared as a set.
    const std::vector<std::string> routes = {"192.168.0.0/16", "10.8.0.0/24", "10.8.0.0/24"};
    const auto single = AwgRuntimeConfiguration::parse(cloud);
    EXPECT_TRUE(single.matchesCloudFallback(routes, kKeyBase64, "[2001:DB8::1]:51820", 25));
    EXPECT_FALSE(single.matchesCloudFallback(routes, kKeyBase64, "[2001:DB8::1]:51820", 3));
    EXPECT_FALSE(single.matchesCloudFallback({"10.8.0.0/24"}, kKeyBase64, "[2001:DB8::1]:51820", 25));
    EXPECT_FALSE(single.matchesCloudFallback(routes, kKeyBase64, "not an endpoint", 25));
    // A second peer rules out the match even though the first one still fits.
    const auto two = AwgRuntimeConfiguration::parse(cloud + "public_key=" + std::string(64, 'b') + "\n");
    EXPECT_FALSE(two.matchesCloudFallback(routes, kKeyBase64, "[2001:DB8::1]:51820", 25));
}

}  // namespace
}  // namespace lumvale
