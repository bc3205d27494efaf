// The access-mode hot update of the tunnel runtime core over the tunnel
// plug-in and engine stand-ins: the peer-policy writes reach the engine over
// the real loopback stream, the route-only updates reach the plug-in, and the
// engine is read back through the plug-in; acks and plug-in replies are
// scripted per case, time runs on the fake clock.
#include "app/awg/core/peer_policy_update.h"
#include "app/network/session/access_mode/access_mode_errors.h"
#include "base/async/error_of.h"
#include "base/async/uncaught.h"
#include "tests/app/awg/engine_session_harness.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>

namespace test {
namespace {

using standin::ScriptedAck;
using standin::ScriptedReply;
using Status = AwgAccessModeUpdateStatus;

// The session starts on the narrow routes, so finding them again shows that a failed update left
// or restored them. The wide list keeps the old route and adds one.
constexpr char kNarrow[] = "10.8.0.0/24";
constexpr char kWide[] = "10.8.0.0/24,192.168.50.0/24";

std::string statusName(Status status) { return std::string(awgAccessModeUpdateStatusName(status)); }
// Empty when the result carries no error, so it can be streamed into any expectation.
std::string errorText(const AwgAccessModeUpdateResult& result) {
    return result.error ? base::describeException(result.error) : "";
}
// Milliseconds since the epoch on the harness's clock, the unit in which the stale-version retry
// is checked.
std::int64_t epochMs(base::Clock& clock) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count();
}

// Starts updates on the harness's session and reads their effects back from both receivers: the
// engine's configuration messages and the plug-in's "update" calls. The helpers are public because
// the parameter tables call them through a reference to the fixture.
class AccessModeUpdateTest : public EngineSessionHarness {
public:
    static Connection connectionWith(const std::string& routes) {
        Connection changed = connection();
        changed.allowedIps = routes;
        return changed;
    }
    // The network in `mode` as the control plane describes it, with `routes`.
    base::Future<AwgAccessModeUpdateResult> beginUpdate(const std::string& routes,
                                                        AccessMode mode = AccessMode::internetOnly) {
        const NetConfig requested = cloudConfig(routes);
        // The difference is taken against the configuration that runs at the time of the call, so
        // the update gets the same kind of input as in real use. Cases that need another kind of
        // difference call updateAccessMode themselves.
        return util.updateAccessMode(requested, connectionWith(routes),
                                     AccessModeConfigDiffer::compare(util.currentConfig(), requested), mode);
    }
    AwgAccessModeUpdateResult update(const std::string& routes, AccessMode mode = AccessMode::internetOnly) {
        const auto result = settle(beginUpdate(routes, mode));
        // Checked after each settled update, whatever its outcome: a flag left set would make the
        // session look busy for good.
        EXPECT_FALSE(util.accessModeUpdateInFlight());
        return result;
    }

    // The version of every configuration write the engine received, in order.
    std::vector<std::int64_t> writtenVersions() const {
        // Counts writes the test made itself through the same stream, such as the one at version
        // 41 in the peer-policy table.
        std::vector<std::int64_t> versions;
        for (const auto& message : engine.receivedMessages()) {
            if (message.type != "configuration_v2") continue;
            const auto envelope = nlohmann::json::parse(message.json);
            // The configuration is JSON inside JSON: the envelope's "text" is a string that has to
            // be parsed a second time to reach configVersion.
            versions.push_back(nlohmann::json::parse(envelope["text"].get<std::string>())["configVersion"]);
        }
        return versions;
    }
    std::vector<std::string> diagnosticNames(const AwgAccessModeUpdateResult& result) const {
        std::vector<std::string> names;
        // Only the names are compared, in order; they show which phases ran, while the times
        // themselves are left unchecked.
        for (const auto& [name, ms] : result.diagnostics) names.push_back(name);
        return names;
    }
    std::vector<std::int64_t> nativeUpdateVersions() const {
        std::vector<std::int64_t> versions;
        for (const auto& arguments : plugin.argumentsOf("update")) {
            // Expects a configVersion in each "update" call; the pointers are followed without a
            // check.
            versions.push_back(*arguments.find("configVersion")->asInt());
        }
        return versions;
    }
    // A change of the kept configuration that some other path applied and recorded.
    void moveLedger() {
        NetConfig other = util.runtimeConfigLedger()->config();
        // The port comes from the ledger's version, 51000 at version 0 and 51001 at version 1, so
        // two moves in one test record two different configurations. The routes stay as they are.
        other.peers->front().endPoint = "192.0.2.77:" + std::to_string(51000 + util.runtimeConfigLedger()->version());
        // Writes to the ledger directly, past the const accessor. Neither the engine nor the
        // plug-in hears of the change; only the ledger's version tells the running update that
        // something moved.
        ASSERT_TRUE(const_cast<std::optional<RuntimeConfigLedger>&>(util.runtimeConfigLedger())->recordDynamicConfig(other));
    }
    // A plug-in that cannot move routes in one transaction.
    void refuseTransactionalRouteUpdates() {
        // The other two capabilities stay true, so a refusal can only come from the missing route
        // transaction.
        plugin.scriptReply("getCapabilities", ScriptedReply::value(engine::EncodableMap{
                                                  {"deviceIncrementalUpdate", true},
                                                  {"transactionalRouteUpdate", false},
                                                  {"peerPolicyIncrementalUpdate", true}}));
    }
    // Carries no version of the plug-in's own, which is what the stale-version test relies on when
    // it expects nativeVersion=null in the log.
    static engine::EncodableValue nativeRefusal(const std::string& code) {
        return engine::EncodableMap{{"success", false}, {"errorCode", code}, {"errorMessage", "refused"}};
    }
};

TEST_F(AccessModeUpdateTest, TheSameRoutesCommitWithoutAWrite) {
    startSession();
    // Taken after the start, so that writes made by the start itself do not count against the
    // update.
    const std::size_t writes = engine.configurationRequestCount();
    // The other mode's configuration is the running one.
    const NetConfig same = *util.currentConfig();
    const auto result = settle(util.updateAccessMode(same, connectionWith(kNarrow),
                                                     AccessModeConfigDiffer::compare(same, same), AccessMode::internetOnly));
    EXPECT_EQ(statusName(result.status), "noChange") << errorText(result);
    EXPECT_EQ(engine.configurationRequestCount(), writes);
    EXPECT_EQ(callsOf("update"), 0);
    // The ledger still moves from 0 to 1: the new mode is committed even though neither receiver
    // had anything to apply. The empty diagnostics below show that no phase was timed.
    EXPECT_EQ(util.runtimeConfigLedger()->version(), 1);
    EXPECT_EQ(util.accessMode(), AccessMode::internetOnly);
    EXPECT_TRUE(p2pCalled("updateSession:internetOnly"));
    EXPECT_TRUE(result.diagnostics.empty());
}

// Route texts of the control plane end up as lines the engine executes: one
// that smuggles another key in fails the update before anything is written.
TEST_F(AccessModeUpdateTest, ARouteTextCarryingAnotherKeyFailsBeforeAnyWrite) {
    startSession();
    const std::size_t writes = engine.configurationRequestCount();
    // The line break would end the route's line and turn the rest into an endpoint setting of its
    // own.
    const auto result = update("10.8.0.0/24,192.168.50.0/24\nendpoint=192.0.2.66:51820");
    EXPECT_EQ(statusName(result.status), "failed");
    EXPECT_TRUE(base::isErrorOf<std::invalid_argument>(result.error)) << errorText(result);
    EXPECT_EQ(engine.configurationRequestCount(), writes);
    EXPECT_EQ(callsOf("update"), 0);
    EXPECT_EQ(routesOf(kCloudKey), std::vector<std::string>{"10.8.0.0/24"});
    // Still the version of the start, so nothing was committed either.
    EXPECT_EQ(util.runtimeConfigLedger()->version(), 0);
}

TEST_F(AccessModeUpdateTest, ANewRouteIsWidenedMovedNarrowedVerifiedAndCommitted) {
    startSession();
    const auto result = update(kWide);
    ASSERT_EQ(statusName(result.status), "updated") << errorText(result);
    // The committed version is the ledger's next one, 0 + 1. It is not the last version sent to
    // the engine, which is 4 here.
    EXPECT_EQ(result.configVersion, 1);
    EXPECT_EQ(diagnosticNames(result), (std::vector<std::string>{"peerPreApplyMs", "nativeRouteApplyMs",
                                                                  "nativeRouteCleanupMs", "peerCleanupMs"}));
    EXPECT_EQ(routesOf(kCloudKey), (std::vector<std::string>{"10.8.0.0/24", "192.168.50.0/24"}));
    // One count runs through all four steps and both receivers, in the order of the diagnostics: 1
    // widens the peer in the engine, 2 applies the routes in the plug-in, 3 cleans them up there,
    // 4 narrows the peer. A change to the number or order of steps shows up here first.
    EXPECT_EQ(writtenVersions(), (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(nativeUpdateVersions(), (std::vector<std::int64_t>{2, 3}));
    EXPECT_EQ(util.currentConfig()->peers->front().allowedIps, "10.8.0.0/24,192.168.50.0/24");
    EXPECT_EQ(util.runtimeConfigLedger()->version(), 1);
    EXPECT_FALSE(util.configurationWritten());
    EXPECT_TRUE(p2pCalled("updateSession:internetOnly"));
    EXPECT_TRUE(p2pCalled("pauseForConfigUpdate"));
    EXPECT_TRUE(p2pCalled("scheduleRetryAfterCloudRecovery:later"));
    const auto begun = logIndex("VPN operation platform=windows type=update operationId=vpn-update-");
    // Stops the test on a missing line, since the next check uses the index to reach into the log.
    ASSERT_NE(begun, -1);
    EXPECT_NE(logs[begun].find(" phase=native_begin"), std::string::npos);
    EXPECT_NE(logIndex("Access mode transaction updateId=access-mode-"), -1);
    const std::string& line = logs[logIndex("Access mode transaction updateId=access-mode-")];
    EXPECT_NE(line.find(" expectedVersion=0 targetVersion=1 outcome=applied preserveP2p=false snapshotRetryCount=0 "
                        "phaseTimings={peerPreApplyMs: "),
              std::string::npos);
}

// The route update is the plug-in's newest operation: a late stage the plug-in
// still tags with the start's id is dropped, the update's own stages reach the core.
TEST_F(AccessModeUpdateTest, AfterARouteUpdateTheStartsLateStagesAreDropped) {
    startSession();
    ASSERT_EQ(statusName(update(kWide).status), "updated");
    const auto idOf = [](const engine::EncodableValue& arguments) {
        const engine::EncodableValue* id = arguments.find("operationId");
        const std::string* text = id != nullptr ? id->getIf<std::string>() : nullptr;
        return text != nullptr ? *text : std::string("<none>");
    };
    const std::string startId = idOf(plugin.argumentsOf("start").back());
    const std::string updateId = idOf(plugin.argumentsOf("update").back());
    ASSERT_TRUE(startId.starts_with("vpn-start-")) << startId;
    ASSERT_TRUE(updateId.starts_with("vpn-update-")) << updateId;
    auto reached = [this](const std::string& stage) {
        return std::count(logs.begin(), logs.end(), "vpnStageSnapshot.listen vpn stage : VpnStage." + stage);
    };
    // The channel passes a stage on only when it differs from the last one it
    // passed (the start ended on "connected"): each stage pushed here is new.
    logs.clear();
    plugin.pushStage("reconnect", startId);
    plugin.pushStage("disconnecting", startId);
    // An untagged stage passes; once it arrived, the ones before it were handled.
    plugin.pushStage("wait_connection");
    // Stages arrive in the order they were pushed, so once this one is through, the two before it
    // have been dealt with and their absence can be checked without waiting for a time.
    ASSERT_TRUE(drain([&] { return reached("waitingConnection") == 1; }));
    EXPECT_EQ(reached("reconnect") + reached("disconnecting"), 0);
    // The same stage that was dropped above, now with the update's id. That it gets through shows
    // that the id decided, not the stage's name.
    plugin.pushStage("reconnect", updateId);
    ASSERT_TRUE(drain([&] { return reached("reconnect") == 1; }));
}

// One row of the table: arrange changes the running session after its start, call begins the
// update, and the rest is the expected answer.
struct Unchanged {
    const char* name;
    std::function<void(AccessModeUpdateTest&)> arrange;
    std::function<base::Future<AwgAccessModeUpdateResult>(AccessModeUpdateTest&)> call;
    std::string status;
    std::string error;  // the text the error ends with; empty: no error
};

class AccessModeUpdateUnchanged : public AccessModeUpdateTest, public testing::WithParamInterface<Unchanged> {};

// Answers that touch neither the engine nor the plug-in's routes.
TEST_P(AccessModeUpdateUnchanged, AnswersWithoutAnyWrite) {
    startSession();
    GetParam().arrange(*this);
    const std::size_t writes = engine.configurationRequestCount();
    const auto result = settle(GetParam().call(*this));
    EXPECT_EQ(statusName(result.status), GetParam().status);
    // An empty expected text matches any ending, so the next line is the one that proves there is
    // no error.
    EXPECT_TRUE(errorText(result).ends_with(GetParam().error)) << errorText(result);
    EXPECT_EQ(result.error == nullptr, GetParam().error.empty());
    EXPECT_EQ(engine.configurationRequestCount(), writes);
    EXPECT_EQ(callsOf("update"), 0);
    EXPECT_EQ(util.runtimeConfigLedger()->version(), 0);
    // The mode from the start of the session; the requested internetOnly must not be taken over
    // when the update is turned away.
    EXPECT_EQ(util.accessMode(), AccessMode::fullAccess);
    EXPECT_FALSE(util.accessModeUpdateInFlight());
}

// Shared by the rows below: the plain update to the wide routes, and an arrangement that leaves
// the session alone.
auto wide = [](AccessModeUpdateTest& t) { return t.beginUpdate(kWide); };
auto nothing = [](AccessModeUpdateTest&) {};

INSTANTIATE_TEST_SUITE_P(
    Table, AccessModeUpdateUnchanged,
    testing::Values(
        Unchanged{"NoTransactionalRouteUpdate",
                  [](AccessModeUpdateTest& t) { t.refuseTransactionalRouteUpdates(); },
                  wide, "reconnectRequired",
                  "The current VPN runtime cannot update peer policy and routes transactionally."},
        Unchanged{"AnotherDevice", nothing,
                  [](AccessModeUpdateTest& t) {
                      // The kind of difference is handed in instead of compared, since the
                      // configurations here differ in their routes only. The answer therefore
                      // rests on the kind alone.
                      return t.util.updateAccessMode(cloudConfig(kWide), AccessModeUpdateTest::connectionWith(kWide),
                                                     {AccessModeConfigDiffKind::deviceOnly}, AccessMode::internetOnly);
                  },
                  "reconnectRequired", "Access-mode update changes immutable tunnel identity."},
        Unchanged{"NoConnection", nothing,
                  [](AccessModeUpdateTest& t) {
                      // The difference claims that an update is possible, so the missing
                      // connection is what decides. This is the one row that ends without an
                      // error.
                      return t.util.updateAccessMode(cloudConfig(kWide), std::nullopt,
                                                     {AccessModeConfigDiffKind::nativeUpdate}, AccessMode::internetOnly);
                  },
                  "unsupported", ""},
        Unchanged{"P2PRecovering",
                  [](AccessModeUpdateTest& t) { t.p2p.state = P2PControllerState::recovering; }, wide, "failed",
                  "VPN session is stopped or recovering."}),
    [](const testing::TestParamInfo<Unchanged>& info) { return std::string(info.param.name); });

// One row: the answers the engine is told to give, and the writes, outcome and read-back that must
// follow from them.
struct PolicyWrite {
    const char* name;
    std::vector<ScriptedAck> acks;
    std::string status;
    std::vector<std::int64_t> versions;  // of the engine's writes, the test's own first one at 41 included
    bool readBack;                       // the engine was read back after the writes
};

class AccessModePeerPolicy : public AccessModeUpdateTest, public testing::WithParamInterface<PolicyWrite> {};

// The engine stands at version 41, written by someone else, while the core
// sends 1: a stale answer is written once more at 42; a refusal that proves
// nothing was applied rolls back without writing or reading anything.
TEST_P(AccessModePeerPolicy, WritesAtTheEnginesVersionOrRollsBackWithoutAReadback) {
    startSession();
    // Writes the route the engine already has, so only its version changes. The later checks of
    // the routes are not affected by this write.
    ASSERT_TRUE(writeDirectly(41, GrpcConfigUpdateScope::peerPolicy,
                              "public_key=" + HexConverter::toHex(kCloudKey) +
                                  "\nreplace_allowed_ips=true\nallowed_ip=10.8.0.0/24\n")
                    .success);
    // Scripted after the direct write, which would otherwise use up the first answer.
    engine.scriptReplies(GetParam().acks);
    const int readsBefore = callsOf("getRuntimeConfiguration");
    const auto result = update(kWide);
    EXPECT_EQ(statusName(result.status), GetParam().status) << errorText(result);
    const auto versions = writtenVersions();
    // Guards the slice below, which would run past the end if the engine had received fewer writes
    // than the row lists.
    ASSERT_GE(versions.size(), GetParam().versions.size());
    EXPECT_EQ(std::vector<std::int64_t>(versions.begin(), versions.begin() + GetParam().versions.size()),
              GetParam().versions);
    // Compares whether any read was added, not how many: an update that went through verifies the
    // engine, a proven refusal has nothing to verify.
    EXPECT_EQ(callsOf("getRuntimeConfiguration") > readsBefore, GetParam().readBack);
    if (GetParam().status == "rolledBack") {
        EXPECT_EQ(routesOf(kCloudKey), std::vector<std::string>{"10.8.0.0/24"});
        // The comparison above looks only at the first writes; this one rules out a further write
        // after them, such as an unneeded write-back of the old routes.
        EXPECT_EQ(versions.size(), GetParam().versions.size());
        EXPECT_FALSE(util.configurationWritten());
        EXPECT_EQ(callsOf("update"), 0);
    }
}

// In StaleOnce the write at 1 is refused, the retry takes 41 + 1 = 42, and the narrowing write
// arrives as 45, which leaves 43 and 44 for the plug-in's two route updates. In StaleTwice the
// retry at 42 is refused as well and no third attempt follows. INVALID_PEER_POLICY gets no retry
// at all.
INSTANTIATE_TEST_SUITE_P(
    Table, AccessModePeerPolicy,
    testing::Values(
        PolicyWrite{"StaleOnce", {{ScriptedAck::Kind::reject, "STALE_CONFIG_VERSION", "stale"}}, "updated",
                    {41, 1, 42, 45}, true},
        PolicyWrite{"StaleTwice",
                    {{ScriptedAck::Kind::reject, "STALE_CONFIG_VERSION", "stale"},
                     {ScriptedAck::Kind::reject, "STALE_CONFIG_VERSION", "stale"}},
                    "rolledBack", {41, 1, 42}, false},
        PolicyWrite{"InvalidPeerPolicy", {{ScriptedAck::Kind::reject, "INVALID_PEER_POLICY", "bad"}}, "rolledBack",
                    {41, 1}, false}),
    [](const testing::TestParamInfo<PolicyWrite>& info) { return std::string(info.param.name); });

TEST_F(AccessModeUpdateTest, ASecondStaleAnswerNamesTheWriteThatFailed) {
    startSession();
    // The refusals are scripted, so the engine need not really stand at a newer version. Two are
    // needed because the first only causes a retry.
    engine.scriptReplies({{ScriptedAck::Kind::reject, "STALE_CONFIG_VERSION", "stale"},
                          {ScriptedAck::Kind::reject, "STALE_CONFIG_VERSION", "stale"}});
    const auto result = update(kWide);
    EXPECT_EQ(statusName(result.status), "rolledBack");
    try {
        // Thrown again to reach the fields of its type; any other type lands in the last handler
        // and fails the test with its text.
        std::rethrow_exception(result.error);
    } catch (const PeerPolicyUpdateException& error) {
        EXPECT_EQ(error.errorCode, "STALE_CONFIG_VERSION");
        // The version is read from the error itself, so this checks the form of the message and
        // not a certain number.
        EXPECT_STREQ(error.what(), ("PeerPolicyUpdateException(STALE_CONFIG_VERSION, version=" +
                                    std::to_string(error.version) + "): stale")
                                       .c_str());
    } catch (...) {
        ADD_FAILURE() << errorText(result);
    }
}

TEST_F(AccessModeUpdateTest, ANativeStaleVersionWithoutAVersionRetriesAfterTheCurrentTimeInMilliseconds) {
    startSession();
    // Answers the first route update only; the retry and the cleanup after it get the plug-in's
    // normal reply.
    plugin.scriptReply("update", ScriptedReply::value(nativeRefusal("STALE_VERSION")));
    const std::int64_t before = epochMs(clock);
    const auto result = update(kWide);
    const std::int64_t after = epochMs(clock);
    ASSERT_EQ(statusName(result.status), "updated") << errorText(result);
    const auto versions = nativeUpdateVersions();
    ASSERT_EQ(versions.size(), 3u);
    EXPECT_EQ(versions[0], 2);
    // The retry version is the clock's time plus one: at 1000000 ms it would be 1000001. The clock
    // may advance while the update settles, so the time is held between the readings before and
    // after.
    EXPECT_GE(versions[1] - 1, before);
    EXPECT_LE(versions[1] - 1, after);
    // The cleanup goes on counting from the retried version and does not return to the old count,
    // where it would have been 3.
    EXPECT_EQ(versions[2], versions[1] + 1);
    EXPECT_NE(logIndex("Access mode native version resync updateId=access-mode-"), -1);
    const std::string& line = logs[logIndex("Access mode native version resync updateId=access-mode-")];
    EXPECT_TRUE(line.ends_with(" phase=nativeRouteApply requestVersion=2 nativeVersion=null retryVersion=" +
                               std::to_string(versions[1])))
        << line;
    // Each pass is its own tracked operation.
    const auto ids = plugin.argumentsOf("update");
    EXPECT_NE(std::get<std::string>(*ids[0].find("operationId")), std::get<std::string>(*ids[1].find("operationId")));
}

TEST_F(AccessModeUpdateTest, ARouteMismatchOfThePlatformRollsBackAndAsksForAReconnect) {
    startSession();
    plugin.scriptReply("update", ScriptedReply::value(nativeRefusal("VPN_ROUTE_MISMATCH")));
    const auto result = update(kWide);
    EXPECT_EQ(statusName(result.status), "reconnectRequired") << errorText(result);
    EXPECT_TRUE(base::isErrorOf<NativeVpnUpdateException>(result.error));
    // The routes are rolled back before the peer policy, so the engine still admits the wide
    // routes until the plug-in has left them. No cleanup phase appears, as the update never got
    // that far.
    EXPECT_EQ(diagnosticNames(result), (std::vector<std::string>{"peerPreApplyMs", "nativeRouteRollbackMs",
                                                                  "peerRollbackMs"}));
    EXPECT_EQ(routesOf(kCloudKey), std::vector<std::string>{"10.8.0.0/24"});
    EXPECT_EQ(util.currentConfig()->peers->front().allowedIps, "10.8.0.0/24");
    // The old state is back and no version was used up, yet the answer still asks for a reconnect.
    EXPECT_EQ(util.runtimeConfigLedger()->version(), 0);
    EXPECT_FALSE(util.configurationWritten());
}

// One row: what the engine answers after the two lost writes, and how far the transaction is
// expected to get. An empty outcome stands for no transaction line in the log.
struct LostAck {
    const char* name;
    std::vector<ScriptedAck> acks;  // after the first write and its resend went unanswered
    std::string transactionOutcome;
    std::string error;  // a part of the answer's error
};

class AccessModeLostAck : public AccessModeUpdateTest, public testing::WithParamInterface<LostAck> {};

// The widening write is never acknowledged: the old routes are written back.
// An engine that then still differs from the committed configuration (it
// holds a stray peer) fails the update as unverified; a write-back the engine
// refuses leaves the transaction asking for a reconnect. Either way the end
// is uncertain, so the cloud configuration is restored and the answer is failed.
TEST_P(AccessModeLostAck, WritesTheOldRoutesBack) {
    startSession();
    // This extra peer is what makes the engine differ from the committed configuration even after
    // the old routes are written back.
    addDirectPeer();
    // Both are needed: with one dropped answer the resend would be acknowledged and the update
    // would carry on.
    std::vector<ScriptedAck> acks = {{ScriptedAck::Kind::drop}, {ScriptedAck::Kind::drop}};
    acks.insert(acks.end(), GetParam().acks.begin(), GetParam().acks.end());
    engine.scriptReplies(acks);
    const auto result = update(kWide);
    EXPECT_EQ(statusName(result.status), "failed");
    EXPECT_NE(errorText(result).find(GetParam().error), std::string::npos) << errorText(result);
    if (GetParam().transactionOutcome.empty()) {
        EXPECT_EQ(logIndex("Access mode transaction "), -1);
    } else {
        ASSERT_NE(logIndex("Access mode transaction "), -1);
        EXPECT_NE(logs[logIndex("Access mode transaction ")].find(" outcome=" + GetParam().transactionOutcome + " "),
                  std::string::npos);
    }
    // The restore put the engine back on the cloud configuration alone.
    EXPECT_NE(logIndex("P2P recovery recoveryId=policy-"), -1);
    // The stray peer is gone as well, so the restore replaced the whole set of peers and did not
    // merely narrow the cloud peer's routes.
    EXPECT_EQ(enginePeers().size(), 1u);
    EXPECT_EQ(routesOf(kCloudKey), std::vector<std::string>{"10.8.0.0/24"});
    EXPECT_EQ(util.currentConfig()->peers->front().allowedIps, "10.8.0.0/24");
}

// In the first row the script is used up after the two drops, so the write-back is acknowledged
// and only its verification fails. In the second row the third answer refuses the write-back
// itself.
INSTANTIATE_TEST_SUITE_P(
    Table, AccessModeLostAck,
    testing::Values(LostAck{"RollbackUnverified", {}, "", "policyRollbackUnverified"},
                    LostAck{"RollbackWriteRefused",
                            {{ScriptedAck::Kind::reject, "INVALID_CONFIG", "bad"}},
                            "reconnectRequired",
                            "; rollback failed: ["}),
    [](const testing::TestParamInfo<LostAck>& info) { return std::string(info.param.name); });

// One row: the moments at which the ledger moves under the running update, and the status that
// must come of it.
struct MovedLedger {
    const char* name;
    std::vector<std::string> movesAt;  // log lines after which another path records a configuration
    std::string status;
};

class AccessModeMovedLedger : public AccessModeUpdateTest, public testing::WithParamInterface<MovedLedger> {};

TEST_P(AccessModeMovedLedger, IsReplannedOnceThenRolledBack) {
    startSession();
    std::vector<std::string> pending = GetParam().movesAt;
    // The update's own log lines serve as the trigger, so each move falls at a fixed point between
    // two of its steps without any timing.
    onLog = [&](const std::string& line) {
        if (!pending.empty() && line.starts_with(pending.front())) {
            // Taken out before the move, so that a line logged by the move itself cannot set it
            // off a second time.
            pending.erase(pending.begin());
            moveLedger();
        }
    };
    const auto result = update(kWide);
    // Shows that each planned move really happened; without this a renamed log line would let the
    // test run with no move at all.
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(statusName(result.status), GetParam().status) << errorText(result);
    const auto refreshed = logIndex("Access mode runtime snapshot refreshed updateId=access-mode-");
    ASSERT_NE(refreshed, -1);
    // The first move took the ledger from 0 to 1, and the new plan starts from there.
    EXPECT_TRUE(logs[refreshed].ends_with(" ledgerVersion=1"));
    // The second attempt has its own id ending in "-retry" and counts from the refreshed version:
    // it expects 1 and aims for 2.
    const auto retried = std::find_if(logs.begin(), logs.end(), [](const std::string& l) {
        return l.starts_with("Access mode transaction ") && l.find("-retry expectedVersion=1 targetVersion=2 ") != std::string::npos &&
               l.find(" snapshotRetryCount=1 ") != std::string::npos;
    });
    EXPECT_NE(retried, logs.end());
    if (GetParam().status == "updated") {
        // Version 1 belongs to the other path's change, so the update commits as 2 where an
        // undisturbed one commits as 1.
        EXPECT_EQ(result.configVersion, 2);
        EXPECT_EQ(routesOf(kCloudKey), (std::vector<std::string>{"10.8.0.0/24", "192.168.50.0/24"}));
    } else {
        EXPECT_TRUE(base::isErrorOf<AccessModeConfigVersionConflict>(result.error));
        // The conflict names the retried transaction, so it was the second attempt that gave up
        // and not the first.
        EXPECT_TRUE(errorText(result).ends_with("-retry."));
        EXPECT_EQ(routesOf(kCloudKey), std::vector<std::string>{"10.8.0.0/24"});
    }
}

// In Twice the second move comes right after the refresh: the retry expects version 1 while the
// ledger already stands at 2. A second conflict is not planned anew, and the update rolls back.
INSTANTIATE_TEST_SUITE_P(Table, AccessModeMovedLedger,
                         testing::Values(MovedLedger{"Once", {"Access mode capabilities "}, "updated"},
                                         MovedLedger{"Twice",
                                                     {"Access mode capabilities ",
                                                      "Access mode runtime snapshot refreshed "},
                                                     "rolledBack"}),
                         [](const testing::TestParamInfo<MovedLedger>& info) { return std::string(info.param.name); });

TEST_F(AccessModeUpdateTest, ADisconnectDuringTheNativeUpdateEndsItAsStale) {
    startSession();
    const NetConfig before = *util.currentConfig();
    // The delay keeps the route update pending long enough for the disconnect to fall into the
    // middle of it.
    plugin.scriptReply("update", ScriptedReply::value(engine::EncodableMap{{"success", true}}).after(base::Duration(500)));
    const auto updating = beginUpdate(kWide);
    // Waits until the plug-in has the call; a disconnect before that would test an update that had
    // not reached its native step.
    ASSERT_TRUE(drain([&] { return callsOf("update") == 1; }));
    // Not settled yet: both operations have to overlap, and the update's answer is looked at
    // first.
    const auto disconnected = util.disconnect(false);
    const auto result = settle(updating);
    EXPECT_EQ(statusName(result.status), "failed");
    try {
        std::rethrow_exception(result.error);
    } catch (const StaleVpnOperationException& stale) {
        EXPECT_EQ(stale.operationId(), "vpn-session-cancelled");
    } catch (...) {
        ADD_FAILURE() << errorText(result);
    }
    // The plug-in's reply would have been a success, but an update overtaken by a disconnect must
    // not commit it.
    EXPECT_EQ(*util.currentConfig(), before);
    EXPECT_EQ(util.runtimeConfigLedger()->version(), 0);
    // Lets the disconnect finish before the fixture is taken down.
    settle(disconnected);
}

TEST_F(AccessModeUpdateTest, AnActiveDirectPathKeepsItsRoutesAndItsRollbackBaselineMoves) {
    startSession();
    promoteDirectPath();
    // Forgets the calls made while the direct path was set up, so the checks below see those of
    // the update alone.
    p2p.calls.clear();
    const auto result = update(kWide);
    ASSERT_EQ(statusName(result.status), "updated") << errorText(result);
    // On an active direct path the routes belong to the direct peer; the cloud peer has none and
    // must not be given any by the update.
    EXPECT_EQ(routesOf(kP2PKey), (std::vector<std::string>{"10.8.0.0/24", "192.168.50.0/24"}));
    EXPECT_TRUE(routesOf(kCloudKey).empty());
    EXPECT_FALSE(p2pCalled("pauseForConfigUpdate"));
    EXPECT_TRUE(p2pCalled("updateSession:internetOnly"));
    ASSERT_TRUE(util.activeRouteTransaction());
    // The configuration to fall back to has to carry the new routes too, or a later return to the
    // cloud would bring back the old ones.
    EXPECT_EQ(util.activeRouteTransaction()->cloudOnlyConfig().peers->front().allowedIps,
              "10.8.0.0/24,192.168.50.0/24");
    EXPECT_NE(logIndex("Access mode P2P preservation outcome=updated safeWithoutCloudFallback=true p2pActive=true"),
              -1);
    EXPECT_EQ(configuredPaths.back(), true);
}

TEST_F(AccessModeUpdateTest, AnUncertainEndOfTheDirectPathFallsBackToTheCloudFirst) {
    startSession();
    promoteDirectPath();
    p2p.calls.clear();
    // The widening write goes unanswered and its write-back is refused.
    engine.scriptReplies({{ScriptedAck::Kind::drop},
                          {ScriptedAck::Kind::drop},
                          {ScriptedAck::Kind::reject, "INVALID_CONFIG", "bad"}});
    const auto result = update(kWide);
    // The lost first attempt does not show in the status: after the fallback the update goes
    // through on the cloud path, where the used-up script lets the engine acknowledge normally.
    EXPECT_EQ(statusName(result.status), "updated") << errorText(result);
    const auto uncertain = logIndex("Access mode P2P preservation outcome=reconnectRequired "
                                    "safeWithoutCloudFallback=false p2pActive=true");
    const auto fallback = logIndex("Access mode P2P preservation state=uncertain; falling back to verified cloud policy");
    const auto rolledBack = logIndex("P2P v2 config action=rollbackCloud ack=success runtimeMatches=true");
    // A missing line has the index -1, so once this one is known to exist, the two comparisons
    // below also fail if either later line is absent.
    ASSERT_NE(uncertain, -1);
    EXPECT_LT(uncertain, fallback);
    EXPECT_LT(fallback, rolledBack);
    EXPECT_TRUE(p2pCalled("pauseForConfigUpdate"));
    // The direct path is given up for now: its transaction has ended, the cloud peer is alone in
    // the engine and carries the wide routes, and a new attempt is left for later.
    EXPECT_FALSE(util.activeRouteTransaction());
    ASSERT_EQ(enginePeers().size(), 1u);
    EXPECT_EQ(routesOf(kCloudKey), (std::vector<std::string>{"10.8.0.0/24", "192.168.50.0/24"}));
    EXPECT_TRUE(p2pCalled("scheduleRetryAfterCloudRecovery:later"));
}

}  // namespace
}  // namespace test
