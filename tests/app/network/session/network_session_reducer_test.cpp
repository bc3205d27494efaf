#include "app/network/session/network_session_reducer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace lumvale {

// Readable failures: the fields the reducer decides.
void PrintTo(const NetworkSessionState& s, std::ostream* out) {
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

NetworkConnectInfoM infoOf(const char* id) {
    NetworkConnectInfoM info;
    info.networkId = id;
    return info;
}

// Attempt 4 starting the tunnel of net-b over a tunnel that is up, with an old
// failure and two diagnostics.
NetworkSessionState busyState() {
    NetworkSessionState state = NetworkSessionState::initial("net-a");
    state = NetworkSessionReducer::reduce({.type = Type::connectRequested, .attemptId = 4}, state);
    state = NetworkSessionReducer::reduce({.type = Type::vpnStageChanged, .attemptId = 4}, state);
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


Changes allDownWith(Changes changes) {
    changes.transportConnected = false;
    changes.networkReady = false;
    changes.checkingConnectivity = false;
    changes.p2pConnected = false;
    changes.p2pIpv6 = false;
    changes.clearRemotePublicIp = true;
    return changes;
}

struct ReduceCase {
    const char* name;
    Changes from;  // applied to busyState()
    NetworkSessionEvent event;
    Changes to;  // applied to the start, gives the expected state (diagnostics aside)
    std::size_t diagnostics;
};

class NetworkSessionReducerTest : public testing::TestWithParam<ReduceCase> {};

TEST_P(NetworkSessionReducerTest, GivesTheNextState) {
    const ReduceCase& c = GetParam();
    const NetworkSessionState start = busyState().copyWith(c.from);
    const NetworkSessionState next = NetworkSessionReducer::reduce(c.event, start);

    ASSERT_EQ(next.diagnostics().size(), c.diagnostics);
    const NetworkSessionDiagnostic& last = next.diagnostics().back();
    EXPECT_EQ(last.type, c.event.type);
    EXPECT_EQ(last.attemptId, c.event.attemptId);
    EXPECT_EQ(last.phase, next.phase());
    if (c.diagnostics > 1) {
        EXPECT_EQ(std::vector(next.diagnostics().begin(), next.diagnostics().end() - 1), start.diagnostics());
    }

    Changes expected = c.to;
    expected.diagnostics = next.diagnostics();
    EXPECT_EQ(next, start.copyWith(expected));
}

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

TEST(NetworkSessionState, InitialIsIdleWithTheStoredNetwork) {
    const NetworkSessionState state = NetworkSessionState::initial("net-a");
    EXPECT_EQ(state.attemptId(), 0);
    EXPECT_EQ(state.phase(), Phase::idle);
    EXPECT_EQ(state.activeNetworkId(), "net-a");
    EXPECT_FALSE(state.failureReason() || state.message() || state.pendingNetworkId() || state.connectInfo() ||
                 state.source() || state.remotePublicIp());
    EXPECT_FALSE(state.transportConnected() || state.networkReady() || state.checkingConnectivity() ||
                 state.p2pConnected() || state.p2pIpv6());
    EXPECT_TRUE(state.diagnostics().empty());
    EXPECT_EQ(state.legacyStatus(), NetworkStatus::disconnected);
}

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

TEST(NetworkSessionState, AccessModeSwitchStaysConnectedThroughPhasesOneToFive) {
    NetworkSessionState state = busyState().copyWith({.phase = Phase::connected});
    state = NetworkSessionReducer::reduce(
        {.type = Type::connectRequested, .attemptId = 9, .source = Source::accessModeSwitch}, state);
    for (const Phase phase : {Phase::validatingAccessCode, Phase::joiningNetwork, Phase::fetchingConfig,
                              Phase::disconnectingPrevious, Phase::startingAwg}) {
        EXPECT_EQ(state.copyWith({.phase = phase}).legacyStatus(), NetworkStatus::connected) << static_cast<int>(phase);
    }
    state = NetworkSessionReducer::reduce(
        {.type = Type::connectRequested, .attemptId = 10, .source = Source::networkSwitch}, state);
    EXPECT_EQ(state.legacyStatus(), NetworkStatus::connecting);
}

struct StatusCase {
    const char* name;
    Phase phase;
    std::optional<Reason> reason;
    bool transportConnected;
    NetworkStatus status;
};

class LegacyStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(LegacyStatusTest, FollowsPhaseAndReason) {
    const StatusCase& c = GetParam();
    NetworkSessionState state = NetworkSessionState::initial(std::nullopt)
                                    .copyWith({.phase = c.phase, .transportConnected = c.transportConnected});
    if (c.reason) state = state.copyWith({.failureReason = c.reason});
    EXPECT_EQ(state.legacyStatus(), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, LegacyStatusTest,
    testing::Values(StatusCase{"idle", Phase::idle, {}, true, NetworkStatus::disconnected},
                    StatusCase{"validatingWithoutTunnel", Phase::validatingAccessCode, {}, false, NetworkStatus::connecting},
                    StatusCase{"validatingOverTunnel", Phase::validatingAccessCode, {}, true, NetworkStatus::connected},
                    StatusCase{"joining", Phase::joiningNetwork, {}, false, NetworkStatus::connecting},
                    StatusCase{"fetching", Phase::fetchingConfig, {}, false, NetworkStatus::connecting},
                    StatusCase{"disconnectingPrevious", Phase::disconnectingPrevious, {}, false, NetworkStatus::connecting},
                    StatusCase{"startingWithoutTunnel", Phase::startingAwg, {}, false, NetworkStatus::connecting},
                    StatusCase{"startingOverTunnel", Phase::startingAwg, {}, true, NetworkStatus::connected},
                    StatusCase{"connected", Phase::connected, {}, false, NetworkStatus::connected},
                    StatusCase{"disconnecting", Phase::disconnecting, {}, true, NetworkStatus::disconnecting},
                    StatusCase{"failedWithoutReason", Phase::failed, {}, false, NetworkStatus::localError},
                    StatusCase{"removed", Phase::removed, Reason::removedOrStopped, false, NetworkStatus::remove},
                    StatusCase{"stopped", Phase::stopped, Reason::serverStopped, false, NetworkStatus::stop},
                    StatusCase{"suspended", Phase::suspended, {}, false, NetworkStatus::stop}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    FailureReasons, LegacyStatusTest,
    testing::Values(StatusCase{"invalidCode", Phase::failed, Reason::invalidCode, false, NetworkStatus::cloudError},
                    StatusCase{"invalidCodeLocalLock", Phase::failed, Reason::invalidCodeLocalLock, false, NetworkStatus::cloudError},
                    StatusCase{"accessCodeNetworkError", Phase::failed, Reason::accessCodeNetworkError, false, NetworkStatus::cloudError},
                    StatusCase{"deviceOffline", Phase::failed, Reason::deviceOffline, false, NetworkStatus::cloudError},
                    StatusCase{"controlPlaneUnavailable", Phase::failed, Reason::controlPlaneUnavailable, false, NetworkStatus::cloudError},
                    StatusCase{"vpnRouteUnavailable", Phase::failed, Reason::vpnRouteUnavailable, false, NetworkStatus::cloudError},
                    StatusCase{"controlPlaneTlsFailure", Phase::failed, Reason::controlPlaneTlsFailure, false, NetworkStatus::cloudError},
                    StatusCase{"deviceLimitExceeded", Phase::failed, Reason::deviceLimitExceeded, false, NetworkStatus::cloudError},
                    StatusCase{"rateLimited", Phase::failed, Reason::rateLimited, false, NetworkStatus::cloudError},
                    StatusCase{"serverRateLimited", Phase::failed, Reason::serverRateLimited, false, NetworkStatus::cloudError},
                    StatusCase{"missingNetworkId", Phase::failed, Reason::missingNetworkId, false, NetworkStatus::cloudError},
                    StatusCase{"cloudConnectFailed", Phase::failed, Reason::cloudConnectFailed, false, NetworkStatus::cloudError},
                    StatusCase{"vpnPermissionDenied", Phase::failed, Reason::vpnPermissionDenied, true, NetworkStatus::denied},
                    StatusCase{"vpnStartTimeout", Phase::failed, Reason::vpnStartTimeout, false, NetworkStatus::localError},
                    StatusCase{"awgConnectFailed", Phase::failed, Reason::awgConnectFailed, false, NetworkStatus::localError},
                    StatusCase{"p2pTimeout", Phase::failed, Reason::p2pTimeout, false, NetworkStatus::localError},
                    StatusCase{"removedOrStopped", Phase::failed, Reason::removedOrStopped, false, NetworkStatus::stop},
                    StatusCase{"serverStopped", Phase::failed, Reason::serverStopped, false, NetworkStatus::stop},
                    StatusCase{"outOfData", Phase::failed, Reason::outOfData, false, NetworkStatus::stop},
                    StatusCase{"timeout", Phase::failed, Reason::timeout, true, NetworkStatus::localError},
                    StatusCase{"offline", Phase::failed, Reason::offline, false, NetworkStatus::cloudError},
                    StatusCase{"alreadyJoinedOtherNetwork", Phase::failed, Reason::alreadyJoinedOtherNetwork, false, NetworkStatus::cloudError},
                    StatusCase{"invalidTimestamp", Phase::failed, Reason::invalidTimestamp, false, NetworkStatus::cloudError}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

TEST(NetworkStatusText, IsTheTypeAndTheValueName) {
    EXPECT_EQ(toString(NetworkStatus::connecting), "NetworkStatus.connecting");
    EXPECT_EQ(toString(NetworkStatus::cloudError), "NetworkStatus.cloudError");
    EXPECT_EQ(toString(NetworkStatus::remove), "NetworkStatus.remove");
}

struct PermissionCase {
    const char* name;
    std::optional<std::string> message;
    bool permission;
};

class VpnPermissionMessageTest : public testing::TestWithParam<PermissionCase> {};

TEST_P(VpnPermissionMessageTest, Decides) {
    EXPECT_EQ(looksLikeVpnPermissionFailureMessage(GetParam().message), GetParam().permission);
}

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
