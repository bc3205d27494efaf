/*
 * Drives the tunnel runtime core through starts, stops, recovery and probes, over a scripted
 * plug-in and recording fakes. A test usually calls the core, lets queued work run with
 * clock.flush() or clock.advance(), and then reads the future, the plug-in calls and the log.
 * Whatever a test does between the call and the flush happens while the operation is still
 * waiting, which is how the stale cases are built. Log checks match a prefix, so lines may carry
 * further fields. Connections to the tunnel target are answered by `targetReachable`.
 */
#include "app/awg/wireguard_util.h"

#include "app/awg/vpn_start_retry_policy.h"
#include "engine/platform_exception.h"
#include "tests/app/awg/wireguard_util_harness.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <gtest/gtest.h>

namespace test {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using standin::ScriptedReply;

using WireGuardUtilTest = WireGuardUtilHarness;

// Starts and stops draw their ids from one counter, so the stop after vpn-start-1 is vpn-stop-2
// and not vpn-stop-1. An id thus also tells the order of operations in a log.
TEST_F(WireGuardUtilTest, OneSequenceNumbersStartsAndStopsAndTheStartAsksP2PToStart) {
    auto started = util.startVpn(cloudConfig(), std::nullopt);
    clock.flush();
    ASSERT_EQ(started.result().operationId, "vpn-start-1");
    EXPECT_NE(logIndex("VPN operation platform=windows type=start operationId=vpn-start-1 phase=native_begin "
                       "queueWaitMs=0"),
              -1);
    EXPECT_NE(logIndex("VPN operation platform=windows type=start operationId=vpn-start-1 phase=bridge_ready"), -1);
    // The outcome is "skipped" although P2P was asked to start; the two checks together fix that
    // being asked and having started are reported separately.
    EXPECT_NE(logIndex("VPN operation platform=windows type=start operationId=vpn-start-1 phase=p2p_started "
                       "p2pStartMs=0 outcome=skipped"),
              -1);
    EXPECT_TRUE(p2pCalled("start"));
    EXPECT_TRUE(util.vpnStarted());

    auto stopped = util.stopVpn();
    clock.flush();
    EXPECT_NO_THROW(stopped.result());
    EXPECT_NE(logIndex("VPN operation platform=windows type=stop operationId=vpn-stop-2 phase=terminal "
                       "nativeExecutionMs=0 outcome=disconnected"),
              -1);
}

// A plug-in error for a start, and whether the core should try once more on its own.
struct StartFailure {
    const char* name;
    const char* code;
    // An empty value stands for an error without details; the decision then rests on the code
    // alone.
    EncodableValue details;
    bool retried;
};

class TransientStartFailures : public WireGuardUtilTest, public testing::WithParamInterface<StartFailure> {};

// Follows a retry through the core. The clean-up between the two starts is one stop of the tunnel,
// one fast stop of the P2P server and one initialisation of the plug-in.
TEST_P(TransientStartFailures, AreRetriedOnceAfterAStopAFastServerStopAndAnInitialisation) {
    plugin.scriptReply("start", ScriptedReply::platformError(GetParam().code, "failed", GetParam().details));
    // Scripted twice so that the retry fails as well. Without the second reply the test could not
    // show that a second failure ends the attempts.
    plugin.scriptReply("start", ScriptedReply::platformError(GetParam().code, "failed", GetParam().details));
    auto started = util.startVpn(cloudConfig(), std::nullopt);
    clock.flush();
    EXPECT_EQ(failureOf(started), "PlatformException(" + std::string(GetParam().code) + ", failed)");
    EXPECT_NE(logIndex("VPN operation platform=windows type=start operationId=vpn-start-1 phase=terminal outcome=failed "
                       "error=PlatformException"),
              -1);
    // An error that is not transient must leave the plug-in alone after the failed start: no
    // clean-up stop and no second start.
    if (!GetParam().retried) {
        EXPECT_EQ(callsOf("start"), 1);
        EXPECT_EQ(callsOf("stop"), 0);
        return;
    }
    // The second failure is final: two starts, one retry's worth of clean-up.
    EXPECT_EQ(callsOf("start"), 2);
    EXPECT_EQ(callsOf("stop"), 1);
    EXPECT_EQ(callsOf("initialize"), 1);
    EXPECT_EQ(std::count(p2p.calls.begin(), p2p.calls.end(), "stopGrpcServerFast"), 1);
    // The retry is an operation of its own and gets a fresh id. It is 3 because the first start
    // took 1 and the clean-up stop took 2 from the shared counter.
    EXPECT_NE(logIndex("VPN operation platform=windows type=start operationId=vpn-start-3 phase=native_begin"), -1);
}

// Pairs errors that share one code but differ in details: currentState 1 ends after a single
// start, while currentState 2 and apiError 1722 lead to a second one.
INSTANTIATE_TEST_SUITE_P(
    Table, TransientStartFailures,
    testing::Values(
        StartFailure{"ChannelError", "channel-error", EncodableValue(), true},
        StartFailure{"ServiceStopped", "vpn_service_start_failed",
                     EncodableValue(EncodableMap{{"currentState", 1}, {"dwWin32ExitCode", 1066}}), false},
        StartFailure{"ServiceStartPending", "vpn_service_start_failed",
                     EncodableValue(EncodableMap{{"currentState", 2}}), true},
        StartFailure{"RpcUnavailable", "vpn_service_start_failed", EncodableValue(EncodableMap{{"apiError", 1722}}),
                     true}),
    [](const testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.name); });

// The repair path differs from the transient retry: it calls repairVpnService between the two
// starts and sends no stop. A second failure with the same code does not trigger another repair.
TEST_F(WireGuardUtilTest, AMissingServiceIsRepairedOnceThenTheSecondFailureReachesTheCaller) {
    plugin.scriptReply("start", ScriptedReply::platformError("vpn_service_not_installed", "missing"));
    plugin.scriptReply("start", ScriptedReply::platformError("vpn_service_not_installed", "missing"));
    auto started = util.startVpn(cloudConfig(), std::nullopt);
    clock.flush();
    EXPECT_EQ(failureOf(started), "PlatformException(vpn_service_not_installed, missing)");
    EXPECT_EQ(callsOf("start"), 2);
    EXPECT_EQ(callsOf("repairVpnService"), 1);
    EXPECT_EQ(callsOf("stop"), 0);
    EXPECT_LT(logIndex("Windows VPN service repair requested"),
              logIndex("Windows VPN service repair completed; retrying start"));
    // The message function wants an exception_ptr, so the stored failure is rethrown and caught.
    // The error that reaches the caller must still carry its code, or the user would not get the
    // repair prompt.
    std::exception_ptr error;
    try {
        started.result();
    } catch (...) {
        error = std::current_exception();
    }
    EXPECT_EQ(windowsVpnStartUserMessage(error),
              "The Windows VPN service is missing or incompatible. Please repair or reinstall Lumvale.");
}

// A start waits for the lock before it touches the plug-in. If the session changes meanwhile, the
// start fails as stale, so an old request cannot bring up a tunnel that nobody wants any more.
TEST_F(WireGuardUtilTest, ANewerSessionCallBeforeTheLockMakesTheWaitingStartStale) {
    auto first = util.startVpn(cloudConfig(), std::nullopt);
    // Must come before the flush, while the start is still queued. After a flush the start would
    // already have reached the plug-in.
    util.setUserIntent(false);
    clock.flush();
    EXPECT_EQ(failureOf(first), "VPN operation vpn-session-cancelled is no longer authoritative.");
    EXPECT_EQ(callsOf("start"), 0);
    EXPECT_TRUE(p2pCalled("stopScheduling:sessionIntentDown"));

    auto second = util.startVpn(cloudConfig(), std::nullopt);
    // A newer start supersedes the waiting one in the same way as a withdrawn intent: the second
    // fails with the cancelled id and the third goes through.
    auto third = util.startVpn(cloudConfig(), std::nullopt);
    clock.flush();
    EXPECT_EQ(failureOf(second), "VPN operation vpn-session-cancelled is no longer authoritative.");
    EXPECT_NO_THROW(third.result());
    // Counts over the whole test, so it also proves that the first and second starts never reached
    // the plug-in.
    EXPECT_EQ(callsOf("start"), 1);
}

// The configuration is checked before any plug-in work, so an invalid one fails without leaving
// something to clean up.
TEST_F(WireGuardUtilTest, AConfigurationWithoutAnEndpointNeverReachesThePlugIn) {
    NetConfig config = cloudConfig();
    (*config.peers)[0].endPoint = std::nullopt;
    auto started = util.startVpn(config, std::nullopt);
    clock.flush();
    EXPECT_EQ(failureOf(started), "Invalid argument (config): VPN configuration is invalid.");
    // Looks at all plug-in calls, not just "start": even an initialisation would be too much here.
    EXPECT_TRUE(plugin.calls().empty());
    EXPECT_FALSE(util.vpnStarted());
}

// A second disconnect issued while the first is pending causes no work of its own, yet both
// callers see success.
TEST_F(WireGuardUtilTest, TwoDisconnectsSendOneStopAndTheSummaryComesBeforeTheLock) {
    auto started = util.startVpn(cloudConfig(), std::nullopt);
    clock.flush();
    ASSERT_NO_THROW(started.result());
    auto first = util.disconnect(true);
    auto second = util.disconnect(true);
    clock.flush();
    EXPECT_NO_THROW(first.result());
    EXPECT_NO_THROW(second.result());
    // One stop for two requests; the P2P preparation and finish below must not be doubled either.
    EXPECT_EQ(callsOf("stop"), 1);
    EXPECT_FALSE(util.userIntentUp());
    EXPECT_EQ(std::count(p2p.calls.begin(), p2p.calls.end(), "prepareDisconnect:notify"), 1);
    EXPECT_EQ(std::count(p2p.calls.begin(), p2p.calls.end(), "finishDisconnect"), 1);
    const auto summary = logIndex("P2P diagnostics event=vpnSessionSummary reason=userDisconnect");
    // Needed before the comparison: a missing line has index -1, which would be less than any real
    // index and let the order check pass.
    ASSERT_NE(summary, -1);
    EXPECT_LT(summary, logIndex("VPN operation platform=windows type=disconnect phase=lock_acquired queueWaitMs="));
}

// P2P gets a limited time to prepare for the disconnect. A stop asked for by the user must not
// depend on its answer.
TEST_F(WireGuardUtilTest, AHangingP2PPreparationIsGivenUpAfterThreeSecondsAndTheTunnelStillStops) {
    auto started = util.startVpn(cloudConfig(), std::nullopt);
    clock.flush();
    ASSERT_NO_THROW(started.result());
    // A promise that stays open keeps the preparation hanging, so only the time limit can let the
    // disconnect go on.
    base::Completer<void> never;
    p2p.prepareDisconnectAnswer = [never] { return never.future(); };
    auto stopped = util.disconnect(false, true);
    // Stops one millisecond short of the limit: at 2999 ms the tunnel still waits for P2P, and the
    // next millisecond makes 3000 and releases the stop.
    clock.advance(base::Duration(2999));
    EXPECT_EQ(callsOf("stop"), 0);
    clock.advance(base::Duration(1));
    EXPECT_NO_THROW(stopped.result());
    EXPECT_NE(logIndex("P2P cleanup failed; honoring user stop type="), -1);
    ASSERT_EQ(callsOf("stop"), 1);
    // The second argument of disconnect() travels to the plug-in as preserveUserIntent, and the
    // core keeps its own intent up as well. In the double disconnect above, which leaves it out,
    // the intent goes down.
    EXPECT_EQ(*plugin.argumentsOf("stop").at(0).find("preserveUserIntent"), EncodableValue(true));
    EXPECT_TRUE(util.userIntentUp());
    never.complete();  // the late answer is dropped; completing lets its listeners go
}

// Here no disconnect() is called: the stage arrives as an event, and the core has to end the
// session on its side. Otherwise recovery could bring back a tunnel that was stopped on purpose.
TEST_F(WireGuardUtilTest, AStopFromOutsideEndsTheSessionAndStillReachesTheFacade) {
    std::vector<VpnStage> seen;
    util.bindFacade({.onVpnStageChanged = [&](VpnStage stage) { seen.push_back(stage); }});
    auto started = util.startVpn(cloudConfig(), std::nullopt);
    clock.flush();
    ASSERT_NO_THROW(started.result());
    // Read before the event, because the check needs the difference: ending the session must
    // advance the epoch by exactly one.
    const int epoch = util.recoveryNetworkGate().sessionEpoch();
    util._syncVpnStage(VpnStage::userDisconnected);
    clock.flush();
    EXPECT_FALSE(util.userIntentUp());
    EXPECT_FALSE(util.vpnStarted());
    EXPECT_EQ(util.recoveryNetworkGate().sessionEpoch(), epoch + 1);
    EXPECT_TRUE(p2pCalled("stopScheduling:systemUserDisconnect"));
    EXPECT_TRUE(p2pCalled("killIsolate"));
    EXPECT_EQ(livenessCalls.back(), "stop");
    EXPECT_NE(logIndex("VPN lifecycle event=userDisconnected action=cancelRecovery"), -1);
    ASSERT_FALSE(seen.empty());
    // The stage is still forwarded after the clean-up; swallowing it would leave the interface
    // showing a running tunnel.
    EXPECT_EQ(seen.back(), VpnStage::userDisconnected);
}

// The code is the general "start_failed", so the message "Permission denied by policy" is what
// leads to VPN_NOT_AUTHORIZED. The caller and the facade receive the same text, and the facade
// gets it once.
TEST_F(WireGuardUtilTest, ARefusedPermissionFailsTheStartWithNotAuthorisedAndTellsTheFacade) {
    util.bindFacade({.onRuntimeError = [&](const std::string& error) { runtimeErrors.push_back(error); }});
    plugin.scriptReply("start", ScriptedReply::platformError("start_failed", "Permission denied by policy"));
    auto started = util.startVpn(cloudConfig(), std::nullopt);
    clock.flush();
    EXPECT_EQ(failureOf(started), "VPN_NOT_AUTHORIZED");
    EXPECT_EQ(runtimeErrors, std::vector<std::string>{"VPN_NOT_AUTHORIZED"});
    // A refusal also withdraws the intent and is not retried, since starting again would meet the
    // same refusal.
    EXPECT_FALSE(util.userIntentUp());
    EXPECT_EQ(callsOf("start"), 1);
}

// The configuration returned by the start, the one in the ledger and currentConfig() must agree,
// and a fresh ledger begins at version 0.
TEST_F(WireGuardUtilTest, ACommittedStartKeepsTheReceiptInANewLedgerAtVersionZero) {
    auto started = util.startVpn(cloudConfig("10.8.0.0/24"), std::nullopt);
    clock.flush();
    ASSERT_NO_THROW(started.result());
    // Stops the test when there is no ledger; the following lines dereference it.
    ASSERT_TRUE(util.runtimeConfigLedger());
    EXPECT_EQ(util.runtimeConfigLedger()->version(), 0);
    EXPECT_EQ(util.runtimeConfigLedger()->config(), started.result().config);
    EXPECT_EQ(util.currentConfig(), started.result().config);
}

// A rebuild that loses the network fails with the id network-waiting before it calls the plug-in,
// and the committed configuration stays in force.
TEST_F(WireGuardUtilTest, ARebuildStartOnANetworkItNoLongerOwnsNeverReachesThePlugIn) {
    auto started = util.startVpn(cloudConfig(), std::nullopt);
    clock.flush();
    ASSERT_NO_THROW(started.result());
    // Kept from before the rebuild, to compare with the ledger afterwards.
    const auto committed = util.runtimeConfigLedger()->config();
    util.recoveryNetworkGate().setAvailable(false);
    // Calls the inner start directly with the current session counter, so the session itself is
    // still valid and the missing network is the only reason left to refuse.
    auto rebuilt = util._startVpnUnlocked(cloudConfig("10.9.0.0/16"), std::nullopt, std::nullopt,
                                          util.vpnSessionCounter(),
                                          {.commitRuntimeState = false, .startP2PAfterVpn = false});
    clock.flush();
    EXPECT_EQ(failureOf(rebuilt), "VPN operation network-waiting is no longer authoritative.");
    // The one call belongs to the first start.
    EXPECT_EQ(callsOf("start"), 1);
    EXPECT_EQ(util.runtimeConfigLedger()->config(), committed);
}

// The flag may be lowered at any time but raised only while a network is available. An accepted
// call is passed to P2P even when the value does not change.
TEST_F(WireGuardUtilTest, TheCloudReadyFlagIgnoresTrueWithoutANetworkAndAlwaysReachesP2P) {
    auto flagCalls = [&] {
        return std::count_if(p2p.calls.begin(), p2p.calls.end(),
                             [](const std::string& call) { return call.starts_with("setCloudDataPlaneReady:"); });
    };
    EXPECT_TRUE(util.cloudDataPlaneReady());
    // The flag is already true, so P2P is told again but no line is logged: the log records
    // changes only.
    util._setCloudDataPlaneReady(true, "startupCloudVerified");
    EXPECT_EQ(flagCalls(), 1);
    EXPECT_EQ(logIndex("Cloud data plane ready="), -1);

    util._setCloudDataPlaneReady(false, "recoveryStarted");
    EXPECT_NE(logIndex("Cloud data plane ready=false reason=recoveryStarted"), -1);
    util.recoveryNetworkGate().setAvailable(false);
    util._setCloudDataPlaneReady(true, "cloudConfigurationVerified");
    EXPECT_FALSE(util.cloudDataPlaneReady());
    // Still 2, from the repeated true and the false. The true without a network was dropped and
    // not forwarded, so P2P last heard false.
    EXPECT_EQ(flagCalls(), 2);
    EXPECT_EQ(p2p.calls.back(), "setCloudDataPlaneReady:false");

    // A session that starts without a network starts not ready.
    auto started = util.startVpn(cloudConfig(), std::nullopt);
    // Read before any flush: startVpn() settles the flag at once, not when the queued start runs.
    EXPECT_FALSE(util.cloudDataPlaneReady());
    util.recoveryNetworkGate().setAvailable(true);
    util._setCloudDataPlaneReady(true, "cloudConfigurationVerified");
    EXPECT_TRUE(util.cloudDataPlaneReady());
    EXPECT_NE(logIndex("Cloud data plane ready=true reason=cloudConfigurationVerified"), -1);
    clock.flush();
}

// The path is taken from the configuration's peers: a P2P peer makes it p2p, otherwise it is
// relay. Nothing is published while the user does not want the tunnel.
TEST_F(WireGuardUtilTest, TheVerifiedPathIsPublishedAsRelayOrP2PAndNotWithoutIntent) {
    std::vector<std::pair<bool, bool>> published;
    // The parameter `p2p` hides the fixture's recording fake of the same name inside this lambda.
    util.bindFacade({.onConfiguredPathChanged = [&](bool p2p, bool ipv6) { published.emplace_back(p2p, ipv6); }});
    NetConfig direct = cloudConfig();
    // A copy, so changing it leaves the relay peer in the list; the direct configuration then
    // holds both peers.
    Peers peer = (*direct.peers)[0];
    peer.isP2p = true;
    // The IPv6 address in brackets is what turns the second flag to true for the direct path.
    peer.endPoint = "[2001:db8::9]:51820";
    peer.publicKey = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=";
    direct.peers->push_back(peer);

    util._publishVerifiedConfiguredPath(cloudConfig());
    EXPECT_TRUE(published.empty());
    util.setUserIntent(true);
    util._publishVerifiedConfiguredPath(cloudConfig());
    util._publishVerifiedConfiguredPath(direct);
    // Two entries for three calls: relay without IPv6, then P2P with IPv6. The call before the
    // intent was set left nothing behind.
    EXPECT_EQ(published, (std::vector<std::pair<bool, bool>>{{false, false}, {true, true}}));
    EXPECT_NE(logIndex("VPN configured path=relay ipv6=false source=verifiedRuntime recoveryEpoch=0 configVersion=0"),
              -1);
    EXPECT_NE(logIndex("VPN configured path=p2p ipv6=true source=verifiedRuntime"), -1);
}

// One answer could come from a path that is about to break, so a second probe 250 ms later has to
// succeed too.
TEST_F(WireGuardUtilTest, TheTargetCountsAsReachableOnlyWhenItAnswersTwiceAQuarterSecondApart) {
    Connection connection;
    // The blanks must be trimmed before connecting, as the recorded probe shows the bare address.
    connection.target = " 10.8.0.1 ";
    auto reached = util._probeTunnelTargetConsecutively(connection);
    clock.advance(base::Duration(249));
    // At 249 ms only the first probe has gone out; the last millisecond brings the second. The
    // entry reads host, port, then a limit of 1500 ms.
    EXPECT_EQ(probes, std::vector<std::string>{"10.8.0.1:7890/1500"});
    clock.advance(base::Duration(1));
    clock.flush();
    EXPECT_EQ(probes.size(), 2u);
    EXPECT_TRUE(reached.result());

    targetReachable = false;
    probes.clear();
    auto refused = util._probeTunnelTargetConsecutively(connection);
    clock.flush();
    EXPECT_FALSE(refused.result());
    // A failed first probe settles the answer, so no second one is sent.
    EXPECT_EQ(probes.size(), 1u);
    auto blank = util._probeTunnelTargetConsecutively(Connection{});
    clock.flush();
    EXPECT_FALSE(blank.result());
}

TEST_F(WireGuardUtilTest, TheRecoveryCountersFrameTheProcessAndEachSession) {
    // The fixture builds the core before the test body runs, so the line for the process start is
    // already in the log.
    ASSERT_FALSE(logs.empty());
    const std::string appFields = util.recoveryDiagnostics().snapshot().toLogFields();
    EXPECT_EQ(logs.back(), "P2P diagnostics event=appStarted " + appFields);
    EXPECT_TRUE(appFields.starts_with("appRunId=app-"));
    EXPECT_NE(appFields.find(" vpnSessionHash=none "), std::string::npos);

    auto started = util.startVpn(cloudConfig(), std::nullopt);
    // Taken before the flush: the diagnostic session begins inside startVpn() itself, and from
    // then on a hash of 12 characters replaces "none".
    const std::string hash = util.recoveryDiagnostics().snapshot().vpnSessionHash;
    EXPECT_EQ(hash.size(), 12u);
    // If the line is missing, the index -1 converts to a huge unsigned number and at() throws,
    // which fails the test.
    EXPECT_EQ(logs.at(logIndex("P2P diagnostics event=vpnSessionStarted ")),
              "P2P diagnostics event=vpnSessionStarted " + util.recoveryDiagnostics().snapshot().toLogFields());
    EXPECT_TRUE(p2pCalled("beginDiagnosticSession:" + hash));
    clock.flush();
    ASSERT_NO_THROW(started.result());

    auto stopped = util.disconnect(false);
    clock.flush();
    EXPECT_NO_THROW(stopped.result());
    // The summary must equal a snapshot taken after the disconnect, so nothing may change the
    // counters once it is written.
    EXPECT_EQ(logs.at(logIndex("P2P diagnostics event=vpnSessionSummary ")),
              "P2P diagnostics event=vpnSessionSummary reason=userDisconnect " +
                  util.recoveryDiagnostics().snapshot().toLogFields());
}

TEST_F(WireGuardUtilTest, TheStartupCheckMarksAnUnverifiedCloudReadyOnceTheTargetAnswers) {
    Connection connection;
    connection.target = "10.8.0.1";
    auto started = util.startVpn(cloudConfig(), connection);
    clock.flush();
    ASSERT_NO_THROW(started.result());
    // Lowers the flag by hand, so that the check has something to raise.
    util._setCloudDataPlaneReady(false, "recoveryStarted");
    auto verified = util.verifyStartupCloudDataPlane();
    // Gives the second probe its 250 ms; the check cannot succeed on the first answer alone.
    clock.advance(base::Duration(250));
    clock.flush();
    // Ends the test here if the check is still pending, before its result is read.
    ASSERT_TRUE(verified.isCompleted());
    EXPECT_TRUE(verified.result());
    EXPECT_EQ(probes.size(), 2u);
    EXPECT_TRUE(util.cloudDataPlaneReady());
    EXPECT_NE(logIndex("Cloud data plane ready=true reason=startupCloudVerified"), -1);
    EXPECT_TRUE(p2pCalled("scheduleRetryAfterCloudRecovery:immediate"));
    EXPECT_NE(logIndex("Cloud startup verification result=true"), -1);
}

// A recovery changes the tunnel while it runs, so a startup check gives up at once instead of
// probing a path in transition.
TEST_F(WireGuardUtilTest, TheStartupCheckAnswersFalseWithoutProbingWhileARecoveryRuns) {
    Connection connection;
    connection.target = "10.8.0.1";
    auto started = util.startVpn(cloudConfig(), connection);
    clock.flush();
    ASSERT_NO_THROW(started.result());
    // Holds the recovery at its pause step, so it is surely still running when the check is
    // called.
    base::Completer<void> paused;
    p2p.pauseAnswer = [paused] { return paused.future(); };
    // Carries the current session counter, so the request belongs to the running session.
    auto recovering = util._handleAwgRecoveryRequest(AwgRecoveryRequest{
        .recoveryId = "p2p-1-1", .trigger = "negotiationFailure", .sessionGeneration = util.vpnSessionCounter()});
    auto verified = util.verifyStartupCloudDataPlane();
    clock.flush();
    ASSERT_TRUE(verified.isCompleted());
    EXPECT_FALSE(verified.result());
    EXPECT_TRUE(probes.empty());
    // The intent goes down before the pause is released. The recovery then resumes, finds its
    // session gone and ends with RECOVERY_CANCELLED instead of rebuilding the tunnel.
    util.setUserIntent(false);
    paused.complete();
    clock.flush();
    EXPECT_EQ(recovering.result().errorCode, "RECOVERY_CANCELLED");
}

}  // namespace
}  // namespace test
