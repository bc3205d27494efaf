// Changes of the physical network while a tunnel session runs, over the tunnel
// plug-in and engine stand-ins (real loopback gRPC) and the fake clock. The
// connectivity facility's lists are scripted; the tunnel target is a peer on
// port 7890 of a loopback address of its own whose answers are scripted, and
// the direct route is made by the controller's own configuration commands.
#include "tests/app/awg/engine_session_harness.h"
#include "tests/support/run_loop.h"
#include "tests/support/scripted_tcp_peer.h"

#include <gtest/gtest.h>

#include <functional>

namespace test {
namespace {

using Kinds = std::vector<ConnectivityResult>;
// Each list stands for one report of the connectivity facility. A tunnel shows up as an entry of
// its own, which is why one test passes a list holding only vpn.
const Kinds kWifi{ConnectivityResult::wifi};
const Kinds kNone{ConnectivityResult::none};

class NativeNetworkChangeTest : public EngineSessionHarness {
public:
    // The peer member is already built when this body runs, so its address can become the
    // session's target. The hook tells the peer of a connection attempt before it is made, which
    // lets the scripted answers follow the probes one by one.
    explicit NativeNetworkChangeTest(standin::EngineProfile profile = {}) : EngineSessionHarness(std::move(profile)) {
        sessionConnection.target = peer.address();
        beforeConnect = [this] { peer.beforeAttempt(); };
    }

    // The facility reports `kinds`; waits until the runtime has taken them.
    void report(const Kinds& kinds) {
        // Read before the list is added: a value taken afterwards could already include this
        // change, and the wait below would then look for one that never comes.
        const std::int64_t before = util.vpnRuntime().networkChangeCounter();
        connectivity.changes.add(kinds);
        ASSERT_TRUE(drain([&] { return util.vpnRuntime().networkChangeCounter() > before; }));
    }

    // The controller's round installs its candidate and moves the routes to it.
    void activateDirectRoute() {
        // The order matters, and each command is settled before the next is sent: the routes can
        // only move to a candidate that is already installed.
        for (const auto& [operation, id] : {std::pair{P2PConfigOperation::installCandidate, "conn-1:1:1"},
                                            std::pair{P2PConfigOperation::promoteRoutes, "conn-1:1:2"}}) {
            const P2PConfigCommandResult result = settle(p2p.callbacks.handleConfigCommand(p2pCommand(operation, id)));
            ASSERT_TRUE(result.success) << result.errorCode;
        }
        p2p.state = P2PControllerState::p2pActive;
        logs.clear();
        p2p.calls.clear();
    }

    // A session on the direct route whose network went away.
    void loseTheNetworkOnTheDirectRoute() {
        // The wifi report has to come before the loss as the starting network. Waiting for the
        // pause line at the end means that a later return does not find the pause still under way.
        startSession();
        activateDirectRoute();
        report(kWifi);
        report(kNone);
        ASSERT_TRUE(drain([&] { return loggedPrefix("Native network recovery event=p2pPaused "); }));
    }

    // Only the beginning of a line is compared, because many lines end in values that vary between
    // runs. A line logged before the call counts too, so clear the logs first where an older one
    // could match.
    bool waitForLine(const std::string& prefix) { return drain([&] { return loggedPrefix(prefix); }); }

    ScriptedTcpPeer peer{7890};
};

// A loss closes the recovery gate, marks the cloud data plane as not ready and pauses the
// controller, and it keeps a candidate from which the direct route can be resumed.
TEST_F(NativeNetworkChangeTest, ALossPausesP2PAndRemembersTheDirectRoute) {
    startSession();
    activateDirectRoute();
    report(kWifi);  // the network the session started on: no event
    EXPECT_TRUE(networkEvents.empty());
    report(kNone);

    // Wifi followed by none gives one event, not two, so index 0 is the loss.
    ASSERT_EQ(networkEvents.size(), 1u);
    EXPECT_FALSE(networkEvents[0].available);
    EXPECT_FALSE(networkEvents[0].validated);
    EXPECT_EQ(networkEvents[0].transports, std::set<std::string>{"none"});
    EXPECT_FALSE(util.recoveryNetworkGate().available());
    EXPECT_EQ(physicalNetwork.available(), false);
    EXPECT_FALSE(util.cloudDataPlaneReady());
    EXPECT_TRUE(logged("Cloud data plane ready=false reason=nativeNetworkUnavailable"));
    EXPECT_TRUE(p2pCalled("pauseForConfigUpdate"));
    ASSERT_TRUE(util.fastResumeCandidate());
    // The candidate carries the configuration version in force at the loss, which ties it to this
    // configuration.
    EXPECT_EQ(util.fastResumeCandidate()->configVersion, util.configVersion());
    EXPECT_TRUE(loggedPrefix("P2P fast resume event=captured recoveryEpoch=" +
                             std::to_string(util.vpnSessionCounter()) + " configVersion=2 sessionHash="));
    // The pause is answered through a future, so its line may come later than the ones checked
    // above and has to be waited for.
    EXPECT_TRUE(waitForLine("Native network recovery event=p2pPaused reason=networkUnavailable sequence=" +
                            std::to_string(networkEvents[0].sequence)));
    EXPECT_TRUE(loggedPrefix("Native network recovery event=networkChange platform=windows sequence=" +
                             std::to_string(networkEvents[0].sequence) +
                             " available=false validated=false previousNetworkHash=none currentNetworkHash=none "
                             "transports=[none] recoveryEpoch="));
}

// One row of the table: how the target answers after the network is back, and which of the two
// endings must follow.
struct ReturnCase {
    const char* name;
    std::vector<bool> answers;  // the peer's answers to the fast resume's probes, in order
    // The answer to every probe after the list is used up. In YesNoYes it is false, so the third
    // answer, a yes, is followed by a no and never makes a pair.
    bool answersAfter;
    std::string outcome;        // a line that begins so
    bool recovered;             // a cloud recovery follows
};

class NetworkReturns : public NativeNetworkChangeTest, public testing::WithParamInterface<ReturnCase> {};

// Both rows go through the same loss and return, and only the peer's script differs. Two answers
// in a row bring back the direct route untouched; otherwise the resume fails and a cloud recovery
// takes over.
TEST_P(NetworkReturns, ResumeTheDirectRouteOnlyWhenThePeerAnswersTwiceInARow) {
    const ReturnCase& c = GetParam();
    loseTheNetworkOnTheDirectRoute();
    // Counted after the direct route was set up, so any difference later comes from the return
    // alone.
    const std::size_t writesBefore = engine.configurationRequestCount();
    // Scripted before the report, since the return may start probing as soon as the runtime has
    // taken the change.
    peer.script(c.answers, c.answersAfter);
    report(kWifi);

    ASSERT_EQ(networkEvents.size(), 2u);
    EXPECT_TRUE(networkEvents[1].available);
    EXPECT_EQ(networkEvents[1].transports, std::set<std::string>{"wifi"});
    EXPECT_EQ(physicalNetwork.available(), true);
    ASSERT_TRUE(waitForLine(c.outcome)) << c.outcome;
    EXPECT_TRUE(loggedPrefix("P2P fast resume event=begin sequence=" + std::to_string(networkEvents[1].sequence)));
    // The candidate is gone after either ending, so it serves one return only.
    EXPECT_FALSE(util.fastResumeCandidate());
    if (!c.recovered) {
        EXPECT_TRUE(logged("Cloud data plane ready=true reason=p2pFastResumeVerified"));
        EXPECT_TRUE(util.cloudDataPlaneReady());
        EXPECT_TRUE(p2pCalled("resumeActiveAfterNetworkValidation"));
        // Resumed as it was: no new round and nothing written to the engine.
        EXPECT_FALSE(p2pCalled("start"));
        EXPECT_EQ(engine.configurationRequestCount(), writesBefore);
        // The cloud peer and the direct peer are both still configured.
        EXPECT_EQ(enginePeers().size(), 2u);
        EXPECT_EQ(configuredPaths.back(), true);
        return;
    }
    EXPECT_FALSE(logged("Cloud data plane ready=true reason=p2pFastResumeVerified"));
    EXPECT_FALSE(p2pCalled("resumeActiveAfterNetworkValidation"));
    const std::string accepted = "AWG recovery event=recoveryAccepted source=clientNetworkMigration recoveryId=network-migration-";
    ASSERT_TRUE(waitForLine(accepted));
    // The trigger is looked up in the accepted line itself, so a match elsewhere in the log cannot
    // satisfy the check. The assertion above ensures that logIndex has a line to find.
    EXPECT_NE(logs[logIndex(accepted)].find(" trigger=validatedNetworkChanged "), std::string::npos);
    // With an empty list the second argument holds from the next probe on, so the target answers
    // again before the recovery is expected to complete.
    peer.script({}, true);
    EXPECT_TRUE(waitForLine("AWG recovery event=recoveryCompleted source=clientNetworkMigration"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, NetworkReturns,
    testing::Values(
        ReturnCase{"TwoAnswers", {true, true}, true,
                   "P2P fast resume event=completed outcome=success sequence=", false},
        // Never two in a row within the 5 s budget.
        ReturnCase{"YesNoYes", {true, false, true}, false,
                   "P2P fast resume event=failed reason=dataPlaneUnverified sequence=", true}),
    [](const testing::TestParamInfo<ReturnCase>& info) { return std::string(info.param.name); });

// A real engine's versions are epoch milliseconds: the route remembered at the
// loss still counts as the session's own when the network returns.
class NativeNetworkChangeAtAnEngineVersion : public NativeNetworkChangeTest {
public:
    // Needs 41 bits. Cut to 32 bits it would become 3328179712, so a narrowing on the way into the
    // candidate would break the comparison with the session's version.
    static constexpr std::int64_t kEpochVersion = 1734200000000;
    NativeNetworkChangeAtAnEngineVersion()
        : NativeNetworkChangeTest(standin::EngineProfile{.firstConfigVersion = kEpochVersion}) {}
};

TEST_F(NativeNetworkChangeAtAnEngineVersion, ResumesTheDirectRouteAtAVersionBeyond32Bits) {
    loseTheNetworkOnTheDirectRoute();
    ASSERT_TRUE(util.fastResumeCandidate());
    // Shows that the version really is in the large range; without this the test could pass on
    // small numbers.
    EXPECT_GT(util.configVersion(), kEpochVersion);
    EXPECT_EQ(util.fastResumeCandidate()->configVersion, util.configVersion());
    peer.script({true, true}, true);
    report(kWifi);
    EXPECT_TRUE(waitForLine("P2P fast resume event=completed outcome=success sequence="));
}

// While some network remains, a change of its kind raises no event and leaves the gate open. It
// only gives the controller and the liveness check a hint to retry.
TEST_F(NativeNetworkChangeTest, ASwitchBetweenNetworksOnlyHintsAndATunnelAloneIsIgnored) {
    startSession();
    report(kWifi);
    report({ConnectivityResult::vpn});
    report({ConnectivityResult::ethernet});

    EXPECT_TRUE(networkEvents.empty());
    EXPECT_FALSE(loggedPrefix("Native network recovery event="));
    // Three reports but two hints: wifi and ethernet give one each, the list with only vpn gives
    // none.
    EXPECT_EQ(std::count(p2p.calls.begin(), p2p.calls.end(), "hintRetry:networkAvailable:later"), 2);
    EXPECT_EQ(std::count(livenessCalls.begin(), livenessCalls.end(), "handleNetworkHint"), 2);
    EXPECT_TRUE(util.recoveryNetworkGate().available());
    EXPECT_TRUE(util.cloudDataPlaneReady());
}

TEST_F(NativeNetworkChangeTest, AReturnAfterTheUserDisconnectedIsOnlyLogged) {
    startSession();
    report(kNone);
    settle(util.disconnect(false));
    // Cleared after the disconnect has settled, so the checks for absent lines and calls below
    // cover the return alone.
    logs.clear();
    p2p.calls.clear();

    report(kWifi);
    ASSERT_EQ(networkEvents.size(), 2u);
    EXPECT_TRUE(loggedPrefix("Native network recovery event=ignored reason=userIntentDown sequence=" +
                             std::to_string(networkEvents[1].sequence) + " recoveryEpoch="));
    // The gate follows the physical network and opens again even though the user wants no session.
    EXPECT_TRUE(util.recoveryNetworkGate().available());
    // Longer than the 5 s probing budget, so a resume or recovery that was merely delayed would
    // have shown itself by now.
    clock.advance(base::Duration(6000));
    EXPECT_FALSE(loggedPrefix("P2P fast resume"));
    EXPECT_FALSE(loggedPrefix("AWG recovery"));
    EXPECT_TRUE(p2p.calls.empty());
}

TEST_F(NativeNetworkChangeTest, TwoCloudPeersAreNotRecovered) {
    NetConfig twoPeers = cloudConfig("10.8.0.0/24");
    // A copy of the first peer with its own key, endpoint and routes, so the configuration holds
    // two distinct cloud peers.
    Peers second = twoPeers.peers->front();
    second.publicKey = "MDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk8=";
    second.endPoint = "198.18.0.8:51820";
    second.allowedIps = "10.9.0.0/24";
    twoPeers.peers->push_back(second);
    startSession(twoPeers);
    report(kNone);
    report(kWifi);

    EXPECT_TRUE(waitForLine("Native network recovery event=ignored reason=cloudPeerUnavailable sequence=" +
                            std::to_string(networkEvents.back().sequence) + " cloudPeerCount=2"));
    // Checked after the wait for the ignored line, when the decision has been made; earlier, the
    // absence of these lines would prove nothing.
    EXPECT_FALSE(loggedPrefix("P2P fast resume event=begin"));
    EXPECT_FALSE(loggedPrefix("AWG recovery event=recoveryAccepted"));
}

TEST_F(NativeNetworkChangeTest, HintsOfOneReturnToTheForegroundRunOneCheck) {
    startSession();
    // Both hints are given before either is settled, so the second arrives while the first check
    // is still open and shares it. Both futures must still complete.
    const base::Future<void> first = util.handleAppForegroundNetworkHint();
    const base::Future<void> second = util.handleAppForegroundNetworkHint();
    settle(first);
    settle(second);
    EXPECT_EQ(std::count(p2p.calls.begin(), p2p.calls.end(), "hintRetry:foreground:immediate"), 1);
    EXPECT_TRUE(logged("Cloud foreground validation event=retryHint recoveryEpoch=" +
                       std::to_string(util.vpnSessionCounter()) + " platform=windows"));

    // A later return is a check of its own; on the direct path there is nothing to hint.
    p2p.state = P2PControllerState::p2pActive;
    settle(util.handleAppForegroundNetworkHint());
    EXPECT_TRUE(logged("Cloud foreground validation event=ignored recoveryEpoch=" +
                       std::to_string(util.vpnSessionCounter()) + " p2pActive=true"));
}

// ---- Ways a return goes nowhere ----

TEST_F(NativeNetworkChangeTest, APauseThatFailsIsLoggedWithItsErrorType) {
    startSession();
    activateDirectRoute();
    report(kWifi);
    // The co_return is never reached, but it makes the lambda a coroutine, so the failure comes
    // through the pause's future like that of a real asynchronous pause.
    p2p.pauseAnswer = []() -> base::Future<void> {
        throw std::runtime_error("controller gone");
        co_return;
    };
    report(kNone);
    EXPECT_TRUE(waitForLine("Native network recovery event=p2pPauseFailed sequence=" +
                            std::to_string(networkEvents.back().sequence) + " errorType="));
    EXPECT_FALSE(loggedPrefix("Native network recovery event=p2pPaused "));
    // The loss itself still took effect.
    EXPECT_FALSE(util.cloudDataPlaneReady());
    EXPECT_TRUE(util.fastResumeCandidate());
}

TEST_F(NativeNetworkChangeTest, AReturnWhoseSessionEndedDuringThePauseIsIgnored) {
    startSession();
    activateDirectRoute();
    report(kWifi);
    base::Completer<void> pause;
    // Keeps the pause open until the test completes it. report() waits only for the runtime to
    // take a change, so the loss and the return can both be reported meanwhile.
    p2p.pauseAnswer = [&pause] { return pause.future(); };
    report(kNone);
    report(kWifi);
    // The return waits for the pause; the user disconnects meanwhile.
    const base::Future<void> disconnecting = util.disconnect(false);
    // Completed only after the disconnect was requested, so the waiting return goes on in a
    // session that is no longer the one it began in.
    pause.complete();
    settle(disconnecting);
    EXPECT_TRUE(waitForLine("Native network recovery event=ignored reason=staleAfterPause sequence=" +
                            std::to_string(networkEvents.back().sequence) + " recoveryEpoch="));
    EXPECT_FALSE(loggedPrefix("P2P fast resume event=begin"));
    EXPECT_FALSE(loggedPrefix("AWG recovery event=recoveryAccepted"));
}

TEST_F(NativeNetworkChangeTest, AControllerThatRefusesTheResumeLeavesItToTheCloudRecovery) {
    loseTheNetworkOnTheDirectRoute();
    p2p.resumeAnswer = false;
    // The probes succeed here, so the refusal by the controller is the only thing that can stop
    // the resume. The peer keeps answering, so the recovery needs no new script.
    peer.script({true, true}, true);
    report(kWifi);
    ASSERT_TRUE(waitForLine("P2P fast resume event=failed reason=runtimeRejected sequence=" +
                            std::to_string(networkEvents.back().sequence)));
    EXPECT_TRUE(p2pCalled("resumeActiveAfterNetworkValidation"));
    EXPECT_FALSE(loggedPrefix("P2P fast resume event=completed"));
    // The rejection is logged before the candidate is dropped on a later turn.
    EXPECT_TRUE(test::runUntil([&] { return !util.fastResumeCandidate(); }));
    const std::string accepted = "AWG recovery event=recoveryAccepted source=clientNetworkMigration ";
    ASSERT_TRUE(waitForLine(accepted));
    EXPECT_NE(logs[logIndex(accepted)].find(" trigger=validatedNetworkChanged "), std::string::npos);
    EXPECT_TRUE(waitForLine("AWG recovery event=recoveryCompleted source=clientNetworkMigration"));
}

TEST_F(NativeNetworkChangeTest, AReturnThatCannotEnterTheConfigurationLockGivesUp) {
    loseTheNetworkOnTheDirectRoute();
    // An access-mode change holds the configuration lock: the plug-in never tells its capabilities.
    const int asked = callsOf("getCapabilities");
    plugin.scriptReply("getCapabilities", standin::ScriptedReply::noReply());
    const NetConfig requested = cloudConfig("10.8.0.0/16");
    Connection target = sessionConnection;
    target.allowedIps = "10.8.0.0/16";
    const auto holding = util.updateAccessMode(
        requested, target, AccessModeConfigDiffer::compare(util.currentConfig(), requested), AccessMode::internetOnly);
    // Once the question is out, the update is inside the lock. Reporting the return earlier could
    // let the resume enter first.
    ASSERT_TRUE(drain([&] { return callsOf("getCapabilities") > asked; }));

    peer.script({true, true}, true);
    report(kWifi);
    const std::string sequence = std::to_string(networkEvents.back().sequence);
    ASSERT_TRUE(waitForLine("P2P fast resume event=begin sequence=" + sequence));
    EXPECT_TRUE(waitForLine("P2P fast resume event=failed reason=configLockTimeout sequence=" + sequence));
    EXPECT_FALSE(p2pCalled("resumeActiveAfterNetworkValidation"));
    // The update is still waiting, so the resume gave up by its own timeout and not because the
    // lock changed hands.
    EXPECT_FALSE(holding.isCompleted());
    // Ends the unanswered request, which lets the update finish and release the lock for the
    // recovery.
    plugin.forgetUnanswered();
    EXPECT_TRUE(drain([&] { return holding.isCompleted(); }));
    // The cloud recovery that follows the failed resume runs once the lock is free.
    EXPECT_TRUE(waitForLine("AWG recovery event=recoveryCompleted source=clientNetworkMigration"));
}

}  // namespace
}  // namespace test
