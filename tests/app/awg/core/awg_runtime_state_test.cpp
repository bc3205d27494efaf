/*
 * Checks the plain values of the runtime: copying a state with changes, deciding whether a
 * recovery's own stop is running, reading from a configuration whether it holds a P2P peer and
 * whether that peer is reached over IPv6, and the field clean-up done by events. Apart from the
 * log flush, which is timed on a fake clock, these are pure functions of their input, so the cases
 * are mostly tables of input and expected answer.
 */
#include "app/awg/core/awg_event.h"
#include "app/awg/core/awg_log_utils.h"
#include "app/awg/core/awg_runtime_state.h"
#include "app/awg/core/configured_path.h"

#include "base/async/fake_clock.h"

#include <gtest/gtest.h>

#include <string>

namespace lumvale {
namespace {

// An optional field left out of the changes means "keep", so it cannot also mean "empty it". The
// separate clear flags do that.
TEST(AwgRuntimeState, CopyWithLetsClearFlagsWinAndKeepsWhatIsNotGiven) {
    const AwgRuntimeState state{.vpnStage = VpnStage::connected,
                                .p2pConnected = true,
                                .configuredP2p = true,
                                .configuredP2pIpv6 = true,
                                .configuredPathRevision = 3,
                                .recoveryId = "r-1",
                                .recoveryPhase = AwgRecoveryPhase::verifyingCloud,
                                .userIntentUp = true};

    // The value and its clear flag are given together, and the flag wins. Clearing the configured
    // path empties its IPv6 field as well, since that says nothing without a path, while the
    // revision stays at 3.
    const AwgRuntimeState cleared = state.copyWith({.configuredP2p = true, .clearConfiguredP2p = true});
    EXPECT_EQ(cleared.configuredP2p, std::nullopt);
    EXPECT_EQ(cleared.configuredP2pIpv6, std::nullopt);
    EXPECT_EQ(cleared.vpnStage, VpnStage::connected);
    EXPECT_EQ(cleared.configuredPathRevision, 3);

    const AwgRuntimeState next = state.copyWith({.vpnStage = VpnStage::disconnected,
                                                 .configuredPathRevision = 4,
                                                 .vpnConnectivityReady = false,
                                                 .clearP2pConnected = true,
                                                 .clearRecoveryId = true});
    EXPECT_EQ(next.vpnStage, VpnStage::disconnected);
    EXPECT_EQ(next.p2pConnected, std::nullopt);
    // Clearing the connected flag leaves the configured path alone: what is configured and what is
    // connected are separate facts.
    EXPECT_EQ(next.configuredP2pIpv6, true);
    EXPECT_EQ(next.configuredPathRevision, 4);
    EXPECT_EQ(next.vpnConnectivityReady, false);
    EXPECT_EQ(next.recoveryId, std::nullopt);
    EXPECT_EQ(next.recoveryPhase, AwgRecoveryPhase::verifyingCloud);
    // An empty set of changes must give an equal state, which also guards against a field that the
    // copy forgets.
    EXPECT_EQ(state.copyWith({}), state);
}

// Two phases count, and both need a recovery id that is not empty. A stop for a rebuild counts
// only while the user still wants the tunnel up, whereas a stop after a failure counts even when
// the user does not.
TEST(AwgRuntimeState, InternalRecoveryIsActiveOnlyWhileItsOwnStopRuns) {
    const struct {
        const char* recoveryId;
        AwgRecoveryPhase phase;
        bool userIntentUp;
        bool active;
    } cases[] = {
        {"r-1", AwgRecoveryPhase::stoppingForRebuild, true, true},
        {"r-1", AwgRecoveryPhase::stoppingForRebuild, false, false},
        {"r-1", AwgRecoveryPhase::stoppingAfterFailure, false, true},
        {"", AwgRecoveryPhase::stoppingAfterFailure, true, false},
        {nullptr, AwgRecoveryPhase::stoppingForRebuild, true, false},
        {"r-1", AwgRecoveryPhase::startingCloud, true, false},
    };
    for (const auto& c : cases) {
        AwgRuntimeState state;
        // A null id leaves the field unset, which is a different case from the empty string in the
        // row above it; both must answer false.
        if (c.recoveryId) state.recoveryId = c.recoveryId;
        state.recoveryPhase = c.phase;
        state.userIntentUp = c.userIntentUp;
        EXPECT_EQ(state.internalRecoveryActive(), c.active) << awgRecoveryPhaseName(c.phase) << " " << c.userIntentUp;
    }
}

// The two expected answers are separate because a P2P peer can be present without using IPv6; in
// the table, a peer that is not present never reports IPv6.
struct PathCase {
    const char* name;
    const char* endpoint;
    const char* allowedIps;  // null: none
    bool p2pFlag;
    bool present;
    bool ipv6;
};

class ConfiguredPath : public ::testing::TestWithParam<PathCase> {};

// A peer counts as the P2P path when it is flagged and has at least one real allowed IP. The
// endpoint plays no part in presence, so even an empty one passes; it only decides the IPv6
// answer.
TEST_P(ConfiguredPath, FollowsTheP2pPeerItsRouteAndItsEndpoint) {
    const PathCase& c = GetParam();
    Peers cloud;
    cloud.endPoint = "[2001:db8::9]:51820";  // an IPv6 relay never makes the path P2P
    cloud.allowedIps = "0.0.0.0/0";
    Peers peer;
    peer.endPoint = c.endpoint;
    if (c.allowedIps) peer.allowedIps = c.allowedIps;
    peer.isP2p = c.p2pFlag;
    NetConfig config;
    config.peers = std::vector<Peers>{cloud, peer};
    EXPECT_EQ(configuredP2pPeerPresent(config), c.present);
    EXPECT_EQ(configuredP2pPeerUsesIpv6(config), c.ipv6);
}

// Blanks around an endpoint are ignored. Without brackets, "2001:db8::1:51820" still counts as
// IPv6, but an opening bracket that is never closed does not. A list such as " , ,", which holds
// only separators, is the same as no allowed IPs.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfiguredPath,
    ::testing::Values(PathCase{"BracketedIpv6", " [2001:db8::1]:51820 ", "10.0.0.2/32", true, true, true},
                      PathCase{"UnbracketedIpv6", "2001:db8::1:51820", "10.0.0.2/32", true, true, true},
                      PathCase{"Ipv4", "198.51.100.4:51820", "10.0.0.2/32", true, true, false},
                      PathCase{"HostName", "peer.example:51820", "10.0.0.2/32", true, true, false},
                      PathCase{"EmptyEndpoint", "", "10.0.0.2/32", true, true, false},
                      PathCase{"UnclosedBracket", "[2001:db8::1:51820", "10.0.0.2/32", true, true, false},
                      PathCase{"OnlyCommasAndBlanks", "[2001:db8::1]:51820", " , ,", true, false, false},
                      PathCase{"NoAllowedIps", "[2001:db8::1]:51820", nullptr, true, false, false},
                      PathCase{"NotFlagged", "[2001:db8::1]:51820", "10.0.0.2/32", false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Equal events must compare equal after this clean-up: an address is trimmed, a blank one becomes
// no address, and the IPv6 flag is dropped when the path is not P2P.
TEST(AwgEvents, NormaliseTheirFields) {
    EXPECT_EQ(AwgP2pRemotePublicIpChanged(std::string(" 203.0.113.9 ")).publicIp, "203.0.113.9");
    EXPECT_EQ(AwgP2pRemotePublicIpChanged(std::string("  ")).publicIp, std::nullopt);
    EXPECT_FALSE(AwgConfiguredPathChanged(false, true, 2).ipv6);
    EXPECT_EQ(AwgEvent(AwgVpnStageChanged{VpnStage::connected}), AwgEvent(AwgVpnStageChanged{VpnStage::connected}));
}

// The flush is held open by a completer, so only the time limit can end the wait: at 499 ms it is
// still pending, at 500 ms it ends without an error. A slow log therefore delays its caller but
// cannot fail it.
TEST(AwgLogUtils, FlushWaitsAtMostHalfASecondAndPayloadsPersist) {
    base::FakeClock clock;
    base::Completer<void> slowFlush;
    auto flushed = flushAwgLogs([&] { return slowFlush.future(); }, clock);
    clock.advance(base::Duration(499));
    EXPECT_FALSE(flushed.isCompleted());
    clock.advance(base::Duration(1));
    EXPECT_NO_THROW(flushed.result());
    slowFlush.complete();  // the flush itself goes on and ends later
    clock.flush();

    EXPECT_EQ(awgLogPayload("p2p", "round started").dump(),
              R"({"module":"p2p","message":"round started","persist":true})");
}

}  // namespace
}  // namespace lumvale
