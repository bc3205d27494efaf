/*
 * Follows a handover of routes from a cloud peer to a direct candidate: a plan is built from the
 * effective configuration, a snapshot ties its starting point to one negotiation round, and a
 * cleanup takes an unrouted candidate back out of the engine. The small builders supply valid
 * peers, connections and commands, which the tests then alter in one place to reach a refusal.
 * Plans made here are the input of the cleanup tests, where the engine is a pair of lambdas, one
 * answering with get texts and the other taking the writes. Time comes from a fake clock, so a
 * result is examined only after a flush or an advance.
 */
#include "app/awg/p2p/p2p_candidate_cleanup.h"
#include "app/awg/p2p/p2p_route_transaction.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "base/async/combinators.h"
#include "base/async/fake_clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

namespace lumvale {
namespace {

// This key is kept in two forms. Peers carry the Base64 text, while engine texts and the row that
// offers the cloud peer as its own candidate use the hex. The two must change together, or rows
// that rely on them being equal stop testing that.
constexpr char kCloudBase64[] = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
constexpr char kCloudHex[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
constexpr char kCandidateBase64[] = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=";
constexpr char kCandidateHex[] = "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f";
// Belongs to neither the cloud peer nor the candidate. It marks a left-over direct peer in the
// plan test and an unrelated peer in the cleanup table.
constexpr char kOtherHex[] = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";

// The direct flag stays at its default, so plans count this peer as the cloud one. Passing nullopt
// leaves the route list absent, which is a different input from the empty string used in the
// RoutesEmpty row.
Peers cloudPeer(std::optional<std::string> routes = "10.8.0.0/24, 192.168.50.0/24") {
    Peers peer;
    peer.publicKey = kCloudBase64;
    peer.endPoint = "203.0.113.7:51820";
    peer.allowedIps = std::move(routes);
    return peer;
}

// The DNS value is there so that a test can see settings other than peers being carried into a
// plan.
NetConfig effective(std::vector<Peers> peers) {
    NetConfig config;
    config.dns = "10.8.0.1";
    config.peers = std::move(peers);
    return config;
}

// The default target has a blank on each side and plans still accept it; a target of blanks alone
// is refused like a missing one.
Connection connection(std::optional<std::string> target = " 10.8.0.1 ") {
    Connection c;
    c.id = "conn-1";
    c.target = std::move(target);
    return c;
}

P2PConfigCommand command(int generation = 4, std::string sessionId = "conn-1") {
    P2PConfigCommand c;
    // Built before the move on the next line, because sessionId may be empty afterwards. With the
    // defaults the id is "conn-1:4:1".
    c.commandId = sessionId + ":" + std::to_string(generation) + ":1";
    c.sessionId = std::move(sessionId);
    c.negotiationGeneration = generation;
    c.serverKey = kCandidateBase64;
    // The outer blanks and upper-case digits are deliberate input for normalising; the plan test
    // passes the same text and expects "[2001:db8::9]:40000".
    c.candidateEndpoint = " [2001:DB8::9]:40000 ";
    return c;
}

TEST(P2PRouteValidationPlan, MovesEveryRouteFromTheCloudPeerToTheCandidate) {
    Peers stale = cloudPeer("10.9.0.0/24");
    stale.publicKey = kOtherHex;
    stale.isP2p = true;
    const P2PRouteValidationPlan plan = P2PRouteValidationPlan::create(
        connection(), " [2001:DB8::9]:40000 ", kCandidateHex, effective({stale, cloudPeer("10.8.0.0/24, 10.8.1.1")}));

    // An ASSERT, since the checks below call front() and need a peer to be there.
    ASSERT_EQ(plan.cloudOnlyConfig.peers->size(), 1u);
    EXPECT_EQ(plan.cloudOnlyConfig.dns, "10.8.0.1");
    EXPECT_EQ(plan.cloudOnlyConfig.peers->front().publicKey, kCloudBase64);
    EXPECT_EQ(plan.cloudOnlyConfig.peers->front().allowedIps, "10.8.0.0/24,10.8.1.1/32");

    EXPECT_EQ(plan.candidatePeer.publicKey, kCandidateHex);  // as given
    EXPECT_EQ(plan.candidatePeer.endPoint, "[2001:db8::9]:40000");
    EXPECT_EQ(plan.candidatePeer.persistentkeepalive, 3);
    EXPECT_TRUE(plan.candidatePeer.isP2p);
    // The candidate is described without routes, so it can be installed while the cloud peer still
    // carries the traffic. It gets its routes only in switchedConfig.
    EXPECT_FALSE(plan.candidatePeer.allowedIps.has_value());

    const std::vector<Peers>& switched = *plan.switchedConfig.peers;
    ASSERT_EQ(switched.size(), 2u);
    EXPECT_EQ(switched[0].publicKey, kCloudBase64);
    // The cloud peer stays in the switched configuration and merely loses its list. WireGuard
    // assigns an allowed IP to one peer at a time, so both peers cannot hold the same routes.
    EXPECT_FALSE(switched[0].allowedIps.has_value());
    EXPECT_EQ(switched[1].publicKey, kCandidateHex);
    EXPECT_EQ(switched[1].allowedIps, "10.8.0.0/24,10.8.1.1/32");
}

// One input that must not yield a plan. The argument field also selects the expected exception: a
// name means RouteArgumentError, empty means RouteStateError.
struct RefusedPlan {
    const char* name;
    Connection connection;
    NetConfig config;
    std::string endpoint;
    std::string key;
    std::string message;
    std::string argument;  // empty: a state error
};

class RefusedPlans : public testing::TestWithParam<RefusedPlan> {};

// Each handler checks the argument field, so an error of the wrong kind fails even if its message
// is right. An exception of another type leaves the try block and is reported by the test
// framework.
TEST_P(RefusedPlans, FailWithTheirError) {
    const RefusedPlan& c = GetParam();
    try {
        P2PRouteValidationPlan::create(c.connection, c.endpoint, c.key, c.config);
        ADD_FAILURE() << "created";
    } catch (const RouteArgumentError& error) {
        EXPECT_EQ(c.argument, error.argumentName());
        EXPECT_EQ(error.what(), c.message);
    } catch (const RouteStateError& error) {
        EXPECT_TRUE(c.argument.empty());
        EXPECT_EQ(error.what(), c.message);
    }
}

// Shared by the rows with two cloud peers, no usable route or no usable target: the caller gets
// one message whichever of these is lacking.
const std::string kPrerequisites = "P2P route transaction requires one cloud peer, target, and effective runtime routes.";
const std::string kDistinctKey = "Candidate must have a distinct valid public key.";

// Each row departs from a valid input in one respect, so the refusal can be put down to that. The
// route text " , ," is not empty, yet its pieces are all blank and leave no route, which must
// count the same as "". Port 0 makes an endpoint invalid.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedPlans,
    testing::Values(
        RefusedPlan{"TwoCloudPeers", connection(), effective({cloudPeer(), cloudPeer()}), "192.0.2.9:40000",
                    kCandidateHex, kPrerequisites, ""},
        RefusedPlan{"RoutesEmpty", connection(), effective({cloudPeer("")}), "192.0.2.9:40000", kCandidateHex,
                    kPrerequisites, ""},
        RefusedPlan{"RoutesOnlyCommas", connection(), effective({cloudPeer(" , ,")}), "192.0.2.9:40000", kCandidateHex,
                    kPrerequisites, ""},
        RefusedPlan{"BlankTarget", connection("  "), effective({cloudPeer()}), "192.0.2.9:40000", kCandidateHex,
                    kPrerequisites, ""},
        RefusedPlan{"NoTarget", connection(std::nullopt), effective({cloudPeer()}), "192.0.2.9:40000", kCandidateHex,
                    kPrerequisites, ""},
        RefusedPlan{"BadEndpoint", connection(), effective({cloudPeer()}), "192.0.2.9:0", kCandidateHex,
                    "Invalid P2P candidate endpoint.", "endpoint"},
        // The cloud key in Base64, the candidate's in hex: still the same key.
        RefusedPlan{"CandidateIsTheCloudPeer", connection(), effective({cloudPeer()}), "192.0.2.9:40000", kCloudHex,
                    kDistinctKey, "candidateKey"},
        RefusedPlan{"InvalidKey", connection(), effective({cloudPeer()}), "192.0.2.9:40000", "not-a-key", kDistinctKey,
                    "candidateKey"}),
    [](const testing::TestParamInfo<RefusedPlan>& info) { return std::string(info.param.name); });

// A round is identified by generation and session together: changing 4 to 5, or conn-1 to conn-2,
// is enough to break the match.
TEST(P2PRouteTransactionSnapshot, PlansOnlyForItsOwnRound) {
    const auto snapshot = P2PRouteTransactionSnapshot::capture(command(4), connection(), effective({cloudPeer()}));
    EXPECT_TRUE(snapshot.matches(command(4)));
    EXPECT_TRUE(snapshot.matchesSession(4, "conn-1"));
    EXPECT_FALSE(snapshot.matches(command(5)));
    EXPECT_FALSE(snapshot.matches(command(4, "conn-2")));

    // Every plan of the round rolls back to the captured routing.
    P2PConfigCommand next = command(4);
    // The endpoint is not part of the round's identity, so a second candidate address under the
    // same generation and session still gets a plan.
    next.candidateEndpoint = "192.0.2.10:41000";
    EXPECT_EQ(snapshot.createPlan(next).cloudOnlyConfig, snapshot.cloudOnlyConfig());
    EXPECT_EQ(snapshot.createPlan(next).candidatePeer.endPoint, "192.0.2.10:41000");
    try {
        snapshot.createPlan(command(5));
        ADD_FAILURE() << "planned";
    } catch (const RouteStateError& error) {
        // Both sides are C strings here, so STREQ is needed to compare the text and not the
        // pointers.
        EXPECT_STREQ(error.what(), "P2P route transaction does not match the command.");
    }
    // A missing target is refused at capture already, before any plan is asked for.
    EXPECT_THROW(P2PRouteTransactionSnapshot::capture(command(4), connection(std::nullopt), effective({cloudPeer()})),
                 RouteStateError);
}

TEST(P2PRouteTransactionSnapshot, RebasesOnTheRoutesThePolicyGaveTheDirectPeer) {
    const auto snapshot = P2PRouteTransactionSnapshot::capture(command(4), connection(), effective({cloudPeer()}));
    Peers direct = cloudPeer(" 10.8.0.0/16 ");
    direct.publicKey = kCandidateBase64;
    direct.isP2p = true;
    const auto rebased = snapshot.rebaseAfterPolicyUpdate(effective({cloudPeer(std::nullopt), direct}),
                                                          effective({cloudPeer(std::nullopt), cloudPeer()}), connection());
    // Rebasing changes the routes to return to, not the round: commands of generation 4 must still
    // match.
    EXPECT_TRUE(rebased.matches(command(4)));
    ASSERT_EQ(rebased.cloudOnlyConfig().peers->size(), 1u);
    EXPECT_EQ(rebased.cloudOnlyConfig().peers->front().allowedIps, "10.8.0.0/16");
    // Here neither configuration has a direct peer to take routes from, so the rebase throws.
    EXPECT_THROW(snapshot.rebaseAfterPolicyUpdate(effective({cloudPeer()}), effective({cloudPeer()}), connection()),
                 RouteStateError);
}

// Runtime get text of the given peers: (hex key, routes, keep-alive, handshake seconds).
struct RuntimePeer {
    std::string key;
    std::vector<std::string> routes;
    int keepalive;
    int handshake;
};

// A public_key line opens a peer's section and the lines up to the next one belong to it, so the
// key has to be written first. The interface lines before the first key and the closing errno line
// belong to no peer. Nanoseconds stay 0, so handshakes differ by whole seconds only.
std::string runtimeText(const std::vector<RuntimePeer>& peers) {
    std::string text = "private_key=" + std::string(64, '1') + "\nlisten_port=51820\n";
    for (const RuntimePeer& peer : peers) {
        text += "public_key=" + peer.key + "\nendpoint=203.0.113.7:51820\n";
        for (const std::string& route : peer.routes) text += "allowed_ip=" + route + "\n";
        text += "persistent_keepalive_interval=" + std::to_string(peer.keepalive) + "\n";
        text += "last_handshake_time_sec=" + std::to_string(peer.handshake) + "\nlast_handshake_time_nsec=0\n";
    }
    return text + "errno=0\n";
}

// These are the default routes of cloudPeer() after splitting. Change one and the other must
// follow, or the engine texts no longer fit the plan.
const std::vector<std::string> kRoutes = {"10.8.0.0/24", "192.168.50.0/24"};
// Keep-alive 25 and handshake 100 are the baseline that the second readbacks in the table depart
// from.
const RuntimePeer kCloudOnly{kCloudHex, kRoutes, 25, 100};
const RuntimePeer kCandidateUnrouted{kCandidateHex, {}, 3, 0};

// One engine scenario. The write answer matters only where writes is true; in the other rows the
// writer must not be called at all.
struct Cleanup {
    const char* name;
    std::vector<std::string> reads;  // the answers of the readbacks, in order
    GrpcConfigUpdateResult write;
    P2PCandidateCleanupResult expected;
    bool writes;
};

class CandidateCleanup : public testing::TestWithParam<Cleanup> {};

TEST_P(CandidateCleanup, TellsWhatTheEngineHolds) {
    const Cleanup& c = GetParam();
    base::FakeClock clock;
    // The candidate key goes in as Base64, while the removal text expected below carries the hex
    // form, so the conversion is covered too.
    const P2PRouteValidationPlan plan =
        P2PRouteValidationPlan::create(connection(), "192.0.2.9:40000", kCandidateBase64, effective({cloudPeer()}));
    std::deque<std::string> reads(c.reads.begin(), c.reads.end());
    std::vector<std::string> written;
    auto result = cleanupUnroutedP2PCandidate(
        [] { return false; }, plan,
        [&] {
            std::string text = reads.front();
            reads.pop_front();
            return base::Future<std::optional<std::string>>::value(text);
        },
        [&](std::string text) {
            written.push_back(text);
            return base::Future<GrpcConfigUpdateResult>::value(c.write);
        },
        clock);
    clock.flush();
    ASSERT_TRUE(result.isCompleted());
    EXPECT_EQ(result.result(), c.expected);
    // Fixes the number of readbacks: one when nothing is written or the write is refused, two
    // after an acknowledged write.
    EXPECT_TRUE(reads.empty());
    if (c.writes) {
        EXPECT_EQ(written, std::vector<std::string>{"public_key=" + std::string(kCandidateHex) + "\nremove=true\n"});
    } else {
        EXPECT_TRUE(written.empty());
    }
}

// Both answers carry version 2, so a row's outcome rests on the success flag and error code, not
// on the version.
const GrpcConfigUpdateResult kAcked{.success = true, .configVersion = 2};
const GrpcConfigUpdateResult kRejected{.success = false, .configVersion = 2, .errorCode = "invalid_config"};
// The mirror image of the two peers above: the routes sit on the candidate and the cloud peer has
// none, which is the state after a completed switch.
const RuntimePeer kCloudUnrouted{kCloudHex, {}, 25, 100};
const RuntimePeer kCandidateRouted{kCandidateHex, kRoutes, 3, 0};

// A removal is written only when the first readback shows the routed cloud peer beside the
// unrouted candidate. An acknowledgement is not enough for preservedCloud; the second readback
// must bear it out. From a baseline of 100, a handshake of 120 passes and 99 does not. A
// keep-alive gone from 25 to 10, or a candidate still listed, also ends as unverified.
INSTANTIATE_TEST_SUITE_P(
    Table, CandidateCleanup,
    testing::Values(
        Cleanup{"AlreadyCloudOnly", {runtimeText({kCloudOnly})}, kAcked, P2PCandidateCleanupResult::preservedCloud,
                false},
        Cleanup{"RemovedAndKept",
                {runtimeText({kCloudOnly, kCandidateUnrouted}), runtimeText({{kCloudHex, kRoutes, 25, 120}})},
                kAcked,
                P2PCandidateCleanupResult::preservedCloud,
                true},
        Cleanup{"AlreadyPromoted", {runtimeText({kCloudUnrouted, kCandidateRouted})}, kAcked,
                P2PCandidateCleanupResult::routesPromoted, false},
        Cleanup{"SomethingElse", {runtimeText({{kOtherHex, kRoutes, 25, 100}})}, kAcked,
                P2PCandidateCleanupResult::unverified, false},
        Cleanup{"RemovalRefused", {runtimeText({kCloudOnly, kCandidateUnrouted})}, kRejected,
                P2PCandidateCleanupResult::unverified, true},
        Cleanup{"OlderHandshakeAfter",
                {runtimeText({kCloudOnly, kCandidateUnrouted}), runtimeText({{kCloudHex, kRoutes, 25, 99}})},
                kAcked,
                P2PCandidateCleanupResult::unverified,
                true},
        Cleanup{"KeepaliveChanged",
                {runtimeText({kCloudOnly, kCandidateUnrouted}), runtimeText({{kCloudHex, kRoutes, 10, 100}})},
                kAcked,
                P2PCandidateCleanupResult::unverified,
                true},
        Cleanup{"CandidateStillThere",
                {runtimeText({kCloudOnly, kCandidateUnrouted}), runtimeText({kCloudOnly, kCandidateUnrouted})},
                kAcked,
                P2PCandidateCleanupResult::unverified,
                true}),
    [](const testing::TestParamInfo<Cleanup>& info) { return std::string(info.param.name); });

TEST(CandidateCleanupLimits, ACancelledSessionGetsNoAnswerFromTheReadbackAndASlowReadTimesOut) {
    base::FakeClock clock;
    const P2PRouteValidationPlan plan =
        P2PRouteValidationPlan::create(connection(), "192.0.2.9:40000", kCandidateBase64, effective({cloudPeer()}));
    bool cancelled = false;
    auto writer = [](std::string) { return base::Future<GrpcConfigUpdateResult>::value(kAcked); };
    // The text read is the one that yields preservedCloud in the table, so the cancellation alone
    // turns the verdict into unverified. It has to be checked after the read, since the flag is
    // still false when the read starts.
    auto afterRead = cleanupUnroutedP2PCandidate(
        [&] { return cancelled; }, plan,
        [&] {
            cancelled = true;  // the session ends while the engine is read
            return base::Future<std::optional<std::string>>::value(runtimeText({kCloudOnly}));
        },
        writer, clock);
    clock.flush();
    ASSERT_TRUE(afterRead.isCompleted());
    EXPECT_EQ(afterRead.result(), P2PCandidateCleanupResult::unverified);

    // Never completed, so only the time limit can end this cleanup.
    base::Completer<std::optional<std::string>> never;
    auto slow = cleanupUnroutedP2PCandidate([] { return false; }, plan, [&] { return never.future(); }, writer, clock);
    // Stops one step short of the limit: at 1999 the read is still awaited, and the next step to
    // 2000 ends it. The timeout surfaces as an exception from result(), not as an unverified
    // verdict.
    clock.advance(base::Duration(1999));
    EXPECT_FALSE(slow.isCompleted());
    clock.advance(base::Duration(1));
    ASSERT_TRUE(slow.isCompleted());
    EXPECT_THROW(slow.result(), base::TimeoutException);
}

}  // namespace
}  // namespace lumvale
