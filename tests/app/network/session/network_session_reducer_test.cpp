/*
 * Runs the session reducer on hand-built states and compares the complete result with an expected
 * state. The event rows share one busy start state, so a field that an event should leave alone
 * has a value that could be lost. Expected states are written as changes to that start, and any
 * change a row doesn't list makes it fail. The later tests build states with the same copyWith and
 * read the legacy status from them. The last table decides from the message text alone whether a
 * failure is about VPN permission. Everything runs on plain values, without a clock, network or
 * tunnel.
 */
#include "app/network/session/network_session_reducer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace lumvale {

// Readable failures: the fields the reducer decides.
void PrintTo(const NetworkSessionState& s, std::ostream* out) {
    // Puts quotes around a value that is present, so an empty string prints as a pair of quotes
    // and can't be confused with an absent one.
    const auto text = [](const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : std::string("none"); };
    *out << "{attempt " << s.attemptId() << ", phase " << static_cast<int>(s.phase()) << ", reason "
         << (s.failureReason() ? std::to_string(static_cast<int>(*s.failureReason())) : "none") << ", message "
         << text(s.message()) << ", active " << text(s.activeNetworkId()) << ", pending " << text(s.pendingNetworkId())
         << ", info " << (s.connectInfo() ? text(s.connectInfo()->networkId) : "none") << ", source "
         << (s.source() ? std::to_string(static_cast<int>(*s.source())) : "none") << ", flags "
         << s.transportConnected() << s.networkReady() << s.checkingConnectivity() << s.p2pConnected() << s.p2pIpv6()
         << ", remote " << text(s.remotePublicIp()) << ", diagnostics " << s.diagnostics().size() << "}";
}

namespace {

using Phase = NetworkSessionPhase;
using Type = NetworkSessionEventType;
using Reason = NetworkFailureReason;
using Source = NetworkConnectSource;
using Changes = NetworkSessionState::Changes;

// Sets the id and leaves the other fields at their defaults, which is enough to tell one connect
// info from another.
NetworkConnectInfoM infoOf(const char* id) {
    NetworkConnectInfoM info;
    info.networkId = id;
    return info;
}

// Attempt 4 starting the tunnel of net-b over a tunnel that is up, with an old
// failure and two diagnostics.
NetworkSessionState busyState() {
    // Attempt 4 is new to the initial state, whose attempt is 0, so the request starts a list of
    // one diagnostic. The stage event carries no transport value and only appends a second. The
    // active network stays net-a while net-b is pending, which lets the rows tell the two apart.
    NetworkSessionState state = NetworkSessionState::initial("net-a");
    state = NetworkSessionReducer::reduce({.type = Type::connectRequested, .attemptId = 4}, state);
    state = NetworkSessionReducer::reduce({.type = Type::vpnStageChanged, .attemptId = 4}, state);
    // Set directly rather than through events, since the point is to have every flag up and every
    // optional field filled at once.
    return state.copyWith({.phase = Phase::startingAwg,
                           .failureReason = Reason::invalidCode,
                           .message = "old",
                           .pendingNetworkId = "net-b",
                           .connectInfo = infoOf("net-b"),
                           .source = Source::savedNetwork,
                           .transportConnected = true,
                           .networkReady = true,
                           .checkingConnectivity = true,
                           .p2pConnected = true,
                           .p2pIpv6 = true,
                           .remotePublicIp = "198.51.100.7"});
}


// Adds the loss of the whole path to a row's own changes: the five flags go down and the remote
// address is cleared. It writes over whatever the row gave for these fields, so a row that keeps
// one of them has to list its changes without this helper.
Changes allDownWith(Changes changes) {
    changes.transportConnected = false;
    changes.networkReady = false;
    changes.checkingConnectivity = false;
    changes.p2pConnected = false;
    changes.p2pIpv6 = false;
    // A flag is needed here because leaving the address out of the changes means keeping it.
    changes.clearRemotePublicIp = true;
    return changes;
}

// One event applied to one start. In the start, as in any copyWith, a clear flag wins over a value
// given with it, so the row that sets both a reason and clearFailure begins with no failure at
// all.
struct ReduceCase {
    const char* name;
    Changes from;  // applied to busyState()
    NetworkSessionEvent event;
    Changes to;  // applied to the start, gives the expected state (diagnostics aside)
    // The length after the event: 3 when it is appended to the two of the busy state, 1 when a new
    // attempt starts a fresh list.
    std::size_t diagnostics;
};
// GoogleTest finds this by argument type and prints the row's name in place of the raw bytes of
// the struct.
void PrintTo(const ReduceCase& c, std::ostream* out) { *out << c.name; }

// Takes the event rows below. An event without a phase gets one by default, such as fetchingConfig
// for connectRequested, so most rows give a phase only in the expected changes.
class NetworkSessionReducerTest : public testing::TestWithParam<ReduceCase> {};

// Checks the diagnostics on their own first, then the rest of the state in a single comparison.
TEST_P(NetworkSessionReducerTest, GivesTheNextState) {
    const ReduceCase& c = GetParam();
    const NetworkSessionState start = busyState().copyWith(c.from);
    const NetworkSessionState next = NetworkSessionReducer::reduce(c.event, start);

    // Stops the test on a wrong length, because the lines after it read the last element and must
    // not do so on an empty list.
    ASSERT_EQ(next.diagnostics().size(), c.diagnostics);
    const NetworkSessionDiagnostic& last = next.diagnostics().back();
    EXPECT_EQ(last.type, c.event.type);
    EXPECT_EQ(last.attemptId, c.event.attemptId);
    // The diagnostic records the phase the event led to, not the one it found.
    EXPECT_EQ(last.phase, next.phase());
    // With a single entry the list was restarted and there is nothing earlier to compare.
    // Otherwise everything before the last entry must equal the old list, which shows that the
    // event appended and rewrote nothing.
    if (c.diagnostics > 1) {
        EXPECT_EQ(std::vector(next.diagnostics().begin(), next.diagnostics().end() - 1), start.diagnostics());
    }

    // The diagnostics were checked above, so they are taken from the result to keep them from
    // deciding the comparison. What remains covers each other field that state equality looks at,
    // including those the row doesn't mention.
    Changes expected = c.to;
    expected.diagnostics = next.diagnostics();
    EXPECT_EQ(next, start.copyWith(expected));
}

// An access mode switch keeps the tunnel, readiness and peer path only if the tunnel was up. A
// failed networkSwitch drops the tunnel flag, but a failed access code, or a timeout under
// savedNetwork, keeps it and loses the rest of the path. A peer path that is down forces p2pIpv6
// to false even if the event says true. cloudRemoved replaces the given invalidCode with
// removedOrStopped, whereas cloudStopped keeps a given reason and falls back to serverStopped.
// accessCodeValidated moves to attempt 6 and still appends.
INSTANTIATE_TEST_SUITE_P(
    Events, NetworkSessionReducerTest,
    testing::Values(
        ReduceCase{"connectRequestedOfTheSameAttemptAppends",
                   {},
                   {.type = Type::connectRequested, .attemptId = 4, .pendingNetworkId = "net-c",
                    .source = Source::savedNetwork},
                   allDownWith({.phase = Phase::fetchingConfig, .pendingNetworkId = "net-c", .clearFailure = true}),
                   3},
        ReduceCase{"connectRequestedOfANewAttemptStartsAFreshList",
                   {},
                   {.type = Type::connectRequested, .attemptId = 5, .phase = Phase::validatingAccessCode,
                    .source = Source::accessCode, .diagnosticReason = "access_code_submitted"},
                   allDownWith({.attemptId = 5, .phase = Phase::validatingAccessCode, .source = Source::accessCode,
                                .clearFailure = true}),
                   1},
        ReduceCase{"accessModeSwitchKeepsTheRunningTunnel",
                   {},
                   {.type = Type::connectRequested, .attemptId = 5, .source = Source::accessModeSwitch},
                   {.attemptId = 5, .phase = Phase::fetchingConfig, .source = Source::accessModeSwitch,
                    .checkingConnectivity = false, .clearFailure = true},
                   1},
        ReduceCase{"accessModeSwitchWithoutATunnelDropsThePath",
                   {.transportConnected = false},
                   {.type = Type::connectRequested, .attemptId = 5, .source = Source::accessModeSwitch},
                   allDownWith({.attemptId = 5, .phase = Phase::fetchingConfig, .source = Source::accessModeSwitch,
                                .clearFailure = true}),
                   1},
        ReduceCase{"accessCodeValidatedMovesTheAttempt",
                   {},
                   {.type = Type::accessCodeValidated, .attemptId = 6, .pendingNetworkId = "net-c",
                    .source = Source::accessCode},
                   {.attemptId = 6, .phase = Phase::joiningNetwork, .pendingNetworkId = "net-c",
                    .source = Source::accessCode, .clearFailure = true},
                   3},
        ReduceCase{"cloudConfigLoaded",
                   {},
                   {.type = Type::cloudConfigLoaded, .attemptId = 4, .pendingNetworkId = "net-c",
                    .connectInfo = infoOf("net-c"), .source = Source::networkSwitch},
                   {.phase = Phase::disconnectingPrevious, .pendingNetworkId = "net-c", .connectInfo = infoOf("net-c"),
                    .source = Source::networkSwitch, .clearFailure = true},
                   3},
        ReduceCase{"awgStartRequestedWithAbsentFieldsKeepsThem",
                   {.phase = Phase::disconnectingPrevious},
                   {.type = Type::awgStartRequested, .attemptId = 4},
                   {.phase = Phase::startingAwg, .clearFailure = true},
                   3},
        ReduceCase{"vpnStageChangedSetsOnlyTheTransport",
                   {},
                   {.type = Type::vpnStageChanged, .attemptId = 4, .transportConnected = false},
                   {.transportConnected = false},
                   3},
        ReduceCase{"vpnStageChangedWithoutAValueChangesNothing",
                   {},
                   {.type = Type::vpnStageChanged, .attemptId = 4},
                   {},
                   3},
        ReduceCase{"p2pStageChangedDownForcesIpv4",
                   {},
                   {.type = Type::p2pStageChanged, .attemptId = 4, .networkReady = false, .checkingConnectivity = false,
                    .p2pConnected = false, .p2pIpv6 = true},
                   {.networkReady = false, .checkingConnectivity = false, .p2pConnected = false, .p2pIpv6 = false},
                   3},
        ReduceCase{"p2pStageChangedUp",
                   {.p2pConnected = false, .p2pIpv6 = false, .clearRemotePublicIp = true},
                   {.type = Type::p2pStageChanged, .attemptId = 4, .p2pConnected = true, .p2pIpv6 = true,
                    .remotePublicIp = "203.0.113.5"},
                   {.p2pConnected = true, .p2pIpv6 = true, .remotePublicIp = "203.0.113.5"},
                   3},
        ReduceCase{"connectedDefaultsTransportUpAndNotChecking",
                   {.transportConnected = false},
                   {.type = Type::connected, .attemptId = 4, .activeNetworkId = "net-b", .source = Source::savedNetwork,
                    .networkReady = false, .p2pConnected = false, .p2pIpv6 = true},
                   {.phase = Phase::connected, .activeNetworkId = "net-b", .transportConnected = true,
                    .networkReady = false, .checkingConnectivity = false, .p2pConnected = false, .p2pIpv6 = false,
                    .clearFailure = true, .clearPending = true},
                   3},
        ReduceCase{"failedSwitchLetsGoOfTheTunnel",
                   {.failureReason = Reason::invalidCode, .clearFailure = true},
                   {.type = Type::failed, .attemptId = 4, .failureReason = Reason::awgConnectFailed, .message = "boom",
                    .source = Source::networkSwitch},
                   allDownWith({.phase = Phase::failed, .failureReason = Reason::awgConnectFailed, .message = "boom",
                                .source = Source::networkSwitch}),
                   3},
        ReduceCase{"failedAccessCodeKeepsTheTunnelFlag",
                   {},
                   {.type = Type::failed, .attemptId = 4, .failureReason = Reason::invalidCode,
                    .source = Source::accessCode},
                   {.phase = Phase::failed, .failureReason = Reason::invalidCode, .source = Source::accessCode,
                    .networkReady = false, .checkingConnectivity = false, .p2pConnected = false, .p2pIpv6 = false,
                    .clearRemotePublicIp = true},
                   3},
        ReduceCase{"timeoutFails",
                   {},
                   {.type = Type::timeout, .attemptId = 4, .failureReason = Reason::timeout,
                    .pendingNetworkId = "net-c"},
                   {.phase = Phase::failed, .failureReason = Reason::timeout, .pendingNetworkId = "net-c",
                    .networkReady = false, .checkingConnectivity = false, .p2pConnected = false, .p2pIpv6 = false,
                    .clearRemotePublicIp = true},
                   3},
        ReduceCase{"disconnectedKeepsTheNetworkAndItsInfo",
                   {},
                   {.type = Type::disconnected, .attemptId = 4, .source = Source::manualRetry,
                    .diagnosticReason = "vpn_transport_disconnected"},
                   allDownWith({.phase = Phase::idle, .clearFailure = true, .clearPending = true}),
                   3},
        ReduceCase{"cloudRemoved",
                   {},
                   {.type = Type::cloudRemoved, .attemptId = 4, .failureReason = Reason::invalidCode},
                   allDownWith({.phase = Phase::removed, .failureReason = Reason::removedOrStopped}),
                   3},
        ReduceCase{"cloudStoppedDefaultsToServerStopped",
                   {},
                   {.type = Type::cloudStopped, .attemptId = 4},
                   allDownWith({.phase = Phase::stopped, .failureReason = Reason::serverStopped}),
                   3},
        ReduceCase{"cloudStoppedKeepsTheGivenReason",
                   {},
                   {.type = Type::cloudStopped, .attemptId = 4, .failureReason = Reason::outOfData},
                   allDownWith({.phase = Phase::stopped, .failureReason = Reason::outOfData}),
                   3}),
    [](const testing::TestParamInfo<ReduceCase>& info) { return std::string(info.param.name); });

// The stored network is active from the start, although nothing is connected: being active says
// which network is current, not that a tunnel runs.
TEST(NetworkSessionState, InitialIsIdleWithTheStoredNetwork) {
    const NetworkSessionState state = NetworkSessionState::initial("net-a");
    EXPECT_EQ(state.attemptId(), 0);
    EXPECT_EQ(state.phase(), Phase::idle);
    EXPECT_EQ(state.activeNetworkId(), "net-a");
    // One check over the optional fields, each of which converts to true when it holds a value,
    // even an empty string.
    EXPECT_FALSE(state.failureReason() || state.message() || state.pendingNetworkId() || state.connectInfo() ||
                 state.source() || state.remotePublicIp());
    EXPECT_FALSE(state.transportConnected() || state.networkReady() || state.checkingConnectivity() ||
                 state.p2pConnected() || state.p2pIpv6());
    // The list starts empty, so the first event of an attempt gives a list of one.
    EXPECT_TRUE(state.diagnostics().empty());
    EXPECT_EQ(state.legacyStatus(), NetworkStatus::disconnected);
}

// Gives a new value and its clear flag together for each field that can be cleared; the flag has
// to win.
TEST(NetworkSessionState, ClearFlagsWinOverGivenValues) {
    const NetworkSessionState state = busyState();
    const NetworkSessionState cleared = state.copyWith({.failureReason = Reason::timeout,
                                                        .message = "new",
                                                        .pendingNetworkId = "net-x",
                                                        .connectInfo = infoOf("net-x"),
                                                        .remotePublicIp = "192.0.2.1",
                                                        .clearFailure = true,
                                                        .clearPending = true,
                                                        .clearConnectInfo = true,
                                                        .clearRemotePublicIp = true});
    // Five fields need only four flags, because clearFailure clears the reason and the message
    // together. Putting the old five values back must then restore the start state exactly, which
    // shows that the flags touched nothing else.
    EXPECT_FALSE(cleared.failureReason() || cleared.message() || cleared.pendingNetworkId() ||
                 cleared.connectInfo() || cleared.remotePublicIp());
    // Nothing else moved, and the original is untouched.
    EXPECT_EQ(cleared.copyWith({.failureReason = Reason::invalidCode,
                                .message = "old",
                                .pendingNetworkId = "net-b",
                                .connectInfo = infoOf("net-b"),
                                .remotePublicIp = "198.51.100.7"}),
              state);
    EXPECT_EQ(state.message(), "old");
}

// Changing the access mode rebuilds on a running tunnel, and the legacy status must not flicker to
// connecting while the attempt passes through its phases.
TEST(NetworkSessionState, AccessModeSwitchStaysConnectedThroughPhasesOneToFive) {
    NetworkSessionState state = busyState().copyWith({.phase = Phase::connected});
    // The tunnel is up in this start state, so the reducer leaves the transport flag set for
    // attempt 9.
    state = NetworkSessionReducer::reduce(
        {.type = Type::connectRequested, .attemptId = 9, .source = Source::accessModeSwitch}, state);
    // Only the phase differs between the states compared; the source and the transport flag stay
    // as the reducer left them.
    for (const Phase phase : {Phase::validatingAccessCode, Phase::joiningNetwork, Phase::fetchingConfig,
                              Phase::disconnectingPrevious, Phase::startingAwg}) {
        EXPECT_EQ(state.copyWith({.phase = phase}).legacyStatus(), NetworkStatus::connected) << static_cast<int>(phase);
    }
    // Same kind of request with another source: networkSwitch takes the transport flag down and
    // moves the phase to fetchingConfig, so the status becomes connecting. The connected answers
    // above therefore come from the access mode switch and not from the earlier connection.
    state = NetworkSessionReducer::reduce(
        {.type = Type::connectRequested, .attemptId = 10, .source = Source::networkSwitch}, state);
    EXPECT_EQ(state.legacyStatus(), NetworkStatus::connecting);
}

// A phase, an optional reason and the tunnel flag are the inputs; the rest of the state keeps its
// initial values.
struct StatusCase {
    const char* name;
    Phase phase;
    // Empty for a state without a failure, and also for the row that shows what a failed phase
    // gives when no reason is known.
    std::optional<Reason> reason;
    bool transportConnected;
    NetworkStatus status;
};
// Names the row in failure output, as for the reducer rows.
void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

// Serves two tables, one that varies the phase and one that varies the reason under the failed
// phase.
class LegacyStatusTest : public testing::TestWithParam<StatusCase> {};

using S = NetworkStatus;
using Row = StatusCase;

// Builds the state directly and not through events, which allows combinations that a sequence of
// events might not reach, such as a connected phase with the transport down.
TEST_P(LegacyStatusTest, FollowsPhaseAndReason) {
    const StatusCase& c = GetParam();
    // Starts without a stored network, so none of the expected statuses depends on there being an
    // active one.
    NetworkSessionState state = NetworkSessionState::initial(std::nullopt)
                                    .copyWith({.phase = c.phase, .transportConnected = c.transportConnected});
    if (c.reason) state = state.copyWith({.failureReason = c.reason});
    EXPECT_EQ(state.legacyStatus(), c.status);
}

// The tunnel flag matters while validating and while starting: with it the status is connected,
// without it connecting. It doesn't matter for idle, which is disconnected even with the tunnel
// up, or for connected, which holds even with it down. Stopped and suspended both read as stop,
// removed has a value of its own, and a failure without a reason is a localError.
INSTANTIATE_TEST_SUITE_P(
    Phases, LegacyStatusTest,
    testing::Values(Row{"idle", Phase::idle, {}, true, S::disconnected},
                    Row{"validatingWithoutTunnel", Phase::validatingAccessCode, {}, false, S::connecting},
                    Row{"validatingOverTunnel", Phase::validatingAccessCode, {}, true, S::connected},
                    Row{"joining", Phase::joiningNetwork, {}, false, S::connecting},
                    Row{"fetching", Phase::fetchingConfig, {}, false, S::connecting},
                    Row{"disconnectingPrevious", Phase::disconnectingPrevious, {}, false, S::connecting},
                    Row{"startingWithoutTunnel", Phase::startingAwg, {}, false, S::connecting},
                    Row{"startingOverTunnel", Phase::startingAwg, {}, true, S::connected},
                    Row{"connected", Phase::connected, {}, false, S::connected},
                    Row{"disconnecting", Phase::disconnecting, {}, true, S::disconnecting},
                    Row{"failedWithoutReason", Phase::failed, {}, false, S::localError},
                    Row{"removed", Phase::removed, Reason::removedOrStopped, false, S::remove},
                    Row{"stopped", Phase::stopped, Reason::serverStopped, false, S::stop},
                    Row{"suspended", Phase::suspended, {}, false, S::stop}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// Under the failed phase the reason alone chooses the status. Timeouts and a failed tunnel start
// are localError, a denied permission is denied, and removedOrStopped, serverStopped and outOfData
// are stop; the remaining reasons here are cloudError. removedOrStopped gives stop here but remove
// under the removed phase, so the phase is looked at before the reason. The rows for
// vpnPermissionDenied and timeout have the tunnel up, which must not turn a failure into
// connected.
INSTANTIATE_TEST_SUITE_P(
    FailureReasons, LegacyStatusTest,
    testing::Values(Row{"invalidCode", Phase::failed, Reason::invalidCode, false, S::cloudError},
                    Row{"invalidCodeLocalLock", Phase::failed, Reason::invalidCodeLocalLock, false, S::cloudError},
                    Row{"accessCodeNetworkError", Phase::failed, Reason::accessCodeNetworkError, false, S::cloudError},
                    Row{"deviceOffline", Phase::failed, Reason::deviceOffline, false, S::cloudError},
                    Row{"controlPlaneUnavailable", Phase::failed, Reason::controlPlaneUnavailable, false, S::cloudError},
                    Row{"vpnRouteUnavailable", Phase::failed, Reason::vpnRouteUnavailable, false, S::cloudError},
                    Row{"controlPlaneTlsFailure", Phase::failed, Reason::controlPlaneTlsFailure, false, S::cloudError},
                    Row{"deviceLimitExceeded", Phase::failed, Reason::deviceLimitExceeded, false, S::cloudError},
                    Row{"rateLimited", Phase::failed, Reason::rateLimited, false, S::cloudError},
                    Row{"serverRateLimited", Phase::failed, Reason::serverRateLimited, false, S::cloudError},
                    Row{"missingNetworkId", Phase::failed, Reason::missingNetworkId, false, S::cloudError},
                    Row{"cloudConnectFailed", Phase::failed, Reason::cloudConnectFailed, false, S::cloudError},
                    Row{"vpnPermissionDenied", Phase::failed, Reason::vpnPermissionDenied, true, S::denied},
                    Row{"vpnStartTimeout", Phase::failed, Reason::vpnStartTimeout, false, S::localError},
                    Row{"awgConnectFailed", Phase::failed, Reason::awgConnectFailed, false, S::localError},
                    Row{"p2pTimeout", Phase::failed, Reason::p2pTimeout, false, S::localError},
                    Row{"removedOrStopped", Phase::failed, Reason::removedOrStopped, false, S::stop},
                    Row{"serverStopped", Phase::failed, Reason::serverStopped, false, S::stop},
                    Row{"outOfData", Phase::failed, Reason::outOfData, false, S::stop},
                    Row{"timeout", Phase::failed, Reason::timeout, true, S::localError},
                    Row{"offline", Phase::failed, Reason::offline, false, S::cloudError},
                    Row{"alreadyJoinedOtherNetwork", Phase::failed, Reason::alreadyJoinedOtherNetwork, false, S::cloudError},
                    Row{"invalidTimestamp", Phase::failed, Reason::invalidTimestamp, false, S::cloudError}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// The text is the type name, a dot and the value name as spelled in the code; cloudError shows
// that the inner capital is kept.
TEST(NetworkStatusText, IsTheTypeAndTheValueName) {
    EXPECT_EQ(toString(NetworkStatus::connecting), "NetworkStatus.connecting");
    EXPECT_EQ(toString(NetworkStatus::cloudError), "NetworkStatus.cloudError");
    EXPECT_EQ(toString(NetworkStatus::remove), "NetworkStatus.remove");
}

// A failure message, possibly absent, and whether it should be taken as a refused VPN permission.
struct PermissionCase {
    const char* name;
    // Absent and empty are separate rows, as both must be accepted as input and answer false.
    std::optional<std::string> message;
    bool permission;
};
void PrintTo(const PermissionCase& c, std::ostream* out) { *out << c.name; }

// Works on the text alone, so no session state is built.
class VpnPermissionMessageTest : public testing::TestWithParam<PermissionCase> {};

// A wrong true would blame a missing permission for an unrelated failure, so the table has more
// rows that must answer false than true.
TEST_P(VpnPermissionMessageTest, Decides) {
    EXPECT_EQ(looksLikeVpnPermissionFailureMessage(GetParam().message), GetParam().permission);
}

// NEVPNErrorDomain counts only together with Code=5, and VPN_NOT_AUTHORIZED is enough by itself.
// The words permission and denied count only in a message that also has native_start_failed; they
// may stand apart, as in "permission for tunnel: denied", and upper or lower case makes no
// difference. "native_start_failed: access denied" lacks the word permission and stays false, as
// does "open: Permission denied", which lacks the native start marker.
INSTANTIATE_TEST_SUITE_P(
    Messages, VpnPermissionMessageTest,
    testing::Values(PermissionCase{"absent", std::nullopt, false},
                    PermissionCase{"empty", "", false},
                    PermissionCase{"systemDomainCodeFive", "Error: NEVPNErrorDomain Code=5 (config)", true},
                    PermissionCase{"systemDomainOtherCode", "NEVPNErrorDomain Code=1", false},
                    PermissionCase{"notAuthorized", "start failed: VPN_NOT_AUTHORIZED", true},
                    PermissionCase{"permissionDeniedWithoutNativeStart", "open: Permission denied", false},
                    PermissionCase{"permissionAndDeniedWithoutNativeStart", "permission was denied", false},
                    PermissionCase{"nativeStartPermissionDenied", "NATIVE_START_FAILED: Permission Denied", true},
                    PermissionCase{"nativeStartPermissionThenDenied", "native_start_failed: permission for tunnel: denied", true},
                    PermissionCase{"nativeStartOnlyDenied", "native_start_failed: access denied", false},
                    PermissionCase{"nativeStartOtherError", "native_start_failed: adapter busy", false}),
    [](const testing::TestParamInfo<PermissionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
