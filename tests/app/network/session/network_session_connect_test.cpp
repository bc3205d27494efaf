// Joining, connecting and starting networks through the session coordinator,
// over the control-plane and tunnel plug-in stand-ins on the fake clock.
#include "tests/app/network/session/network_session_fixture.h"

#include "app/awg/bypass/android_native_bypass_transport.h"
#include "app/awg/vpn_start_retry_policy.h"
#include "engine/platform_exception.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace test {
namespace {

using ScriptedReplyOf = standin::ScriptedReply;

// kAccessPath is scripted with refusals and counted; kConfigPath is only counted, to show that
// adding a network asks for no details. A test that expects zero requests on a path proves that
// the coordinator stopped before that step.
constexpr char kAccessPath[] = "/inc/m-lumvale/p/dynamic-code/v1/access";
constexpr char kConfigPath[] = "/inc/m-lumvale/p/network/v1/config";

// When a failed start's cleanup (a cancel, then the "... cleanup" stop) completed relative to the answer.
enum class Cleanup { none, beforeAnswer, afterAnswer };

// Gives the tests below two ways to wait. drain moves the fake clock, so time limits can expire,
// while untilCalled only flushes it and waits for a plug-in call. The order of a session's steps
// is read back from the written log lines through steps and expectCleanup, not from coordinator
// state.
class NetworkSessionConnectTest : public NetworkSessionCoordinatorTest {
protected:
    NetworkSessionConnectTest() { services.holdGuestToken(); }
    ~NetworkSessionConnectTest() override {
        // This body runs before the base fixture is torn down, so a replaced process clock is put
        // back while that fixture still exists. Tests that never replaced it leave the process
        // clock alone.
        if (processClockReplaced) base::setClock(previousClock);
    }

    // The control plane's reply delays and the HTTP client's limits then run on
    // the fake time too.
    void useFakeProcessClock() {
        // Call this at most once in a test, and before the request whose delay it should govern. A
        // second call would store the fake clock itself as previousClock, and the destructor would
        // then restore the fake.
        previousClock = base::setClock(&clock);
        processClockReplaced = true;
    }

    // A network the control plane knows; answers its access code.
    std::string addNetwork(const std::string& id) {
        return services.standin.plane().addNetwork(NetworkRecord{.networkId = id, .networkName = "Name of " + id});
    }

    // Runs the loop, moving the fake clock 50 ms at each turn, until `done` holds.
    template <class Predicate>
    bool drain(Predicate done) {
        // The condition is tested before the clock moves, so a condition that already holds costs
        // no fake time, and again afterwards, because the advance itself may have made it true.
        // Covering 30 s of fake time takes 600 turns of 50 ms.
        return runUntil([&] {
            if (done()) return true;
            clock.advance(50ms);
            return done();
        });
    }
    // Runs the loop until the plug-in was asked for `method` `count` times.
    bool untilCalled(const std::string& method, int count = 1) {
        // The count is the total for the whole test, not the calls made since this wait began.
        // After one completed connect, waiting for the next start therefore takes
        // untilCalled("start", 2).
        return runUntil([&] {
            clock.flush();
            return callsOf(method) >= count;
        });
    }

    // The written session steps of `attemptId`, in order.
    std::vector<std::string> steps(int attemptId) const {
        std::vector<std::string> found;
        // The space on both sides of the attempt id makes the match exact, so attempt 1 does not
        // pick up the lines of attempt 12.
        const std::string tag = " attemptId=" + std::to_string(attemptId) + " phase=";
        for (const std::string& line : services.log.messages()) {
            const auto at = line.find(tag);
            // rfind with position 0 is a prefix test, so lines of other log sources are skipped
            // even if they happen to carry the same tag.
            if (line.rfind("VPN session ", 0) != 0 || at == std::string::npos) continue;
            const auto from = at + tag.size();
            // Cuts out the word after "phase=": a line going on with "phase=begin outcome=x" gives
            // "begin". When the phase is the last word, find returns npos and the oversized length
            // is clamped by substr to the end of the line.
            found.push_back(line.substr(from, line.find(' ', from) - from));
        }
        return found;
    }
    // Checks when the attempt's cleanup completed relative to the failure it
    // answered with, whose session step carries the reason's name as outcome.
    void expectCleanup(int attemptId, const std::string& reason, Cleanup expected) {
        // Absence can only be checked once the log has caught up, so this branch writes its own
        // marker line and waits for it. Without the marker, a cleanup line still on its way would
        // be missed and the check would pass wrongly.
        if (expected == Cleanup::none) {
            // A line written after everything else proves the log has handled what came before it.
            coordinator._logSessionOperation(attemptId, "probe");
            ASSERT_TRUE(waitForWritten("phase=probe"));
            const std::vector<std::string> seen = steps(attemptId);
            EXPECT_EQ(std::find(seen.begin(), seen.end(), "cleanup_complete"), seen.end());
            EXPECT_EQ(std::find(seen.begin(), seen.end(), "cancel_requested"), seen.end());
            return;
        }
        // The cleanup may still be running when the result is already there, so the loop has to
        // turn until its line is written. A failed ASSERT leaves only this helper; the calling
        // test goes on with its next statement.
        ASSERT_TRUE(runUntil([&] {
            clock.flush();
            const std::vector<std::string> seen = steps(attemptId);
            return std::find(seen.begin(), seen.end(), "cleanup_complete") != seen.end();
        }));
        // Collects both events in log order. The vector is compared whole, so a missing answer, a
        // second cleanup or a second line with the same outcome fails the check just as a wrong
        // order does.
        std::vector<std::string> order;
        for (const std::string& line : services.log.messages()) {
            if (line.find(" attemptId=" + std::to_string(attemptId) + " ") == std::string::npos) continue;
            if (line.find("phase=cleanup_complete") != std::string::npos) order.push_back("cleanup");
            if (line.find("outcome=" + reason) != std::string::npos) order.push_back("answer");
        }
        const std::vector<std::string> expectedOrder = expected == Cleanup::beforeAnswer
                                                           ? std::vector<std::string>{"cleanup", "answer"}
                                                           : std::vector<std::string>{"answer", "cleanup"};
        EXPECT_EQ(order, expectedOrder);
    }

    // Meaningful only while processClockReplaced is true; the flag, not a null test on this
    // pointer, decides whether the destructor restores anything.
    base::Clock* previousClock = nullptr;
    bool processClockReplaced = false;
};

// ---- The happy path ----

TEST_F(NetworkSessionConnectTest, ASavedNetworkConnectsWithItsStoredModeAndLogsItsSteps) {
    addNetwork("net-7");
    // The mode has to be stored under this network's id before connecting, because the connect
    // request reads it from storage. The stored "internetOnly" is then expected in the request
    // body as proxyMode "002".
    await(services.storage->network().saveAccessMode("internetOnly", "net-7"));

    const NetworkSessionResult result = settle(coordinator.connectSavedNetwork("net-7"));
    EXPECT_EQ(result.phase, NetworkSessionPhase::connected);
    EXPECT_FALSE(result.failureReason);
    EXPECT_EQ(result.networkId, "net-7");
    EXPECT_EQ(coordinator.state().activeNetworkId(), "net-7");
    EXPECT_TRUE(coordinator.state().transportConnected());
    EXPECT_FALSE(coordinator.state().networkReady()) << "no direct path and no confirmed data plane yet";
    // The phase disconnectingPrevious is passed through even though no network was connected
    // before, so the list is the same for a first connect.
    EXPECT_EQ(phases, (std::vector{NetworkSessionPhase::fetchingConfig, NetworkSessionPhase::disconnectingPrevious,
                                   NetworkSessionPhase::startingAwg, NetworkSessionPhase::connected}));

    ASSERT_EQ(services.requestCount(kConnectPath), 1);
    EXPECT_EQ(ControlPlane::bodyOf(services.standin.requestsTo(kConnectPath)[0]).value("proxyMode", ""), "002");
    EXPECT_EQ(services.storage->network().networkId(), "net-7");
    EXPECT_EQ(joinedIds(), std::vector<std::string>{"net-7"});
    ASSERT_TRUE(waitForWritten("phase=session_ready"));
    // Reading the steps is only sound after the wait for session_ready on the line before, since
    // that is the last step expected here and the log is written with a delay.
    EXPECT_EQ(steps(*result.attemptId),
              (std::vector<std::string>{"begin", "native_begin", "native_complete", "transport_ready",
                                        "session_ready"}));
    // The session counts as ready on the transport alone: the outcome is transportOnly while
    // networkReady is still false.
    EXPECT_TRUE(written("phase=session_ready").front().ends_with("outcome=transportOnly"));
}

// ---- Access codes ----

TEST_F(NetworkSessionConnectTest, ASevenCharacterCodeFailsAfterItsAttemptBegan) {
    // Without the hyphen and the space, "ab-cd 123" leaves the seven characters abcd123. The codes
    // that get as far as a request in the tests below, such as "abcd-1234", leave eight. The phase
    // validatingAccessCode is still published first, and no request is sent.
    const NetworkSessionResult result = settle(coordinator.connectByAccessCode("ab-cd 123"));
    EXPECT_EQ(result.failureReason, NetworkFailureReason::invalidCode);
    EXPECT_EQ(phases, (std::vector{NetworkSessionPhase::validatingAccessCode, NetworkSessionPhase::failed}));
    EXPECT_EQ(services.requestCount(kAccessPath), 0);
}

// One reply of the access endpoint and the reason it must turn into. The name becomes part of the
// generated test name, so it must be unique in its table and made of letters, digits and
// underscores.
struct AccessReplyCase {
    const char* name;
    ScriptedReply reply;
    NetworkFailureReason reason;
};

class AccessCodeReplyTest : public NetworkSessionConnectTest, public testing::WithParamInterface<AccessReplyCase> {};

TEST_P(AccessCodeReplyTest, GivesItsReason) {
    services.standin.script(kAccessPath, GetParam().reply);
    const NetworkSessionResult result = settle(coordinator.connectByAccessCode("abcd-1234"));
    EXPECT_EQ(result.phase, NetworkSessionPhase::failed);
    EXPECT_EQ(result.failureReason, GetParam().reason);
    // Whatever the reason, a refused code must end the attempt before the connect request goes
    // out.
    EXPECT_EQ(services.requestCount(kConnectPath), 0);
}

// The rows pin which field wins. An HTTP status of 429 and a body code of 429 each mean rate
// limiting on their own. With verifyResult true and a networkId present, deviceLimitExceeded still
// refuses. With verifyResult false, a lockTime of 120 turns a plain invalidCode into
// serverRateLimited, and verifyResult true without a networkId is an invalidCode too.
INSTANTIATE_TEST_SUITE_P(
    Rows, AccessCodeReplyTest,
    testing::Values(
        AccessReplyCase{"http429WithCodeZero", ScriptedReply{.httpStatus = 429}, NetworkFailureReason::serverRateLimited},
        AccessReplyCase{"code429", ScriptedReply{.code = 429, .msg = "slow down"},
                        NetworkFailureReason::serverRateLimited},
        AccessReplyCase{"otherCodeOver200", ScriptedReply{.code = 50003001, .msg = "refused"},
                        NetworkFailureReason::invalidCode},
        AccessReplyCase{"staleTimestamp", ScriptedReply{.code = 50000007, .msg = "timestamp"},
                        NetworkFailureReason::invalidTimestamp},
        AccessReplyCase{"unreadableReply", ScriptedReply{.rawBody = QByteArray("<html>")},
                        NetworkFailureReason::controlPlaneUnavailable},
        AccessReplyCase{"deviceLimit",
                        ScriptedReply{.info = {{"verifyResult", true}, {"deviceLimitExceeded", true}, {"networkId", "n"}}},
                        NetworkFailureReason::deviceLimitExceeded},
        AccessReplyCase{"lockTime", ScriptedReply{.info = {{"verifyResult", false}, {"lockTime", 120}}},
                        NetworkFailureReason::serverRateLimited},
        AccessReplyCase{"refusedCode", ScriptedReply{.info = {{"verifyResult", false}, {"networkId", "n"}}},
                        NetworkFailureReason::invalidCode},
        AccessReplyCase{"noNetwork", ScriptedReply{.info = {{"verifyResult", true}}}, NetworkFailureReason::invalidCode}),
    [](const testing::TestParamInfo<AccessReplyCase>& info) { return std::string(info.param.name); });

// A failure below the HTTP level. When wrapped is empty, the error carries no inner exception and
// only the HTTP kind is left to judge by.
struct TransportCase {
    const char* name;
    HttpErrorKind kind;
    std::optional<ControlPlaneTransportErrorCode> wrapped;
    NetworkFailureReason reason;
};

// Uses no session fixture, because the mapping is a static function that needs nothing but the
// reply envelope.
class AccessCodeTransportTest : public testing::TestWithParam<TransportCase> {};

TEST_P(AccessCodeTransportTest, MapsTheFailureItCarries) {
    const TransportCase& row = GetParam();
    ResponseEnvelope reply;
    // The control-plane failure travels as an exception_ptr inside the HttpError, so the mapping
    // has to look into the wrapped exception to tell these failures apart.
    reply.error = HttpError(row.kind, HttpRequestOptions{}, std::nullopt,
                            row.wrapped ? std::make_exception_ptr(ControlPlaneTransportFailure(*row.wrapped, "lost"))
                                        : nullptr);
    EXPECT_EQ(Coordinator::_accessCodeFailureReason(reply), row.reason);
}

// The wrapped code decides, not the HTTP kind: connectionError gives deviceOffline,
// controlPlaneTlsFailure or controlPlaneUnavailable depending on what it wraps. A missing physical
// network and a failed bind both count as vpnRouteUnavailable.
INSTANTIATE_TEST_SUITE_P(
    Rows, AccessCodeTransportTest,
    testing::Values(
        TransportCase{"connectTimeout", HttpErrorKind::connectionTimeout, std::nullopt,
                      NetworkFailureReason::controlPlaneUnavailable},
        TransportCase{"noNetwork", HttpErrorKind::connectionError, ControlPlaneTransportErrorCode::noNetwork,
                      NetworkFailureReason::deviceOffline},
        TransportCase{"noPhysicalNetwork", HttpErrorKind::unknown, ControlPlaneTransportErrorCode::noPhysicalNetwork,
                      NetworkFailureReason::vpnRouteUnavailable},
        TransportCase{"bindFailed", HttpErrorKind::unknown, ControlPlaneTransportErrorCode::networkBindFailed,
                      NetworkFailureReason::vpnRouteUnavailable},
        TransportCase{"tlsFailed", HttpErrorKind::connectionError, ControlPlaneTransportErrorCode::tlsFailed,
                      NetworkFailureReason::controlPlaneTlsFailure},
        TransportCase{"dnsFailed", HttpErrorKind::connectionError, ControlPlaneTransportErrorCode::dnsFailed,
                      NetworkFailureReason::controlPlaneUnavailable}),
    [](const testing::TestParamInfo<TransportCase>& info) { return std::string(info.param.name); });

TEST_F(NetworkSessionConnectTest, AnAlreadyJoinedDeviceWithoutAnyNetworkFailsWithoutANetworkId) {
    // This code says the device has already joined, which sends the coordinator to the locally
    // saved networks. None is saved here, so there is no id to connect and the server's own text
    // is passed on as the message.
    services.standin.script(kAccessPath, ScriptedReply{.code = 50003225, .msg = "joined elsewhere"});
    const NetworkSessionResult result = settle(coordinator.connectByAccessCode("ABCD1234"));
    EXPECT_EQ(result.failureReason, NetworkFailureReason::missingNetworkId);
    EXPECT_EQ(result.message, "joined elsewhere");
    EXPECT_EQ(services.requestCount(kConnectPath), 0);
}

TEST_F(NetworkSessionConnectTest, AnAlreadyJoinedDeviceConnectsItsFirstJoinedNetworkAndStoresIt) {
    addNetwork("net-8");
    // The order of the saved list matters: net-8 is taken because it comes first. It is also the
    // only one of the two that this test adds to the control plane.
    await(sessionStore().saveLocalNetworks({network("net-8"), network("net-9")}));
    services.standin.script(kAccessPath, ScriptedReply{.code = 50003225, .msg = "joined elsewhere"});

    const NetworkSessionResult result = settle(coordinator.connectByAccessCode("ABCD1234"));
    EXPECT_EQ(result.phase, NetworkSessionPhase::connected);
    EXPECT_EQ(result.networkId, "net-8");
    EXPECT_EQ(services.storage->network().networkId(), "net-8");
    // The attempt began with an access code but goes on as a connect of a saved network, and the
    // state must report that source.
    EXPECT_EQ(coordinator.state().source(), NetworkConnectSource::savedNetwork);
}

TEST_F(NetworkSessionConnectTest, AddingANetworkBesideTheActiveOneAnswersOnlyAndAsksNoDetails) {
    const std::string code = addNetwork("net-8");
    joinNetworks({"net-7"}, "net-7");
    const int attempt = connectSession("net-7");
    // Taken after the session is up, so the later comparison shows that adding the second network
    // recorded no diagnostic in the running session.
    const std::size_t diagnostics = coordinator.state().diagnostics().size();

    const NetworkSessionResult result = settle(coordinator.addNetworkByAccessCode(code));
    EXPECT_EQ(result.phase, NetworkSessionPhase::connected);
    EXPECT_FALSE(result.failureReason);
    EXPECT_EQ(result.networkId, "net-8");
    // The result says connected and names net-8, yet it has no attempt id, because no session was
    // started for it. Callers must not read this answer as a live tunnel to net-8; the attempt of
    // net-7 stays current.
    EXPECT_FALSE(result.attemptId);
    EXPECT_EQ(services.requestCount(kConfigPath), 0);
    EXPECT_EQ(coordinator.state().attemptId(), attempt);
    EXPECT_EQ(coordinator.state().diagnostics().size(), diagnostics);
    EXPECT_TRUE(phases.empty());
    EXPECT_EQ(joinedIds(), (std::vector<std::string>{"net-7", "net-8"}));
}

// ---- Saved networks ----

TEST_F(NetworkSessionConnectTest, TwoConnectsOfOneSavedNetworkShareOneResult) {
    // The scripted reply below is delayed by 1 s. Only with the process clock replaced does that
    // delay run on the fake clock and end at the explicit advance.
    useFakeProcessClock();
    addNetwork("net-7");
    services.standin.script(kConnectPath,
                            ScriptedReply{.info = InMemoryControlPlane::connectInfo(
                                              NetworkRecord{.networkId = "net-7", .networkName = "Name of net-7"}),
                                          .delay = 1s});
    const auto first = coordinator.connectSavedNetwork("net-7");
    const auto second = coordinator.connectSavedNetwork("net-7");
    // The request must have arrived before the clock moves. Advancing earlier would use up the
    // second before the reply's delay had begun, and the reply would then stay outstanding.
    ASSERT_TRUE(runUntil([&] { return services.requestCount(kConnectPath) == 1; }));
    clock.advance(1s);
    const NetworkSessionResult one = settle(first);
    const NetworkSessionResult other = settle(second);
    EXPECT_EQ(one.phase, NetworkSessionPhase::connected);
    // Equal attempt ids show that the second call joined the first attempt; the single connect
    // request checked below confirms it.
    EXPECT_EQ(other.attemptId, one.attemptId);
    EXPECT_EQ(other.phase, one.phase);
    EXPECT_EQ(services.requestCount(kConnectPath), 1);

    // Connected already: answered at once, with no new attempt.
    const auto again = coordinator.connectSavedNetwork("net-7");
    // Checked without turning the loop, so the future must already be complete when the call
    // returns.
    ASSERT_TRUE(again.isCompleted());
    EXPECT_EQ(again.result().attemptId, one.attemptId);
    EXPECT_EQ(again.result().phase, NetworkSessionPhase::connected);
}

TEST_F(NetworkSessionConnectTest, AHostWithoutNetworkFailsOfflineAfterTheAttemptBegan) {
    services.connectivity.results = {ConnectivityResult::none};
    // The provider has to be initialized again to take up the changed connectivity result; the
    // following ASSERT guards against testing an online host by mistake.
    await(services.app.networkProvider.initialize());
    ASSERT_FALSE(services.app.networkProvider.isConnected());

    const NetworkSessionResult result = settle(coordinator.connectSavedNetwork("net-7"));
    EXPECT_EQ(result.failureReason, NetworkFailureReason::offline);
    // The phase fetchingConfig comes before failed, so the attempt is published first and the
    // missing network is found afterwards, before any connect request.
    EXPECT_EQ(phases, (std::vector{NetworkSessionPhase::fetchingConfig, NetworkSessionPhase::failed}));
    EXPECT_EQ(services.requestCount(kConnectPath), 0);
}

TEST_F(NetworkSessionConnectTest, AConfigurationRequestOutlastingTheBudgetFailsAtTheConnectionDeadline) {
    // The request waits for the cloud's notice of the previous disconnect, which never ends.
    base::Completer<void> notice;
    coordinator._cloudDisconnectNotice.hold(notice.future());
    const auto connecting = coordinator.connectSavedNetwork("net-7");
    // Waits until the attempt has reached the point of requesting its configuration, so that the
    // time moved below is spent in that wait.
    ASSERT_TRUE(runUntil([&] {
        clock.flush();
        return lastDiagnosticReason() == "cloud_connect_requested";
    }));
    // Splits the 35 s budget at its last millisecond: after 34999 ms the attempt must still be
    // open, and 1 ms more must end it. The log line then carries elapsedMs=35000.
    clock.advance(34999ms);
    EXPECT_FALSE(connecting.isCompleted());
    clock.advance(1ms);
    const NetworkSessionResult result = settle(connecting);
    EXPECT_EQ(result.failureReason, NetworkFailureReason::timeout);
    EXPECT_EQ(lastDiagnosticReason(), "timeout");
    ASSERT_TRUE(waitForWritten("phase=timeout"));
    EXPECT_TRUE(written("phase=timeout").front().ends_with("elapsedMs=35000 outcome=timeout error=TimeoutException"))
        << written("phase=timeout").front();
    EXPECT_EQ(services.requestCount(kConnectPath), 0);
    EXPECT_EQ(callsOf("cancelOperation"), 0) << "nothing was started, so nothing is cancelled";
    // Completes the held future before the local completer goes out of scope, so nothing is left
    // waiting on it.
    notice.completeError(std::runtime_error("notice abandoned"));
}

// ---- Failures of the start ----

enum class StartScript {
    permissionRefused,
    startFails,
    cloudRefused,
    startNeverAnswered,
    // The start call itself succeeds, but no stage follows it, so only the wait for the connected
    // stage can end the attempt.
    connectedNeverReported,
    connectedNeverReportedAfterALateStart,
    waitingConnection,
    authenticating,
};

// The event only has to appear somewhere among the diagnostics, not last. The cleanup column
// states whether the caller gets its answer before or after the native side has been wound down.
struct StartFailureCase {
    const char* name;
    StartScript script;
    NetworkFailureReason reason;
    NetworkSessionEventType event;
    Cleanup cleanup;
};

class StartFailureTest : public NetworkSessionConnectTest, public testing::WithParamInterface<StartFailureCase> {};

TEST_P(StartFailureTest, GivesItsReasonEventAndCleanup) {
    const StartFailureCase& row = GetParam();
    addNetwork("net-7");
    switch (row.script) {
        case StartScript::permissionRefused: facade.permission = false; break;
        case StartScript::startFails:
            plugin.scriptReply("start", ScriptedReplyOf::platformError("vpn_config_invalid", "refused"));
            break;
        case StartScript::cloudRefused: services.standin.script(kConnectPath, ScriptedReply{.code = 50003107}); break;
        case StartScript::startNeverAnswered: plugin.scriptReply("start", ScriptedReplyOf::noReply()); break;
        case StartScript::connectedNeverReported:
            plugin.scriptReply("start", ScriptedReplyOf::value("success").thenStages({}));
            break;
        // The delay is chosen so that the overall budget runs out first: 35 s less 30 s leaves 5
        // s, shorter than the ten seconds allowed for the connected stage. The reason is therefore
        // timeout and not vpnStartTimeout.
        case StartScript::connectedNeverReportedAfterALateStart:
            // The start is answered with 5 s of the 35 s connect budget left.
            plugin.scriptReply("start", ScriptedReplyOf::value("success").after(30s).thenStages({}));
            break;
        case StartScript::waitingConnection:
            plugin.scriptReply("start", ScriptedReplyOf::value("success").thenStages({"wait_connection"}));
            break;
        case StartScript::authenticating:
            plugin.scriptReply("start", ScriptedReplyOf::value("success").thenStages({"authenticating"}));
            break;
    }
    const auto connecting = coordinator.connectSavedNetwork("net-7");
    // Several scripts end only when a time limit expires, so the fake clock has to keep moving;
    // the 50 ms steps let the loop run between timers.
    ASSERT_TRUE(drain([&] { return connecting.isCompleted(); }));
    const NetworkSessionResult result = connecting.result();
    // Only the refusal by the control plane ends in the phase removed; the other rows end in
    // failed, including those whose event is timeout.
    EXPECT_EQ(result.phase, row.event == NetworkSessionEventType::cloudRemoved ? NetworkSessionPhase::removed
                                                                              : NetworkSessionPhase::failed);
    EXPECT_EQ(result.failureReason, row.reason);
    const auto& diagnostics = coordinator.state().diagnostics();
    EXPECT_TRUE(std::any_of(diagnostics.begin(), diagnostics.end(),
                            [&](const NetworkSessionDiagnostic& d) { return d.type == row.event; }));
    expectCleanup(*result.attemptId, networkFailureReasonName(row.reason), row.cleanup);
    if (row.reason == NetworkFailureReason::vpnPermissionDenied) {
        // Refused for lack of permission, the network stays joined and active for the next try.
        EXPECT_EQ(services.storage->network().networkId(), "net-7");
        EXPECT_EQ(joinedIds(), std::vector<std::string>{"net-7"});
    }
    plugin.forgetUnanswered();
}

// In the rows with Cleanup::none, no tunnel start had to be undone. Among the rest, authenticating
// alone is cleaned up before the answer, and like permissionRefused it reports
// vpnPermissionDenied. The two kinds of timeout also differ in their event: vpnStartTimeout
// records timeout, while the spent budget records failed.
INSTANTIATE_TEST_SUITE_P(
    Rows, StartFailureTest,
    testing::Values(
        StartFailureCase{"permissionRefused", StartScript::permissionRefused, NetworkFailureReason::vpnPermissionDenied,
                         NetworkSessionEventType::failed, Cleanup::none},
        StartFailureCase{"nativeStartError", StartScript::startFails, NetworkFailureReason::awgConnectFailed,
                         NetworkSessionEventType::failed, Cleanup::afterAnswer},
        StartFailureCase{"cloudRefused", StartScript::cloudRefused, NetworkFailureReason::removedOrStopped,
                         NetworkSessionEventType::cloudRemoved, Cleanup::none},
        StartFailureCase{"nativeStartTimeout", StartScript::startNeverAnswered, NetworkFailureReason::vpnStartTimeout,
                         NetworkSessionEventType::timeout, Cleanup::afterAnswer},
        StartFailureCase{"connectedNotWithinTenSeconds", StartScript::connectedNeverReported,
                         NetworkFailureReason::vpnStartTimeout, NetworkSessionEventType::timeout, Cleanup::afterAnswer},
        StartFailureCase{"budgetEndsBeforeTheConnectedStage", StartScript::connectedNeverReportedAfterALateStart,
                         NetworkFailureReason::timeout, NetworkSessionEventType::failed, Cleanup::afterAnswer},
        StartFailureCase{"waitingConnection", StartScript::waitingConnection, NetworkFailureReason::awgConnectFailed,
                         NetworkSessionEventType::failed, Cleanup::afterAnswer},
        StartFailureCase{"authenticating", StartScript::authenticating, NetworkFailureReason::vpnPermissionDenied,
                         NetworkSessionEventType::failed, Cleanup::beforeAnswer}),
    [](const testing::TestParamInfo<StartFailureCase>& info) { return std::string(info.param.name); });

TEST_F(NetworkSessionConnectTest, AStartErrorNamingPermissionIsCleanedUpBeforeTheAnswerAndKeepsTheNetwork) {
    addNetwork("net-7");
    // The error code is a general one, so the word permission in the text is what turns this into
    // vpnPermissionDenied. The nativeStartError row above, whose text is just "refused", gives
    // awgConnectFailed.
    plugin.scriptReply("start", ScriptedReplyOf::platformError("native_start_failed", "permission denied by policy"));
    const NetworkSessionResult result = settle(coordinator.connectSavedNetwork("net-7"));
    EXPECT_EQ(result.failureReason, NetworkFailureReason::vpnPermissionDenied);
    // The native text is not handed on as the result's message in the permission case, unlike the
    // refusals tested below.
    EXPECT_FALSE(result.message);
    expectCleanup(*result.attemptId, "vpnPermissionDenied", Cleanup::beforeAnswer);
    EXPECT_EQ(services.storage->network().networkId(), "net-7");
    EXPECT_EQ(joinedIds(), std::vector<std::string>{"net-7"});
}

// The flag ownershipRejected marks a refusal because the service is already in use by another
// start. The message is matched as a part of the answer's text, not as the whole of it.
struct StartRefusalCase {
    const char* name;
    const char* code;
    bool ownershipRejected;
    std::string message;
};

class StartRefusalTest : public NetworkSessionConnectTest, public testing::WithParamInterface<StartRefusalCase> {};

TEST_P(StartRefusalTest, AnswersItsMessage) {
    const StartRefusalCase& row = GetParam();
    addNetwork("net-7");
    // Every start the runtime makes (a repair may try once more) is refused alike.
    for (int i = 0; i < 3; ++i) plugin.scriptReply("start", ScriptedReplyOf::platformError(row.code, "service says no"));
    const NetworkSessionResult result = settle(coordinator.connectSavedNetwork("net-7"));
    EXPECT_EQ(result.failureReason, NetworkFailureReason::awgConnectFailed);
    EXPECT_NE(result.message.value_or("").find(row.message), std::string::npos) << result.message.value_or("");
    // After a rejected ownership the coordinator must not remember this attempt as owner of the
    // native tunnel; after any other refusal in the table it still does.
    EXPECT_EQ(coordinator._nativeOwnerAttemptId.has_value(), !row.ownershipRejected);
    // Waits for the closing line of the attempt before counting, since the notInstalled row
    // expects no ownership line and could otherwise pass only because the log was behind.
    ASSERT_TRUE(waitForWritten("phase=terminal"));
    EXPECT_EQ(written("phase=native_ownership_rejected").size(), row.ownershipRejected ? 1u : 0u);
    if (row.ownershipRejected) {
        EXPECT_TRUE(written("phase=native_ownership_rejected").front().ends_with("outcome=preserved"));
        // The tunnel service belongs to another start: nothing of it is cancelled.
        clock.flush();
        EXPECT_EQ(callsOf("cancelOperation"), 0);
    }
}

// The alreadyActive row passes the service's own text on, while notInstalled replaces it with the
// repair prompt.
INSTANTIATE_TEST_SUITE_P(
    Rows, StartRefusalTest,
    testing::Values(StartRefusalCase{"alreadyActive", "vpn_service_already_active", true, "service says no"},
                    StartRefusalCase{"notInstalled", "vpn_service_not_installed", false, kWindowsVpnRepairPrompt}),
    [](const testing::TestParamInfo<StartRefusalCase>& info) { return std::string(info.param.name); });

// ---- Readiness ----

TEST_F(NetworkSessionConnectTest, ADirectPathThatNeverComesKeepsTheTransportConnected) {
    addNetwork("net-7");
    const NetworkSessionResult result = settle(coordinator.connectSavedNetwork("net-7"));
    ASSERT_EQ(result.phase, NetworkSessionPhase::connected);
    EXPECT_FALSE(coordinator.state().networkReady());
    targetReachable = false;  // the data-plane verification finds nothing either

    // Moves to just short of the 30 s limit in one step and checks that nothing was given up yet.
    // drain then supplies the remaining time in 50 ms steps.
    clock.advance(29s);
    EXPECT_TRUE(written("phase=p2p_timeout").empty());
    ASSERT_TRUE(drain([&] { return !written("phase=p2p_timeout").empty(); }));
    const std::string line = written("phase=p2p_timeout").front();
    EXPECT_TRUE(line.ends_with("outcome=transport_preserved")) << line;
    EXPECT_NE(line.find("p2pWaitMs=30000"), std::string::npos) << line;
    // Running out of time for the direct path only degrades the session: the phase and the
    // transport stay as they were, and the diagnostic reason records the degradation.
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::connected);
    EXPECT_TRUE(coordinator.state().transportConnected());
    EXPECT_EQ(lastDiagnosticReason(), "p2p_timeout_degraded");
}

TEST_F(NetworkSessionConnectTest, ASwitchWhoseDataPlaneStaysUnconfirmedFailsAndStopsBeforeAnswering) {
    addNetwork("net-7");
    addNetwork("net-8");
    ASSERT_EQ(settle(coordinator.connectSavedNetwork("net-7")).phase, NetworkSessionPhase::connected);
    targetReachable = false;
    const int stopsBefore = callsOf("stop");

    // Starts at -1 so that a completion callback that never ran cannot be taken for a count of
    // zero stops.
    int stopsAtAnswer = -1;
    const auto switching = coordinator.switchToNetwork("net-8");
    // Counts the stops at the moment of the answer. Reading the count after the switch has settled
    // would also include stops made later and could not prove the order.
    switching.onComplete([&](const auto&) { stopsAtAnswer = callsOf("stop"); });
    // The second start of the test is the one for net-8. Fake time is moved only after it, so the
    // limits that expire are those of the new session's readiness.
    ASSERT_TRUE(untilCalled("start", 2));
    ASSERT_TRUE(drain([&] { return switching.isCompleted(); }));
    const NetworkSessionResult result = switching.result();
    EXPECT_EQ(result.failureReason, NetworkFailureReason::p2pTimeout);
    EXPECT_TRUE(std::any_of(coordinator.state().diagnostics().begin(), coordinator.state().diagnostics().end(),
                            [](const NetworkSessionDiagnostic& d) { return d.type == NetworkSessionEventType::timeout; }));
    // The pre-start stop of net-7, then the cleanup's stop of net-8, both before the answer.
    EXPECT_GE(stopsAtAnswer, stopsBefore + 2);
    EXPECT_FALSE(coordinator.state().transportConnected());
    // The tunnel of net-7 has been stopped by now, but the stored id still names it, since the new
    // id is stored only when a switch succeeds.
    EXPECT_EQ(services.storage->network().networkId(), "net-7") << "a failed switch commits nothing";
}

TEST_F(NetworkSessionConnectTest, ARefusedSwitchTargetThatIsNotTheActiveNetworkIsNeverMarkedRemoved) {
    const int attempt = connectSession("net-7");
    ResponseEnvelope refused;
    refused.code = 50003134;
    refused.msg = "gone";
    // Calls the failure handling directly, with one refusal and one attempt but two targets. For
    // net-8, which is not active, the refusal is an ordinary cloudConnectFailed and leaves the
    // phase failed.
    EXPECT_EQ(coordinator._connectFailure(refused, "net-8", NetworkConnectSource::networkSwitch, attempt).failureReason,
              NetworkFailureReason::cloudConnectFailed);
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::failed);
    // The same code for net-7, the active network, does mean that it was removed, so the network
    // id alone changes both the reason and the phase.
    EXPECT_EQ(coordinator._connectFailure(refused, "net-7", NetworkConnectSource::networkSwitch, attempt).failureReason,
              NetworkFailureReason::removedOrStopped);
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::removed);
}

}  // namespace
}  // namespace test
