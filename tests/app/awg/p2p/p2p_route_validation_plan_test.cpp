/*
 * Covers the text exchanged with the engine in both directions: configurations turned into set
 * texts, and get texts compared with an expected configuration, with the splitting of route lists
 * underneath both. Failures take three forms that callers must tell apart. The builders throw a
 * state error, a malformed route throws a format error that also passes through the comparisons,
 * and a key that cannot be used makes a comparison return false. The functions are called
 * statically on values built in place, so the tests share only constants and need no order.
 */
#include "app/awg/p2p/p2p_route_validation_plan.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace lumvale {
namespace {

// The same key in Base64 and in hex. Configurations mostly use the first and engine texts the
// second, so the expected texts below also check the conversion.
constexpr const char* kCloudPeerKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
constexpr const char* kCloudPeerKeyHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr const char* kP2pHex = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

// Comparison rows pass an empty endpoint, which is fine there because endpoints are not compared;
// the builders that write an endpoint refuse an invalid one.
Peers peer(std::string key, std::string endpoint, std::optional<std::string> routes, std::int64_t keepalive,
           bool isP2p = false) {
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

// The usual pair: a cloud peer with two routes and keep-alive 25, and a direct peer with
// keep-alive 3 and, by default, no routes. The direct endpoint is in upper case and must be
// written in lower case.
Peers routedCloudPeer() { return peer(kCloudPeerKey, "203.0.113.7:51820", "10.8.0.0/24, 192.168.50.0/24", 25); }
Peers p2pPeer(std::optional<std::string> routes = std::nullopt) {
    return peer(kP2pHex, "[2001:DB8::1]:40000", std::move(routes), 3, true);
}

// The order of lines is part of the contract. The replace_peers line precedes every peer because
// it clears the device's list, and replace_allowed_ips precedes a peer's routes because it clears
// that peer's list. Only the direct peer gets allow_roaming, and the peer without routes still
// gets its clearing line.
TEST(UapiBuilders, FullRewriteWritesEveryPeerInOrder) {
    EXPECT_EQ(P2PRouteValidationPlan::buildFullUapi(config({routedCloudPeer(), p2pPeer()})),
              std::string("replace_peers=true\n") + "public_key=" + kCloudPeerKeyHex + "\n" +
                  "endpoint=203.0.113.7:51820\n"
                  "persistent_keepalive_interval=25\n"
                  "replace_allowed_ips=true\n"
                  "allowed_ip=10.8.0.0/24\n"
                  "allowed_ip=192.168.50.0/24\n"
                  "public_key=" + kP2pHex + "\n" +
                  "endpoint=[2001:db8::1]:40000\n"
                  "persistent_keepalive_interval=3\n"
                  "replace_allowed_ips=true\n"
                  "allow_roaming=true\n");
    // Roaming is on unless the second argument turns it off, as the call above shows by leaving it
    // out.
    const std::string withoutRoaming = P2PRouteValidationPlan::buildFullUapi(config({p2pPeer()}), false);
    EXPECT_EQ(withoutRoaming.find("allow_roaming"), std::string::npos);
}

TEST(UapiBuilders, RouteSwitchMovesRoutesOnly) {
    Peers cloud = routedCloudPeer();
    cloud.allowedIps = std::nullopt;
    EXPECT_EQ(P2PRouteValidationPlan::buildRouteSwitchUapi(config({cloud, p2pPeer("10.8.0.0/24")})),
              std::string("public_key=") + kCloudPeerKeyHex + "\nreplace_allowed_ips=true\n" + "public_key=" + kP2pHex +
                  "\nreplace_allowed_ips=true\nallowed_ip=10.8.0.0/24\n");
}

TEST(UapiBuilders, CandidateInstallAndRemoval) {
    // The peer passed in does have a route, yet no allowed_ip line may come out: installing a
    // candidate must not draw traffic to it before the switch.
    EXPECT_EQ(P2PRouteValidationPlan::buildCandidateUapi(p2pPeer("10.8.0.0/24")),
              std::string("public_key=") + kP2pHex +
                  "\nendpoint=[2001:db8::1]:40000\npersistent_keepalive_interval=3\nallow_roaming=true\n"
                  "replace_allowed_ips=true\n");
    // The switched configuration is left empty, as removal needs only the candidate's key and the
    // cloud peer to check it against.
    P2PRouteValidationPlan plan{config({routedCloudPeer()}), p2pPeer(), {}};
    EXPECT_EQ(P2PRouteValidationPlan::buildCandidateRemovalUapi(plan),
              std::string("public_key=") + kP2pHex + "\nremove=true\n");
}

// The call is wrapped in a function so that it throws inside the test body, where the handler is,
// and not while the table is being built.
struct BuilderFailure {
    std::string name;
    std::function<void()> build;
    std::string message;
};

class UapiBuilderFailures : public testing::TestWithParam<BuilderFailure> {};

// The builders return their text, so an exception means the caller has no partial text to send.
// Another exception type is not caught here and fails the test.
TEST_P(UapiBuilderFailures, ThrowTheStateErrorAndWriteNothing) {
    try {
        GetParam().build();
        FAIL() << "no error";
    } catch (const RouteStateError& error) {
        EXPECT_EQ(error.what(), GetParam().message);
    }
}

// Each builder has its own message, and the checks on count come with a different one from the
// checks on a peer's contents. A host without a port is as invalid as a signed port such as -5.
INSTANTIATE_TEST_SUITE_P(
    Builders, UapiBuilderFailures,
    testing::Values(
        BuilderFailure{"FullWithoutPeers", [] { P2PRouteValidationPlan::buildFullUapi(config({})); },
                       "A full P2P transaction requires at least one peer."},
        BuilderFailure{"FullWithEndpointWithoutPort",
                       [] { P2PRouteValidationPlan::buildFullUapi(config({peer(kCloudPeerKey, "203.0.113.7", "", 25)})); },
                       "A full P2P transaction contains an invalid peer."},
        BuilderFailure{"FullWithLineBreakInEndpoint",
                       [] {
                           // The value ends in ":5" and so resembles a host with a port. Written
                           // out as it is, the break would end the endpoint line and start a
                           // private_key line, so the peer must be refused.
                           P2PRouteValidationPlan::buildFullUapi(
                               config({peer(kCloudPeerKey, "1.2.3.4\nprivate_key=00:5", "", 25)}));
                       },
                       "A full P2P transaction contains an invalid peer."},
        BuilderFailure{"SwitchOfThreePeers",
                       [] { P2PRouteValidationPlan::buildRouteSwitchUapi(config({routedCloudPeer(), p2pPeer(), p2pPeer()})); },
                       "A P2P route switch requires exactly two peers."},
        BuilderFailure{"SwitchWithRepeatedKeyInAnotherForm",
                       [] {
                           // One peer has the key in Base64 and the other in hex. Comparing the
                           // texts would find two different keys; the repetition shows only once
                           // both are in the same form.
                           Peers again = p2pPeer();
                           again.publicKey = kCloudPeerKeyHex;
                           P2PRouteValidationPlan::buildRouteSwitchUapi(config({routedCloudPeer(), again}));
                       },
                       "A P2P route switch contains an invalid peer."},
        BuilderFailure{"CandidateWithSignedPort",
                       [] { P2PRouteValidationPlan::buildCandidateUapi(peer(kP2pHex, "10.0.0.2:-5", "", 3)); },
                       "P2P candidate requires a valid key and endpoint."},
        BuilderFailure{"RemovalOfTheCloudKey",
                       [] {
                           // Again the cloud key in its other form. Without the check in the
                           // builder, the text would remove the peer that carries the routes.
                           Peers candidate = p2pPeer();
                           candidate.publicKey = kCloudPeerKeyHex;
                           P2PRouteValidationPlan::buildCandidateRemovalUapi({config({routedCloudPeer()}), candidate, {}});
                       },
                       "Cannot remove the cloud peer as a candidate."}),
    [](const testing::TestParamInfo<BuilderFailure>& info) { return info.param.name; });

// A filled error field makes this a failing case, and the expected list is then ignored.
struct RouteCase {
    std::string name;
    std::string routes;
    std::vector<std::string> expected;  // empty with `error` set
    std::string error;
};

class RouteSplitting : public testing::TestWithParam<RouteCase> {};

// The early return keeps the two kinds of case apart: past it, a call that does not throw is a
// failure.
TEST_P(RouteSplitting, NormalisesOrFails) {
    if (GetParam().error.empty()) {
        EXPECT_EQ(splitRoutes(GetParam().routes), GetParam().expected);
        return;
    }
    try {
        splitRoutes(GetParam().routes);
        FAIL() << "no error";
    } catch (const RouteFormatError& error) {
        EXPECT_EQ(error.what(), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Routes, RouteSplitting,
    testing::Values(RouteCase{"TrimmedWithEmptyPiece", " 10.0.0.0/8 ,, fd00::/64", {"10.0.0.0/8", "fd00::/64"}, ""},
                    RouteCase{"BareIpv4", "10.1.2.3", {"10.1.2.3/32"}, ""},
                    RouteCase{"BareIpv6", "fd00::1", {"fd00::1/128"}, ""},
                    RouteCase{"HostBitsKept", "10.0.0.5/24", {"10.0.0.5/24"}, ""},
                    RouteCase{"PrefixTooLong", "10.0.0.0/33", {}, "Invalid AllowedIP prefix."},
                    RouteCase{"PrefixAfterWord", "gateway/24", {}, "Invalid AllowedIP prefix."},
                    RouteCase{"WordWithoutSlash", "gateway", {}, "Invalid AllowedIP address."}),
    [](const testing::TestParamInfo<RouteCase>& info) { return info.param.name; });

// The engine text lists the cloud routes in the opposite order, ends its lines with CRLF and gives
// the direct peer no endpoint, and still matches: keys and route sets are what count.
TEST(RuntimeRoutingComparison, ComparesPeersAndRouteSets) {
    const NetConfig expected = config({routedCloudPeer(), p2pPeer()});
    const std::string runtime = std::string("private_key=00\r\npublic_key=") + kCloudPeerKeyHex +
                                "\r\nendpoint=203.0.113.7:51820\r\nallowed_ip=192.168.50.0/24\r\n"
                                "allowed_ip=10.8.0.0/24\r\npublic_key=" + kP2pHex + "\r\nerrno=0\r\n";
    EXPECT_TRUE(P2PRouteValidationPlan::runtimeRoutingConfigMatches(runtime, expected));
    // One more peer than expected is a mismatch, even though the expected two are both present and
    // correct.
    EXPECT_FALSE(P2PRouteValidationPlan::runtimeRoutingConfigMatches(
        runtime + "public_key=" + std::string(64, 'b') + "\n", expected));
    // The appended line falls into the last section, that of the direct peer, which should have no
    // routes.
    EXPECT_FALSE(P2PRouteValidationPlan::runtimeRoutingConfigMatches(runtime + "allowed_ip=10.9.0.0/24\n", expected));
    // Routes before the first key belong to no peer. If they were credited to the key that
    // follows, this text would match.
    EXPECT_FALSE(P2PRouteValidationPlan::runtimeRoutingConfigMatches(
        std::string("allowed_ip=10.8.0.0/24\nallowed_ip=192.168.50.0/24\npublic_key=") + kCloudPeerKeyHex + "\n",
        config({routedCloudPeer()})));
}

struct SinglePeerCase {
    std::string name;
    std::string getText;
    Peers expected;
    bool matches;
};

class SinglePeerComparison : public testing::TestWithParam<SinglePeerCase> {};

// Looks at one peer's section only, so other peers in the text do not affect the answer, unlike in
// the comparison of whole configurations.
TEST_P(SinglePeerComparison, MatchesTheSectionOfTheExpectedPeer) {
    EXPECT_EQ(P2PRouteValidationPlan::runtimeMatches(GetParam().getText, GetParam().expected), GetParam().matches);
}

// Both sections start with their key and end with a line break, so the table can join them in
// either order.
const std::string kCloudSection = std::string("public_key=") + kCloudPeerKeyHex +
                                  "\nendpoint=203.0.113.7:51820\nallowed_ip=10.8.0.0/24\nallowed_ip=192.168.50.0/24\n";
const std::string kP2pSection = std::string("public_key=") + kP2pHex + "\nallow_roaming=true\n";

INSTANTIATE_TEST_SUITE_P(
    GetTexts, SinglePeerComparison,
    testing::Values(
        SinglePeerCase{"FirstOfTwoSections", kCloudSection + kP2pSection, routedCloudPeer(), true},
        SinglePeerCase{"LastSection", kP2pSection + kCloudSection, routedCloudPeer(), true},
        SinglePeerCase{"PeerWithoutRoutes", kCloudSection + kP2pSection, p2pPeer(), true},
        SinglePeerCase{"RoutesInAnotherOrder",
                       std::string("public_key=") + kCloudPeerKeyHex + "\nallowed_ip=192.168.50.0/24\nallowed_ip=10.8.0.0/24\n",
                       routedCloudPeer(), true},
        SinglePeerCase{"CrlfAndBlanks",
                       std::string("  public_key=") + kCloudPeerKeyHex + " \r\n allowed_ip=10.8.0.0/24\r\nallowed_ip= 192.168.50.0/24 \r\n",
                       routedCloudPeer(), true},
        SinglePeerCase{"RuntimeKeyInUpperCase",
                       std::string("public_key=000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
                                   "allowed_ip=10.8.0.0/24\nallowed_ip=192.168.50.0/24\n"),
                       routedCloudPeer(), true},
        SinglePeerCase{"RepeatedExpectedRoute", kCloudSection,
                       peer(kCloudPeerKey, "", "10.8.0.0/24,192.168.50.0/24,10.8.0.0/24", 25), true},
        SinglePeerCase{"RouteMissing", std::string("public_key=") + kCloudPeerKeyHex + "\nallowed_ip=10.8.0.0/24\n",
                       routedCloudPeer(), false},
        SinglePeerCase{"RouteExtra", kCloudSection + "allowed_ip=10.9.0.0/16\n", routedCloudPeer(), false},
        SinglePeerCase{"RuntimeRouteWithoutPrefix", std::string("public_key=") + kP2pHex + "\nallowed_ip=10.1.2.3\n",
                       p2pPeer("10.1.2.3"), false},
        SinglePeerCase{"RoutesBeforeAnyKey",
                       std::string("allowed_ip=10.8.0.0/24\nallowed_ip=192.168.50.0/24\npublic_key=") + kCloudPeerKeyHex + "\n",
                       routedCloudPeer(), false},
        SinglePeerCase{"PeerAbsent", kP2pSection, routedCloudPeer(), false},
        SinglePeerCase{"InvalidExpectedKey", kCloudSection, peer("not a key", "", "10.8.0.0/24", 25), false},
        SinglePeerCase{"InvalidRuntimeKey", "public_key=zz\nallowed_ip=10.8.0.0/24\n", routedCloudPeer(), false},
        SinglePeerCase{"Empty", "", routedCloudPeer(), false}),
    [](const testing::TestParamInfo<SinglePeerCase>& info) { return info.param.name; });

// A route that cannot be parsed is an error in the expectation, so it must not be returned as a
// plain mismatch. The /40 exceeds the 32 bits of an IPv4 address, and "gateway" is no address at
// all.
TEST(SinglePeerComparison, AMalformedExpectedRouteFailsWithItsFormatError) {
    EXPECT_THROW(P2PRouteValidationPlan::runtimeMatches(kCloudSection, peer(kCloudPeerKeyHex, "", "10.8.0.0/40", 25)),
                 RouteFormatError);
    EXPECT_THROW(P2PRouteValidationPlan::runtimeRoutingConfigMatches(
                     kCloudSection, config({peer(kCloudPeerKeyHex, "", "gateway", 25)})),
                 RouteFormatError);
}

TEST(RuntimeRoutingComparison, NeedsDistinctValidExpectedKeys) {
    // An empty expectation never matches, so a configuration without peers cannot confirm an
    // engine state.
    EXPECT_FALSE(P2PRouteValidationPlan::runtimeRoutingConfigMatches(kCloudSection, config({})));
    Peers again = routedCloudPeer();
    again.publicKey = kCloudPeerKeyHex;  // the same key in its other form
    // The section appears twice and two peers are expected, so a mere count would agree. The
    // answer is false because both expected keys are the same key.
    EXPECT_FALSE(P2PRouteValidationPlan::runtimeRoutingConfigMatches(kCloudSection + kCloudSection,
                                                                     config({routedCloudPeer(), again})));
    EXPECT_FALSE(P2PRouteValidationPlan::runtimeRoutingConfigMatches(kCloudSection, config({peer("x", "", "", 1)})));
    // An invalid runtime key is dropped, not counted as a peer.
    EXPECT_TRUE(P2PRouteValidationPlan::runtimeRoutingConfigMatches(kCloudSection + "public_key=zz\n",
                                                                    config({routedCloudPeer()})));
}

}  // namespace
}  // namespace lumvale
