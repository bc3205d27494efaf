/*
 * Checks the way back from a direct path to the cloud peer, and separately the parsing of a cloud
 * channel address. A command is first built from a configuration and a route string, or refused
 * with an exact message. A transaction then writes the command's text through one callback and, on
 * success, passes the cloud-only configuration to a second one. The fixture plays both callbacks,
 * so a test must fill its scripted answers before it executes the command. Refusals, retries and
 * addresses are tables in which each row is a test.
 */
#include "app/awg/p2p/p2p_cloud_channel_ip.h"
#include "app/awg/p2p/p2p_cloud_fallback.h"
#include "app/awg/p2p/p2p_route_validation_plan.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "base/async/fake_clock.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {
namespace {

// One key in two forms: the configuration holds the Base64 text and the engine's text holds the
// hexadecimal one. The tests compare both, so the two constants must change together.
constexpr const char* kCloudPeerKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
constexpr const char* kCloudPeerKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr const char* kP2pKey = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=";

// The routes here differ on purpose from those the tests pass through routes(), so a result shows
// which source it took them from. The endpoint is a parameter because several refusals turn on it
// alone.
Peers cloudPeer(std::string endpoint = "203.0.113.9:51820") {
    Peers peer;
    peer.publicKey = kCloudPeerKey;
    peer.endPoint = std::move(endpoint);
    peer.allowedIps = "10.9.0.0/16";
    peer.persistentkeepalive = 21;
    return peer;
}

// The isP2p flag is what sets this peer apart from the cloud peer. It has an endpoint and routes
// of its own, so a command that kept it by mistake would still look well formed.
Peers p2pPeer() {
    Peers peer;
    peer.publicKey = kP2pKey;
    peer.endPoint = "198.51.100.4:40000";
    peer.allowedIps = "10.0.0.0/24";
    peer.isP2p = true;
    return peer;
}

NetConfig configWith(std::vector<Peers> peers) {
    NetConfig config;
    config.peers = std::move(peers);
    return config;
}

// Takes an optional so that a connection without any AllowedIPs can be told apart from one whose
// text holds no usable item. Both must be refused.
Connection routes(std::optional<std::string> allowedIps) {
    Connection connection;
    connection.target = "10.9.0.1";
    connection.allowedIps = std::move(allowedIps);
    return connection;
}

// Returns the message instead of letting the exception out, so a table row can state it as text.
// If nothing is thrown the result is "no error", which matches no expected message and makes the
// row fail readably.
std::string failureOf(const std::function<void()>& build) {
    try {
        build();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no error";
}

TEST(P2PFallbackCommand, WritesTheCloudPeerWithItsCanonicalRoutes) {
    const auto command = P2PFallbackCommand::fromSnapshot(configWith({p2pPeer(), cloudPeer()}),
                                                          routes("10.0.0.0/24, 10.0.0.5 ,,10.0.0.0/24"));
    // The order of lines matters in WireGuard's UAPI text: replace_peers comes before any peer,
    // and the lines after a public_key belong to that peer. The whole text is compared, so a moved
    // or additional line fails too.
    EXPECT_EQ(command.uapiConfig, std::string("replace_peers=true\npublic_key=") + kCloudPeerKeyHex +
                                      "\nendpoint=203.0.113.9:51820\npersistent_keepalive_interval=21\n"
                                      "replace_allowed_ips=true\nallowed_ip=10.0.0.0/24\nallowed_ip=10.0.0.5/32\n");
    EXPECT_EQ(command.routeCount, 2);
    EXPECT_EQ(command.peerCount, 1);
    EXPECT_EQ(command.cloudPublicKey, kCloudPeerKey);
    EXPECT_EQ(command.cloudPublicKeyHex(), kCloudPeerKeyHex);
    EXPECT_TRUE(command.replacesPeerSet());
    ASSERT_EQ(command.cloudOnlyConfig.peers->size(), 1u);
    Peers expected = cloudPeer();
    expected.allowedIps = "10.0.0.0/24,10.0.0.5/32";
    EXPECT_EQ(command.cloudPeer(), expected);
    EXPECT_EQ(command.cloudRoutes(), (std::vector<std::string>{"10.0.0.0/24", "10.0.0.5/32"}));
}

TEST(P2PFallbackCommand, GivesABareIpv6AddressAHostPrefix) {
    const auto command = P2PFallbackCommand::fromSnapshot(configWith({cloudPeer()}), routes("fd00::5,10.0.0.5"));
    // The IPv6 address is given first but comes out second, so the list does not keep the input's
    // order. A bare address gets the full length of its family: /32 for IPv4 and /128 for IPv6.
    EXPECT_EQ(command.cloudRoutes(), (std::vector<std::string>{"10.0.0.5/32", "fd00::5/128"}));
    EXPECT_NE(command.uapiConfig.find("\nallowed_ip=fd00::5/128\n"), std::string::npos);
}

TEST(P2PFallbackCommand, EffectiveConfigUsesItsOnlyPeersOwnRoutes) {
    const auto command = P2PFallbackCommand::fromEffectiveCloudConfig(configWith({cloudPeer()}));
    EXPECT_EQ(command.cloudRoutes(), (std::vector<std::string>{"10.9.0.0/16"}));
}

struct RefusedCase {
    std::string name;
    // Holds the whole build as a callable, so the exception is thrown inside failureOf and not
    // while the table of cases is being set up.
    std::function<void()> build;
    std::string error;
};

class P2PFallbackCommandRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(P2PFallbackCommandRefuses, WithItsMessage) { EXPECT_EQ(failureOf(GetParam().build), GetParam().error); }

// Four messages are told apart: no usable cloud peer, no routes at all, a route that is not a
// prefix, and an effective configuration that is not exactly one cloud peer. A peer with a bad
// endpoint counts as unavailable, just like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Snapshots, P2PFallbackCommandRefuses,
    testing::Values(
        RefusedCase{"OnlyP2pPeers",
                    [] { P2PFallbackCommand::fromSnapshot(configWith({p2pPeer()}), routes("10.0.0.0/24")); },
                    "Cloud peer is unavailable for P2P fallback."},
        RefusedCase{"NoPeers", [] { P2PFallbackCommand::fromSnapshot(NetConfig{}, routes("10.0.0.0/24")); },
                    "Cloud peer is unavailable for P2P fallback."},
        RefusedCase{"EmptyEndpoint",
                    [] { P2PFallbackCommand::fromSnapshot(configWith({cloudPeer("")}), routes("10.0.0.0/24")); },
                    "Cloud peer is unavailable for P2P fallback."},
        // The endpoint is written as held: a line break would add a line of the engine's text.
        RefusedCase{"EndpointWithLineBreak",
                    [] {
                        P2PFallbackCommand::fromSnapshot(configWith({cloudPeer("203.0.113.9:51820\nremove=true")}),
                                                         routes("10.0.0.0/24"));
                    },
                    "Cloud peer is unavailable for P2P fallback."},
        RefusedCase{"EndpointWithTab",
                    [] {
                        P2PFallbackCommand::fromSnapshot(configWith({cloudPeer("203.0.113.9:\t51820")}),
                                                         routes("10.0.0.0/24"));
                    },
                    "Cloud peer is unavailable for P2P fallback."},
        RefusedCase{"NoRoutes", [] { P2PFallbackCommand::fromSnapshot(configWith({cloudPeer()}), routes(" , ")); },
                    "Cloud AllowedIPs are unavailable for P2P fallback."},
        RefusedCase{"AbsentRoutes",
                    [] { P2PFallbackCommand::fromSnapshot(configWith({cloudPeer()}), routes(std::nullopt)); },
                    "Cloud AllowedIPs are unavailable for P2P fallback."},
        RefusedCase{"RouteThatIsNoAddress",
                    [] {
                        // The line break sits inside a route item, so the item is not a valid
                        // prefix and the build fails as a whole. Skipping or copying the item
                        // would either lose a route silently or put a remove line into the
                        // engine's text.
                        P2PFallbackCommand::fromSnapshot(configWith({cloudPeer()}),
                                                         routes("10.0.0.0/24\nremove=true"));
                    },
                    "Invalid AllowedIP prefix."},
        RefusedCase{"TwoEffectivePeers",
                    [] { P2PFallbackCommand::fromEffectiveCloudConfig(configWith({cloudPeer(), cloudPeer()})); },
                    "Expected exactly one effective cloud peer"},
        RefusedCase{"EffectiveP2pPeer",
                    [] { P2PFallbackCommand::fromEffectiveCloudConfig(configWith({p2pPeer()})); },
                    "Expected exactly one effective cloud peer"}),
    [](const auto& info) { return info.param.name; });

TEST(P2PFallbackCommand, AnInvalidCloudKeyFailsWithTheKeyConversionsError) {
    Peers peer = cloudPeer();
    // An undecodable key keeps its own exception type and is not folded into the message for an
    // unavailable cloud peer, so callers can tell the two apart.
    peer.publicKey = "not a key";
    EXPECT_THROW(P2PFallbackCommand::fromSnapshot(configWith({peer}), routes("10.0.0.0/24")), KeyFormatError);
}

// A scripted engine: each write answers the next result.
class FallbackTransaction : public testing::Test {
protected:
    struct Write {
        std::int64_t configVersion;
        GrpcConfigUpdateScope scope;
        std::string text;
    };

    // Both callbacks capture the fixture and fill its vectors, so a transaction made here must not
    // outlive the test.
    P2PFallbackTransaction transaction() {
        return P2PFallbackTransaction(
            [this](std::int64_t version, GrpcConfigUpdateScope scope, std::string text) {
                writes.push_back({version, scope, std::move(text)});
                // The write was recorded just above, so its index is size minus one: the first
                // write takes answers[0], a retry answers[1]. An unplanned write makes at() throw
                // instead of passing unnoticed.
                GrpcConfigUpdateResult answer = answers.at(writes.size() - 1);
                // Each answer echoes the version that was asked for, so the rows leave it out and
                // give just the success, the error code and the version reported as current.
                answer.configVersion = version;
                return base::Future<GrpcConfigUpdateResult>::value(answer);
            },
            [this](NetConfig config) -> base::Future<void> {
                applied.push_back(std::move(config));
                co_return;
            });
    }

    // Every test gets its own copy of this command and may change it before executing, as the test
    // with the unusable text does.
    P2PFallbackCommand command = P2PFallbackCommand::fromSnapshot(configWith({cloudPeer()}), routes("10.0.0.0/24"));
    std::vector<GrpcConfigUpdateResult> answers;
    std::vector<Write> writes;
    std::vector<NetConfig> applied;
};

// The second argument is the version the engine reports as its current one. Leaving it out models
// a failure that does not say where the engine stands.
GrpcConfigUpdateResult failed(std::string code, std::optional<std::int64_t> current = std::nullopt) {
    return GrpcConfigUpdateResult{.success = false, .currentConfigVersion = current, .errorCode = std::move(code)};
}

TEST_F(FallbackTransaction, WritesTheFullTextAtTheNextVersionAndHandsOnTheConfiguration) {
    answers = {GrpcConfigUpdateResult{.success = true}};
    // The number passed to execute is the version known so far; the write goes out one above it,
    // so 6 gives 7 and the result carries 7.
    const auto result = test::await(transaction().execute(command, 6));
    EXPECT_EQ(result, (P2PFallbackTransactionResult{true, 7, ""}));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].configVersion, 7);
    EXPECT_EQ(writes[0].scope, GrpcConfigUpdateScope::full);
    EXPECT_EQ(writes[0].text, command.uapiConfig);
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0], command.cloudOnlyConfig);
}

// The answers must cover at least as many writes as writtenVersions lists. The result's version is
// the new one on success and the last known one on failure.
struct RetryCase {
    std::string name;
    std::vector<GrpcConfigUpdateResult> answers;
    std::vector<std::int64_t> writtenVersions;
    P2PFallbackTransactionResult result;
};

// The fixture already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class FallbackTransactionRetry : public FallbackTransaction, public testing::WithParamInterface<RetryCase> {};

TEST_P(FallbackTransactionRetry, RetriesOnlyAReportedVersionConflictOnce) {
    answers = GetParam().answers;
    const auto result = test::await(transaction().execute(command, 10));
    EXPECT_EQ(result, GetParam().result);
    std::vector<std::int64_t> versions;
    for (const Write& write : writes) versions.push_back(write.configVersion);
    EXPECT_EQ(versions, GetParam().writtenVersions);
    // A configuration is handed on once for a success, even when that took two writes, and not at
    // all for a failure.
    EXPECT_EQ(applied.size(), result.success ? 1u : 0u);
}

// StaleVersion traced: from 10 the first write is 11, the engine reports 41, the retry is 42 and
// succeeds. In SecondConflict the retry at 42 fails as well; the result then carries 41, the
// version the retry was based on, not the newly reported 50. AckTimeout reports a version too but
// is not a conflict, so it ends after one write with 10. A conflict without a reported version has
// no base for a retry.
INSTANTIATE_TEST_SUITE_P(
    Answers, FallbackTransactionRetry,
    testing::Values(
        RetryCase{"StaleVersion", {failed("STALE_CONFIG_VERSION", 41), {.success = true}}, {11, 42}, {true, 42, ""}},
        RetryCase{"ConflictInAnyCase", {failed("config_version_conflict", 20), {.success = true}}, {11, 21},
                  {true, 21, ""}},
        RetryCase{"ConflictWithoutReportedVersion", {failed("STALE_CONFIG_VERSION")}, {11},
                  {false, 10, "STALE_CONFIG_VERSION"}},
        RetryCase{"AckTimeout", {failed("ACK_TIMEOUT", 30)}, {11}, {false, 10, "ACK_TIMEOUT"}},
        RetryCase{"SecondConflict", {failed("STALE_CONFIG_VERSION", 41), failed("STALE_CONFIG_VERSION", 50)},
                  {11, 42}, {false, 41, "STALE_CONFIG_VERSION"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(FallbackTransaction, RefusesAnUnusableTextWithoutWriting) {
    // This text opens with a key line and not with replace_peers=true, so applying it would leave
    // other peers in place. It is refused before the write callback runs, and the result keeps the
    // version passed in, 3.
    command.uapiConfig = "public_key=00\n";
    EXPECT_EQ(test::await(transaction().execute(command, 3)), (P2PFallbackTransactionResult{false, 3, "INVALID_UAPI"}));
    EXPECT_TRUE(writes.empty());
}

TEST_F(FallbackTransaction, AnErrorOfTheWriteReachesTheCaller) {
    P2PFallbackTransaction throwing(
        [](std::int64_t, GrpcConfigUpdateScope, std::string) {
            // The error arrives through the future and not as an answer with success set to false.
            // It must come out of execute as the same exception, not as a failed result.
            return base::Future<GrpcConfigUpdateResult>::error(std::make_exception_ptr(std::runtime_error("gone")));
        },
        [](NetConfig) -> base::Future<void> { co_return; });
    EXPECT_THROW(test::await(throwing.execute(command, 1)), std::runtime_error);
}

struct ChannelIpCase {
    std::string name;
    std::optional<std::string> input;
    std::optional<std::string> expected;
};

class CloudChannelIp : public testing::TestWithParam<ChannelIpCase> {};

TEST_P(CloudChannelIp, GivesTheCanonicalAddressOrNone) {
    EXPECT_EQ(normalizeP2PCloudChannelIP(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, CloudChannelIp,
    testing::Values(ChannelIpCase{"Ipv4WithPrefix", " 10.8.0.2/24 ", "10.8.0.2"},
                    ChannelIpCase{"Ipv4Bare", "10.8.0.2", "10.8.0.2"},
                    ChannelIpCase{"Ipv6Canonical", "FD00:0:0:0::2/128", "fd00::2"},
                    ChannelIpCase{"Ipv4PrefixTooLong", "10.8.0.2/33", std::nullopt},
                    ChannelIpCase{"Ipv6PrefixTooLong", "fd00::2/129", std::nullopt},
                    ChannelIpCase{"NegativePrefix", "10.8.0.2/-1", std::nullopt},
                    ChannelIpCase{"EmptyPrefix", "10.8.0.2/", std::nullopt},
                    ChannelIpCase{"TwoSlashes", "10.8.0.2/24/1", std::nullopt},
                    ChannelIpCase{"Loopback", "127.0.0.1", std::nullopt},
                    ChannelIpCase{"Ipv6Loopback", "::1", std::nullopt},
                    ChannelIpCase{"LinkLocal", "169.254.1.1", std::nullopt},
                    ChannelIpCase{"Ipv6LinkLocal", "fe80::1", std::nullopt},
                    ChannelIpCase{"Multicast", "224.0.0.1", std::nullopt},
                    ChannelIpCase{"Ipv6Multicast", "ff02::1", std::nullopt},
                    ChannelIpCase{"AllZeros", "0.0.0.0", std::nullopt},
                    ChannelIpCase{"Ipv6AllZeros", "::/0", std::nullopt},
                    ChannelIpCase{"Zone", "fe80::1%eth0", std::nullopt},
                    ChannelIpCase{"ZoneOnGlobal", "fd00::2%1", std::nullopt},
                    ChannelIpCase{"HostName", "gateway.local", std::nullopt},
                    ChannelIpCase{"Absent", std::nullopt, std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace lumvale
