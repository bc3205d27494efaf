// The P2P configuration commands of the tunnel runtime core over the tunnel
// plug-in and engine stand-ins: each command is written to the engine over
// the real loopback stream, read back, and committed or rolled back; the
// engine's acks and the plug-in's readbacks are scripted per case.
#include "app/awg/core/p2p_adoption_baseline.h"
#include "tests/app/awg/engine_session_harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace test {
namespace {

using standin::ScriptedAck;
using standin::ScriptedReply;

// The helpers are public because the lambdas in the case tables get the fixture by reference and
// call it from outside the class.
class P2PConfigCommandTest : public EngineSessionHarness {
public:
    P2PConfigCommand command(P2PConfigOperation operation) const { return p2pCommand(operation); }
    // Through the controller's callback, as a round sends it.
    P2PConfigCommandResult run(const P2PConfigCommand& command) {
        // settle drives the returned future to its end, so the result is final and the engine can
        // be inspected right after the call.
        return settle(p2p.callbacks.handleConfigCommand(command));
    }
    // Finds a peer by its base64 key, which is turned into hex because the engine reports keys
    // that way. Null when the engine has no such peer.
    const AwgRuntimePeerSnapshot* enginePeer(const std::string& base64Key) const {
        // Static, so the returned pointer outlives the call. The next call refills the vector, so
        // a pointer from an earlier call must not be kept.
        static thread_local std::vector<AwgRuntimePeerSnapshot> peers;
        peers = enginePeers();
        for (const auto& peer : peers) {
            if (peer.publicKey == HexConverter::toHex(base64Key)) return &peer;
        }
        return nullptr;
    }
    // The plug-in's next readbacks: the engine as it is now, then as given.
    void scriptReadbacks(std::vector<ScriptedReply> replies) {
        // The replies are queued in the order given, one for each readback to come.
        for (ScriptedReply& reply : replies) plugin.scriptReply("getRuntimeConfiguration", std::move(reply));
    }
};

// One way for a command to fail, with the answer it must give and the state it must leave behind.
// The test body runs the same steps for each row, so a row differs only in what arrange does and
// in the expected values.
struct FailedCommand {
    const char* name;
    // Runs once the session is up and before the command is sent. It may change the command, the
    // fixture or both.
    std::function<void(P2PConfigCommandTest&, P2PConfigCommand&)> arrange;
    std::string code;
    P2PConfigDisposition disposition;
    bool rollbackApplied;
    // Differs from rollbackApplied when the rollback was tried but not confirmed, as when the
    // engine refuses to remove the candidate.
    bool rollbackAttempted;
    std::string logged;      // a line that begins so; empty: none asked for
    std::size_t writes;      // configuration messages the engine received for the command
};

// WithParamInterface instead of TestWithParam, because the harness already brings in testing::Test
// and a second copy of that base would be ambiguous.
class P2PConfigCommandFailures : public P2PConfigCommandTest, public testing::WithParamInterface<FailedCommand> {};

TEST_P(P2PConfigCommandFailures, AnswerTheirCodeAndWhatBecameOfTheEngine) {
    const FailedCommand& c = GetParam();
    startSession();
    P2PConfigCommand sent = command(P2PConfigOperation::installCandidate);
    c.arrange(*this, sent);
    // Drops the lines of the session start and of arrange, so a match below can come only from the
    // command.
    logs.clear();
    // Counted after arrange, which may write to the engine itself. Refused messages count too: a
    // row refused twice expects 2.
    const std::size_t before = engine.configurationRequestCount();

    const P2PConfigCommandResult result = run(sent);
    EXPECT_EQ(result.commandId, sent.commandId);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errorCode, c.code);
    EXPECT_EQ(result.disposition, c.disposition) << p2pConfigDispositionName(result.disposition);
    EXPECT_EQ(result.cloudRollbackApplied, c.rollbackApplied);
    EXPECT_EQ(result.cloudRollbackAttempted, c.rollbackAttempted);
    // A failed command also reports the version the runtime holds at the end, so the sender can go
    // on from there.
    EXPECT_EQ(result.configVersion, util.configVersion());
    // The written flag may stay set only when the engine's state is unknown. A command that never
    // took effect, or was verifiably rolled back, must leave it cleared.
    EXPECT_EQ(util.configurationWritten(), c.disposition == P2PConfigDisposition::uncertain);
    EXPECT_EQ(engine.configurationRequestCount() - before, c.writes);
    if (!c.logged.empty()) {
        EXPECT_NE(logIndex(c.logged), -1) << c.logged;
    }
    if (c.rollbackApplied) {
        // Verified back on the cloud peer alone, and committed so.
        EXPECT_EQ(enginePeers().size(), 1u);
        EXPECT_EQ(util.currentConfig()->peers->size(), 1u);
        EXPECT_NE(logIndex("P2P config action=removeCandidate verified=true cloudPeerPreserved=true "
                           "probeResult=notAttempted"),
                  -1);
    }
    plugin.forgetUnanswered();  // a readback left unanswered ends with the test
}

using Op = P2PConfigOperation;
using Disposition = P2PConfigDisposition;

// The engine at version 3, ahead of the runtime's view.
void engineAhead(P2PConfigCommandTest& t, P2PConfigCommand&);

// The rows follow the command's path. The first ones are refused before anything is sent, so they
// expect no writes; then come refusals by the engine, and last the failures that need a rollback.
// An expected version of 5 against an actual 0, for example, ends before the engine hears of it.
INSTANTIATE_TEST_SUITE_P(
    Table, P2PConfigCommandFailures,
    testing::Values(
        FailedCommand{"VersionConflict", [](auto&, P2PConfigCommand& c) { c.configVersion = 5; }, "STALE_CONFIG_VERSION",
                      Disposition::notWritten, false, false,
                      "P2P v2 config decision=versionConflict operation=installCandidate expected=5 actual=0", 0},
        FailedCommand{"OtherSession", [](auto&, P2PConfigCommand& c) { c.sessionId = "conn-2"; }, "STALE_NEGOTIATION",
                      Disposition::notWritten, false, false,
                      "P2P v2 config decision=staleSession operation=installCandidate generation=1", 0},
        FailedCommand{"OtherTarget", [](auto&, P2PConfigCommand& c) { c.target = "10.8.0.2"; }, "STALE_NEGOTIATION",
                      Disposition::notWritten, false, false,
                      "P2P v2 config decision=staleSession operation=installCandidate generation=1", 0},
        FailedCommand{"NoLongerCurrent", [](P2PConfigCommandTest& t, auto&) { t.p2p.commandsCurrent = false; },
                      "STALE_NEGOTIATION", Disposition::notWritten, false, false, "", 0},
        FailedCommand{"ValidateRoutes", [](auto&, P2PConfigCommand& c) { c.operation = Op::validateRoutes; },
                      "VALIDATION_NOT_SUPPORTED", Disposition::notWritten, false, false, "", 0},
        FailedCommand{"NoCandidateRemoval", [](P2PConfigCommandTest& t, auto&) { t.p2p.candidateRemoval = false; },
                      "CAPABILITY_CANDIDATE_REMOVAL_REQUIRED", Disposition::notWritten, false, false, "", 0},
        // Two runtime peers: no cloud baseline can be told from the readback.
        FailedCommand{"TwoRuntimePeers", [](P2PConfigCommandTest& t, auto&) { t.addDirectPeer(); },
                      "CAPABILITY_RUNTIME_READBACK_UNAVAILABLE", Disposition::notWritten, false, false,
                      "P2P route baseline available=false source=nativeRuntime", 0},
        FailedCommand{"CandidateIsTheCloudPeer", [](auto&, P2PConfigCommand& c) { c.serverKey = kCloudKey; },
                      "INVALID_PLAN", Disposition::notWritten, false, false,
                      "P2P v2 config decision=invalidPlan operation=installCandidate errorType=", 0},
        FailedCommand{"RollbackWithoutTransaction", [](auto&, P2PConfigCommand& c) { c.operation = Op::rollbackCloud; },
                      "ROUTE_TRANSACTION_MISSING", Disposition::notWritten, false, false, "", 0},
        // Refused without a write: no rollback, and the written flag stays as it was.
        FailedCommand{"InvalidConfig",
                      [](P2PConfigCommandTest& t, auto&) {
                          // One refusal for the one write. An INVALID_CONFIG answer is not
                          // retried, unlike a stale version.
                          t.engine.scriptReplies({{ScriptedAck::Kind::reject, "INVALID_CONFIG", "bad"}});
                      },
                      "INVALID_CONFIG", Disposition::notWritten, false, false,
                      "P2P v2 config action=installCandidate ack=failed errorCode=INVALID_CONFIG rollbackApplied=false", 1},
        // A stale version is written once more at the engine's version + 1; a second refusal is the answer.
        FailedCommand{"StaleTwice",
                      [](P2PConfigCommandTest& t, P2PConfigCommand& c) {
                          // Comes before the refusals are queued, because its own direct write has
                          // to succeed. It leaves the engine at 3, so the retry goes out at 4, the
                          // version in the expected log line.
                          engineAhead(t, c);
                          t.engine.scriptReplies({{ScriptedAck::Kind::reject, "STALE_CONFIG_VERSION", "old"},
                                                  {ScriptedAck::Kind::reject, "STALE_CONFIG_VERSION", "old"}});
                      },
                      "STALE_CONFIG_VERSION", Disposition::notWritten, false, false,
                      "P2P v2 config action=installCandidate ack=failed errorCode=STALE_CONFIG_VERSION "
                      "rollbackApplied=false configVersion=4",
                      2},
        // No runtime endpoint of the candidate: the cloud routing is verified and kept.
        FailedCommand{"PromotionEndpointMissing", [](auto&, P2PConfigCommand& c) { c.operation = Op::promoteRoutes; },
                      "PROMOTION_ENDPOINT_UNAVAILABLE", Disposition::rolledBack, true, true, "", 0},
        // The candidate never shows within 2 s: it is removed again and the cloud peer found intact.
        FailedCommand{"CandidateNotSeenRemoved",
                      [](P2PConfigCommandTest& t, auto&) {
                          // Taken before the command runs, so this text can never show the
                          // candidate even though the engine accepts it. The third readback gets
                          // no reply, which keeps the wait from ending early with a true picture
                          // of the engine.
                          const std::string cloudOnly = t.engine.runtimeConfigurationText();
                          t.scriptReadbacks({ScriptedReply::value(cloudOnly), ScriptedReply::value(cloudOnly),
                                             ScriptedReply::noReply()});
                      },
                      "CANDIDATE_RUNTIME_MISMATCH", Disposition::rolledBack, true, true,
                      "P2P v2 config action=installCandidate generation=1 scope=p2pCandidate peerCount=2 configVersion=0",
                      2},
        // ...and when the engine refuses the removal, nothing is verified.
        FailedCommand{"CandidateNotSeenRemovalRefused",
                      [](P2PConfigCommandTest& t, auto&) {
                          const std::string cloudOnly = t.engine.runtimeConfigurationText();
                          t.scriptReadbacks({ScriptedReply::value(cloudOnly), ScriptedReply::value(cloudOnly),
                                             ScriptedReply::noReply()});
                          // The empty entry leaves the install at its default answer; the refusal
                          // then meets the removal. Both messages reach the engine, hence 2
                          // writes, but the candidate may still be there, so the outcome is
                          // uncertain.
                          t.engine.scriptReplies({{}, {ScriptedAck::Kind::reject, "INVALID_CONFIG", "no"}});
                      },
                      "CANDIDATE_RUNTIME_MISMATCH", Disposition::uncertain, false, true, "", 2}),
    [](const testing::TestParamInfo<FailedCommand>& info) { return std::string(info.param.name); });

// Writes past the runtime, which goes on counting from 0. The text gives the cloud peer its usual
// route again, so the version moves but the peers do not, and the baseline can still be read.
// ASSERT_TRUE returns from this function only; the calling test carries on after a failure.
void engineAhead(P2PConfigCommandTest& t, P2PConfigCommand&) {
    ASSERT_TRUE(t.writeDirectly(3, GrpcConfigUpdateScope::peerPolicy,
                                "public_key=" + HexConverter::toHex(kCloudKey) +
                                    "\nreplace_allowed_ips=true\nallowed_ip=10.8.0.0/24\n")
                    .success);
}

// Takes one session through its full course. Each step writes once, so the version goes 0, 1, 2,
// 3, and each is checked in the engine's own peers as well as in the result.
TEST_F(P2PConfigCommandTest, InstallPromoteAndRollBackEachShowInTheEngineBeforeTheyCount) {
    startSession();
    const P2PConfigCommandResult installed = run(command(Op::installCandidate));
    EXPECT_TRUE(installed.success) << installed.errorCode;
    EXPECT_EQ(installed.disposition, Disposition::applied);
    EXPECT_EQ(installed.endpoint, "192.0.2.9:51820");
    EXPECT_EQ(installed.configVersion, 1);
    ASSERT_NE(enginePeer(kP2PKey), nullptr);
    // The candidate goes in without routes, so no traffic moves to it until the promotion.
    EXPECT_TRUE(enginePeer(kP2PKey)->allowedIps.empty());
    EXPECT_NE(logIndex("P2P route transaction action=capture generation=1 cloudPeerCount=1"), -1);
    EXPECT_NE(logIndex("P2P config action=installCandidate ack=success probeResult=notRequired configVersion=1"), -1);
    // The baseline, then the candidate: still the relay's path while the candidate has no routes.
    EXPECT_EQ(configuredPaths, (std::vector<bool>{false, false}));

    P2PConfigCommand promote = command(Op::promoteRoutes);
    // Each command of a round has an id of its own; the last part counts up from the install to
    // the rollback.
    promote.commandId = "conn-1:1:2";
    const P2PConfigCommandResult promoted = run(promote);
    EXPECT_TRUE(promoted.success) << promoted.errorCode;
    EXPECT_EQ(promoted.disposition, Disposition::verified);
    EXPECT_EQ(promoted.configVersion, 2);
    // WireGuard gives an allowed range to one peer at a time, so the route must appear on the
    // candidate and be gone from the cloud peer. Checking one side alone would miss half of the
    // switch.
    EXPECT_EQ(enginePeer(kP2PKey)->allowedIps, std::vector<std::string>{"10.8.0.0/24"});
    EXPECT_TRUE(enginePeer(kCloudKey)->allowedIps.empty());
    // The switched configuration is the session's now.
    ASSERT_TRUE(util.currentConfig()->getP2pPeer());
    EXPECT_EQ(util.currentConfig()->getP2pPeer()->allowedIps, "10.8.0.0/24");
    // The ledger has a count of its own: it stands at 1 while the engine's configuration is
    // already at version 2.
    EXPECT_EQ(util.runtimeConfigLedger()->version(), 1);
    EXPECT_FALSE(util.configurationWritten());
    EXPECT_TRUE(p2pCalled("updateSession:fullAccess"));
    EXPECT_EQ(configuredPaths.back(), true);

    P2PConfigCommand rollback = command(Op::rollbackCloud);
    rollback.commandId = "conn-1:1:3";
    const P2PConfigCommandResult rolledBack = run(rollback);
    EXPECT_TRUE(rolledBack.success) << rolledBack.errorCode;
    EXPECT_EQ(rolledBack.disposition, Disposition::rolledBack);
    EXPECT_TRUE(rolledBack.cloudRollbackApplied);
    EXPECT_TRUE(rolledBack.cloudRollbackAttempted);
    // Checked with ASSERT because the next line dereferences the peer it looks up.
    ASSERT_EQ(enginePeers().size(), 1u);
    EXPECT_EQ(enginePeer(kCloudKey)->allowedIps, std::vector<std::string>{"10.8.0.0/24"});
    // The transaction captured by the install ends with the rollback. Without one, a further
    // rollback is answered with ROUTE_TRANSACTION_MISSING, as in the table above.
    EXPECT_FALSE(util.activeRouteTransaction().has_value());
    EXPECT_NE(logIndex("P2P v2 config action=rollbackCloud ack=success runtimeMatches=true probeResult=false "
                       "verified=true errorCode=none configVersion=3"),
              -1);
    EXPECT_EQ(configuredPaths.back(), false);
}

TEST_F(P2PConfigCommandTest, AStaleVersionIsWrittenOnceMoreAtTheEnginesVersion) {
    startSession();
    P2PConfigCommand install = command(Op::installCandidate);
    engineAhead(*this, install);
    // Only the first write is refused. The second goes out at the engine's 3 plus 1 and is
    // accepted, so both sides end at 4 after two messages.
    engine.scriptReplies({{ScriptedAck::Kind::reject, "STALE_CONFIG_VERSION", "old"}});
    const std::size_t before = engine.configurationRequestCount();
    const P2PConfigCommandResult result = run(install);
    EXPECT_TRUE(result.success) << result.errorCode;
    EXPECT_EQ(result.configVersion, 4);
    EXPECT_EQ(engine.configVersion(), 4);
    EXPECT_EQ(engine.configurationRequestCount() - before, 2u);
}

TEST_F(P2PConfigCommandTest, ACommandOutsideASessionOrOfAnEarlierOneWritesNothing) {
    // Sent before any session is started, so it fails on the user's intent and not on a stale
    // session.
    EXPECT_EQ(run(command(Op::installCandidate)).errorCode, "USER_INTENT_DOWN");
    startSession();
    // The session moved on while the command waited for the lock.
    const auto waiting = p2p.callbacks.handleConfigCommand(command(Op::installCandidate));
    // The intent is up again by the time the command gets its turn, so looking at the intent alone
    // would let it through. It must be tied to the session it was sent in, which is why the answer
    // is STALE_NEGOTIATION and not USER_INTENT_DOWN.
    util.setUserIntent(false);
    util.setUserIntent(true);
    const P2PConfigCommandResult stale = settle(waiting);
    EXPECT_EQ(stale.errorCode, "STALE_NEGOTIATION");
    // The total and not a difference: starting the session must not count as a configuration
    // message either.
    EXPECT_EQ(engine.configurationRequestCount(), 0u);
}

TEST_F(P2PConfigCommandTest, ACloudRestoreIsHandedToTheRecovery) {
    startSession();
    P2PConfigCommand restore = command(Op::restoreCloud);
    EXPECT_EQ(run(restore).errorCode, "STALE_NEGOTIATION");  // without its recovery request
    // The request names the session it belongs to, here the running one.
    restore.recoveryRequest = P2PRecoveryRequest{.recoveryId = "p2p-1-1", .sessionId = "conn-1"};
    const P2PConfigCommandResult result = run(restore);
    EXPECT_TRUE(result.success) << result.errorCode;
    EXPECT_EQ(result.disposition, Disposition::rolledBack);
    EXPECT_TRUE(result.cloudRollbackApplied);
    // The recovery does the restoring, so the result reports a rollback applied but none attempted
    // by the command itself. A plain rollbackCloud sets both.
    EXPECT_FALSE(result.cloudRollbackAttempted);
    // The blank at the end closes the id, so a longer id with the same beginning does not match.
    EXPECT_NE(logIndex("AWG recovery event=recoveryAccepted source=p2pFallback recoveryId=p2p-1-1 "), -1);
}

// A round's rollback that carries the version its previous command began at,
// because that command's answer never reached the round.
struct LateRollback {
    const char* name;
    // Runs after the candidate's install (version 0 to 1), before the rollback.
    std::function<void(P2PConfigCommandTest&, P2PConfigCommand& rollback)> between;
    // When false, the rollback must be refused as STALE_CONFIG_VERSION.
    bool accepted;
};

class LateRollbacks : public P2PConfigCommandTest, public testing::WithParamInterface<LateRollback> {};

TEST_P(LateRollbacks, AreAcceptedOnlyWhenNothingElseWroteSince) {
    const LateRollback& c = GetParam();
    startSession();
    P2PConfigCommand install = command(Op::installCandidate);
    ASSERT_TRUE(run(install).success);
    // The candidate must really be in the engine, or finding a single peer after the rollback
    // would prove nothing.
    ASSERT_EQ(enginePeers().size(), 2u);
    P2PConfigCommand rollback = command(Op::rollbackCloud);
    rollback.commandId = "conn-1:1:2";
    // Back to the version the install began at, 0, although the engine now stands at 1. The case
    // may replace it in between.
    rollback.configVersion = install.configVersion;
    c.between(*this, rollback);

    const P2PConfigCommandResult result = run(rollback);
    if (c.accepted) {
        EXPECT_TRUE(result.success) << result.errorCode;
        EXPECT_EQ(enginePeers().size(), 1u) << "the engine is back on the cloud peer alone";
    } else {
        EXPECT_EQ(result.errorCode, "STALE_CONFIG_VERSION");
        EXPECT_NE(logIndex("P2P v2 config decision=versionConflict operation=rollbackCloud"), -1);
    }
    plugin.forgetUnanswered();
}

// Two versions are accepted from the round that sent the last command: the 0 it began at and the 1
// it left. A version of -1 is older than both, and generation 2 is not the round that installed
// the candidate, so its 0 is simply stale.
INSTANTIATE_TEST_SUITE_P(
    Table, LateRollbacks,
    testing::Values(LateRollback{"RightAfterItsOwnCommand", [](auto&, auto&) {}, true},
                    LateRollback{"AtTheVersionItsOwnCommandLeft",
                                 [](P2PConfigCommandTest& t, P2PConfigCommand& r) { r.configVersion = t.util.configVersion(); },
                                 true},
                    // A recovery rewrote the engine since: the rollback's view is really stale.
                    LateRollback{"AfterARecovery",
                                 [](P2PConfigCommandTest& t, auto&) {
                                     P2PConfigCommand restore = t.command(Op::restoreCloud);
                                     restore.commandId = "p2p-1-1";
                                     // The restore runs under the recovery's id, so the last write
                                     // no longer belongs to the round, and version 0 stops being
                                     // excused.
                                     restore.recoveryRequest =
                                         P2PRecoveryRequest{.recoveryId = "p2p-1-1", .sessionId = "conn-1"};
                                     ASSERT_TRUE(t.run(restore).success);
                                 },
                                 false},
                    LateRollback{"OfAnotherRound",
                                 [](auto&, P2PConfigCommand& r) { r.negotiationGeneration = 2; }, false},
                    LateRollback{"OlderThanItsOwnCommand",
                                 [](auto&, P2PConfigCommand& r) { r.configVersion = -1; }, false}),
    [](const testing::TestParamInfo<LateRollback>& info) { return std::string(info.param.name); });

// A connection's id and target, either of which may be absent, with the session id they must lead
// to.
struct SessionIdCase {
    const char* name;
    std::optional<std::string> id;
    std::optional<std::string> target;
    std::string expected;
};

class P2PSessionIds : public testing::TestWithParam<SessionIdCase> {};

TEST_P(P2PSessionIds, FollowTheConnection) {
    const SessionIdCase& c = GetParam();
    Connection connection;
    connection.id = c.id;
    connection.target = c.target;
    EXPECT_EQ(WireGuardUtil::_p2PVpnSessionId(connection), c.expected);
}

// Blanks around the values are trimmed, and an id of blanks alone counts as none. The target then
// takes its place behind a prefix, which tells it from a real id, and "none" stands in when there
// is no target either.
INSTANTIATE_TEST_SUITE_P(Table, P2PSessionIds,
                         testing::Values(SessionIdCase{"Id", " conn-1 ", "10.8.0.1", "conn-1"},
                                         SessionIdCase{"BlankId", "  ", " 10.8.0.1 ", "target:10.8.0.1"},
                                         SessionIdCase{"NoIdNoTarget", std::nullopt, std::nullopt, "target:none"}),
                         [](const testing::TestParamInfo<SessionIdCase>& info) { return std::string(info.param.name); });

struct ListenPortCase {
    const char* name;
    ScriptedReply reply;
    std::optional<int> expected;
    // Empty means that no line about the listen port may appear at all. This is stricter than the
    // same field of FailedCommand, where empty asks for nothing.
    std::string logged;
};

class P2PListenPorts : public P2PConfigCommandTest, public testing::WithParamInterface<ListenPortCase> {};

TEST_P(P2PListenPorts, AnswerOnlyARealPort) {
    const ListenPortCase& c = GetParam();
    // No session is started: the port can be read without one.
    plugin.scriptReply("getRuntimeListenPort", c.reply);
    EXPECT_EQ(settle(p2p.callbacks.readListenPort()), c.expected);
    if (c.logged.empty()) {
        EXPECT_EQ(logIndex("P2P runtime listen port"), -1);
    } else {
        EXPECT_NE(logIndex(c.logged), -1) << c.logged;
    }
}

// A reply that is no usable port is logged as unavailable with invalid_port, while an error from
// the platform is logged as a failed query with the platform's own code. 65536 is the first value
// above the 16-bit range. Each of these answers nullopt instead of throwing.
INSTANTIATE_TEST_SUITE_P(
    Table, P2PListenPorts,
    testing::Values(
        ListenPortCase{"Port", ScriptedReply::value(51820), 51820, ""},
        ListenPortCase{"Zero", ScriptedReply::value(0), std::nullopt,
                       "P2P runtime listen port unavailable platform=windows errorCode=invalid_port"},
        ListenPortCase{"AboveRange", ScriptedReply::value(65536), std::nullopt,
                       "P2P runtime listen port unavailable platform=windows errorCode=invalid_port"},
        ListenPortCase{"None", ScriptedReply::value(engine::EncodableValue()), std::nullopt,
                       "P2P runtime listen port unavailable platform=windows errorCode=invalid_port"},
        ListenPortCase{"PlatformError", ScriptedReply::platformError("port_query_denied"), std::nullopt,
                       "P2P runtime listen port query failed platform=windows errorCode=port_query_denied"}),
    [](const testing::TestParamInfo<ListenPortCase>& info) { return std::string(info.param.name); });

TEST(P2PRuntimeEndpoint, IsTheNormalisedAddressAndPortTheEngineReports) {
    const std::string key = HexConverter::toHex(kP2PKey);
    // Builds the engine's text form with a single peer: the public_key line opens the peer and the
    // lines after it belong to it. Only the endpoint varies between the checks.
    auto runtime = [&](const std::string& endpoint) {
        return "private_key=" + std::string(64, '1') + "\npublic_key=" + key + "\nendpoint=" + endpoint +
               "\nallowed_ip=10.8.0.0/24\nerrno=0\n";
    };
    // Normalising lowers the case and folds the written zero group into the double colon, so equal
    // addresses compare equal as text.
    EXPECT_EQ(p2pRuntimeEndpoint(runtime("[2001:DB8:0::1]:51820"), kP2PKey), "[2001:db8::1]:51820");
    // The key may be given in hex as well as in base64.
    EXPECT_EQ(p2pRuntimeEndpoint(runtime("192.0.2.9:51820"), key), "192.0.2.9:51820");
    // Port 0 is no endpoint to send to. The next two checks cover a host name, which is not
    // resolved, and a key that no peer in the text has.
    EXPECT_EQ(p2pRuntimeEndpoint(runtime("[2001:db8::1]:0"), kP2PKey), std::nullopt);
    EXPECT_EQ(p2pRuntimeEndpoint(runtime("peer.example:51820"), kP2PKey), std::nullopt);
    EXPECT_EQ(p2pRuntimeEndpoint(runtime("192.0.2.9:51820"), kCloudKey), std::nullopt);
}

}  // namespace
}  // namespace test
