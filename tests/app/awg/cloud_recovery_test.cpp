// The cloud data-plane recovery of the tunnel runtime core over the tunnel
// plug-in and engine stand-ins: the engine connects to the real local gRPC
// server over loopback, takes the recovery's configuration writes (acked or
// rejected as scripted) and answers the readbacks the verification polls.
#include "app/awg/awg_runtime_facade.h"
#include "tests/app/awg/engine_session_harness.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <gtest/gtest.h>

namespace test {
namespace {

using standin::ScriptedAck;
using standin::ScriptedReply;

class CloudRecoveryTest : public EngineSessionHarness {};

TEST_F(CloudRecoveryTest, ARequestOfAnOlderSessionIsCancelledAndChangesNothing) {
    startSession();
    AwgRecoveryRequest old = request("p2p-1-1");
    old.sessionGeneration -= 1;
    const P2PRecoveryResult result = settle(util._handleAwgRecoveryRequest(old));
    EXPECT_EQ(result.errorCode, "RECOVERY_CANCELLED");
    EXPECT_NE(logIndex("AWG recovery event=staleRecovery source=p2pFallback recoveryId=p2p-1-1 "
                       "trigger=negotiationFailure"),
              -1);
    EXPECT_TRUE(phases.empty());
    EXPECT_TRUE(util.cloudDataPlaneReady());
}

TEST_F(CloudRecoveryTest, AnEngineStillOnTheCloudPeerIsCommittedWithoutAWrite) {
    startSession();
    const auto first = util._handleAwgRecoveryRequest(request("p2p-1-1"));
    const auto joined = util._handleAwgRecoveryRequest(request("p2p-2-1"));
    const P2PRecoveryResult result = settle(first);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.configVersion, 0);
    EXPECT_EQ(settle(joined), result);
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& l) { return l.starts_with("AWG recovery event=recoveryCoalesced "); }),
              1);
    EXPECT_NE(logIndex("AWG recovery event=recoveryCoalesced source=p2pFallback recoveryId=p2p-2-1 "
                       "activeSource=p2pFallback activeRecoveryId=p2p-1-1 activePhase=fallingBack "
                       "trigger=negotiationFailure"),
              -1);
    EXPECT_EQ(engine.configurationRequestCount(), 0u);
    EXPECT_TRUE(util.cloudDataPlaneReady());
    EXPECT_EQ(phases.back(), AwgRecoveryPhase::none);

    // The counters name the run and the session the log summary reads back.
    const std::string fields = util.recoveryDiagnostics().snapshot().toLogFields();
    const auto completed = logIndex("AWG recovery event=recoveryCompleted source=p2pFallback recoveryId=p2p-1-1 "
                                    "trigger=negotiationFailure outcome=success errorCode=none controlledRebuild=false "
                                    "durationMs=");
    ASSERT_NE(completed, -1);
    EXPECT_TRUE(logs[completed].ends_with(" " + fields));
    EXPECT_TRUE(fields.starts_with("appRunId=app-"));
    EXPECT_NE(fields.find(" vpnSessionHash=" + util.recoveryDiagnostics().snapshot().vpnSessionHash +
                          " appFallbackAttemptCount=1 appFallbackSuccessCount=1 "),
              std::string::npos);

    EXPECT_EQ(settle(util._handleAwgRecoveryRequest(request("p2p-1-1"))).errorCode, "DUPLICATE_RECOVERY");
}

struct WriteFailure {
    const char* name;
    std::vector<ScriptedAck> acks;
};

class CloudRecoveryRebuilds : public CloudRecoveryTest, public testing::WithParamInterface<WriteFailure> {};

// The engine differs from the cloud configuration and the fallback write is
// not confirmed: the 10 s verification fails, and one controlled rebuild puts
// the engine back on the cloud configuration alone.
TEST_P(CloudRecoveryRebuilds, AfterAnUnconfirmedFallbackWrite) {
    startSession();
    addDirectPeer();
    ASSERT_EQ(enginePeers().size(), 2u);
    engine.scriptReplies(GetParam().acks);
    const P2PRecoveryResult result = settle(util._handleAwgRecoveryRequest(request("p2p-1-1")));
    EXPECT_TRUE(result.success) << result.errorCode;
    EXPECT_EQ(result.configVersion, 0);
    EXPECT_EQ(callsOf("stop"), 1);
    EXPECT_EQ(callsOf("start"), 2);
    EXPECT_EQ(enginePeers().size(), 1u);
    EXPECT_FALSE(util.configurationWritten());
    const auto verifying = logIndex("P2P recovery recoveryId=p2p-1-1 state=waitingCloudDataPlane ackResult=false");
    const auto rebuild = logIndex("P2P recovery recoveryId=p2p-1-1 action=controlledRebuild ");
    ASSERT_NE(verifying, -1);
    EXPECT_LT(verifying, rebuild);
    EXPECT_NE(logIndex("P2P recovery recoveryId=p2p-1-1 state=cloudActive action=controlledRebuildComplete"), -1);
    EXPECT_EQ(util.recoveryDiagnostics().snapshot().session.controlledRebuildCount, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CloudRecoveryRebuilds,
    testing::Values(WriteFailure{"Rejected", {{ScriptedAck::Kind::reject, "INVALID_CONFIG", "bad"}}},
                    // The write and its resend go unanswered: the ack times out.
                    WriteFailure{"AckTimeout", {{ScriptedAck::Kind::drop}, {ScriptedAck::Kind::drop}}}),
    [](const testing::TestParamInfo<WriteFailure>& info) { return std::string(info.param.name); });

struct MidRebuildChange {
    const char* name;
    AwgRecoveryPhase at;  // the rebuild's phase in which the network changes
};

class CloudRecoveryNetworkChange : public CloudRecoveryTest, public testing::WithParamInterface<MidRebuildChange> {};

// The network changes once while the controlled rebuild runs: the next pass
// goes on where the rebuild stood, never stopping the tunnel again, and never
// starting it again once the engine confirmed a start.
TEST_P(CloudRecoveryNetworkChange, MidRebuildTheNextPassRepeatsNoStepAlreadyDone) {
    startSession();
    addDirectPeer();
    engine.scriptReplies({{ScriptedAck::Kind::reject, "INVALID_CONFIG", "bad"}});
    bool rebuilding = false;
    bool changed = false;
    onPhase = [&](AwgRecoveryPhase phase) {
        rebuilding |= phase == AwgRecoveryPhase::stoppingForRebuild;
        if (rebuilding && !changed && phase == GetParam().at) {
            changed = true;
            util.recoveryNetworkGate().invalidateNetwork();
        }
    };
    const P2PRecoveryResult result = settle(util._handleAwgRecoveryRequest(request("p2p-1-1")));
    ASSERT_TRUE(changed);
    EXPECT_TRUE(result.success) << result.errorCode;
    EXPECT_EQ(callsOf("stop"), 1);
    EXPECT_EQ(callsOf("start"), 2);
    EXPECT_EQ(enginePeers().size(), 1u);
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& l) { return l.starts_with("AWG recovery event=networkPass "); }),
              2);
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& l) { return l.find(" action=controlledRebuild ") != std::string::npos; }),
              1);
    EXPECT_EQ(util.recoveryDiagnostics().snapshot().session.controlledRebuildCount, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CloudRecoveryNetworkChange,
    testing::Values(
        // The stop is done and confirmed; the start had not reached the plug-in.
        MidRebuildChange{"BeforeTheStart", AwgRecoveryPhase::startingCloud},
        // The start's receipt exists; only its verification runs again.
        MidRebuildChange{"DuringTheVerification", AwgRecoveryPhase::verifyingCloud}),
    [](const testing::TestParamInfo<MidRebuildChange>& info) { return std::string(info.param.name); });

TEST_F(CloudRecoveryTest, AFailedRebuildStopsTheTunnelAndReportsTheFailureOnce) {
    startSession();
    addDirectPeer();
    engine.scriptReplies({{ScriptedAck::Kind::reject, "INVALID_CONFIG", "bad"}});
    plugin.scriptReply("start", ScriptedReply::platformError("vpn_config_invalid", "refused"));
    AwgRuntimeFacade facade{util};
    std::vector<AwgEvent> events;
    auto listening = facade.events().listen([&](const AwgEvent& e) { events.push_back(e); });
    const int epoch = util.vpnSessionCounter();
    const P2PRecoveryResult result = settle(util._handleAwgRecoveryRequest(request("p2p-1-1")));
    // The unsafe stop ended the session the recovery belonged to.
    EXPECT_EQ(result.errorCode, "RECOVERY_CANCELLED");
    EXPECT_EQ(util.vpnSessionCounter(), epoch + 1);
    EXPECT_FALSE(util.cloudDataPlaneReady());
    EXPECT_FALSE(util.vpnStarted());
    EXPECT_TRUE(util.userIntentUp());
    EXPECT_EQ(callsOf("stop"), 2);
    EXPECT_NE(logIndex("AWG recovery event=unsafeConfigurationStop recoveryId=p2p-1-1 action=complete "
                       "tunnelStopped=true"),
              -1);
    drain([&] { return events.size() >= 2; });
    std::vector<AwgEvent> recoveryEvents;
    std::copy_if(events.begin(), events.end(), std::back_inserter(recoveryEvents), [](const AwgEvent& e) {
        return std::holds_alternative<AwgRecoveryFailed>(e) || std::holds_alternative<AwgRuntimeErrorOccurred>(e);
    });
    ASSERT_EQ(recoveryEvents.size(), 2u);
    EXPECT_EQ(recoveryEvents[0], AwgEvent(AwgRecoveryFailed{"p2p-1-1", true}));
    const auto& error = std::get<AwgRuntimeErrorOccurred>(recoveryEvents[1]).error;
    ASSERT_TRUE(std::holds_alternative<std::exception_ptr>(error));
    try {
        std::rethrow_exception(std::get<std::exception_ptr>(error));
    } catch (const TunnelConfigurationIntegrityFailure& failure) {
        EXPECT_THROW(std::rethrow_exception(failure.cause()), engine::PlatformException);
    } catch (...) {
        ADD_FAILURE() << "not an integrity failure";
    }
}

// The direct path was committed, so nothing is written since the last
// verified configuration: a fallback write the engine refuses leaves the
// engine as it was, and no rebuild follows.
TEST_F(CloudRecoveryTest, ARefusedWriteOverALiveRouteTransactionWithNothingWrittenDoesNotRebuild) {
    startSession();
    promoteDirectPath();
    ASSERT_TRUE(util.activeRouteTransaction());
    ASSERT_FALSE(util.configurationWritten());
    engine.scriptReplies({{ScriptedAck::Kind::reject, "INVALID_CONFIG", "bad"}});
    const P2PRecoveryResult result = settle(util._handleAwgRecoveryRequest(request("p2p-1-1")));
    EXPECT_EQ(result.errorCode, "CONFIG_NOT_WRITTEN");
    EXPECT_NE(logIndex("P2P recovery recoveryId=p2p-1-1 ackResult=failed errorCode=INVALID_CONFIG"), -1);
    EXPECT_EQ(callsOf("stop"), 0);
    EXPECT_EQ(callsOf("start"), 1);
    EXPECT_FALSE(util.configurationWritten());
    EXPECT_EQ(enginePeers().size(), 2u);
}

// A restore runs again under a recovery id that already rebuilt the tunnel:
// the rebuild is not repeated, and the unverifiable tunnel is stopped.
TEST_F(CloudRecoveryTest, ASecondRebuildForTheSameRecoveryIdIsRefused) {
    startSession();
    int streams = 0;  // after the session's own
    auto counting = server.messages().listen([&](const ChatMessage& m) { streams += m.type == "capabilities"; });
    const AwgRecoveryRequest same = request("policy-1-1");
    std::vector<P2PRecoveryResult> results;
    for (const char* id : {"conn-1:1:1", "conn-1:1:3"}) {
        // The engine a rebuild started has spoken on its new stream.
        ASSERT_TRUE(drain([&] { return streams >= static_cast<int>(results.size()); }));
        // A candidate written and not yet verified: the engine's configuration is in doubt.
        ASSERT_TRUE(settle(p2p.callbacks.handleConfigCommand(p2pCommand(P2PConfigOperation::installCandidate, id)))
                        .success);
        ASSERT_TRUE(util.configurationWritten());
        engine.scriptReplies({{ScriptedAck::Kind::reject, "INVALID_CONFIG", "bad"}});
        results.push_back(settle(util._restoreConfigurationAfterFailure(same)));
    }
    EXPECT_TRUE(results[0].success) << results[0].errorCode;
    EXPECT_FALSE(results[1].success);
    EXPECT_EQ(callsOf("start"), 2);
    EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                            [](const std::string& l) { return l.find(" action=controlledRebuild ") != std::string::npos; }),
              1);
    EXPECT_NE(logIndex("AWG recovery event=unsafeConfigurationStop recoveryId=policy-1-1 action=complete "
                       "tunnelStopped=true"),
              -1);
}

TEST_F(CloudRecoveryTest, ASuccessWhoseNetworkChangedAfterItsPassAnswersNetworkWaiting) {
    startSession();
    onPhase = [&](AwgRecoveryPhase phase) {
        if (phase == AwgRecoveryPhase::none) util.recoveryNetworkGate().invalidateNetwork();
    };
    const P2PRecoveryResult result = settle(util._handleAwgRecoveryRequest(request("p2p-1-1")));
    EXPECT_EQ(result.errorCode, "NETWORK_WAITING");
    EXPECT_FALSE(util.cloudDataPlaneReady());
}

TEST_F(CloudRecoveryTest, TheTerminalStageWaitGivesUpWhenTheStageQueryOutlastsFiveSeconds) {
    plugin.scriptReply("stage", ScriptedReply::value("disconnected").after(base::Duration(6000)));
    const auto waited = util.waitForVpnTerminalStage([] { return false; }, [this] { return util.getStatus(); });
    clock.advance(base::Duration(4999));
    EXPECT_FALSE(waited.isCompleted());
    clock.advance(base::Duration(1));
    ASSERT_TRUE(waited.isCompleted());
    EXPECT_FALSE(waited.result());
    clock.advance(base::Duration(1000));  // the late answer arrives and is dropped
}

}  // namespace
}  // namespace test
