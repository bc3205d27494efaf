// The access mode of a running session through the session coordinator: the
// real runtime over the tunnel plug-in and engine stand-ins (the engine applies
// the peer-policy writes), the real services on the control-plane stand-in over
// TLS, which answers each proxy mode with its own configuration, and the fake
// clock for the runtime and the HTTP client alike.
#include "app/controller/network_controller.h"
#include "tests/app/awg/engine_session_harness.h"
#include "tests/app/network/session/network_session_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace test {
namespace {

using PluginReply = standin::ScriptedReply;
using standin::ScriptedAck;

constexpr char kNetwork[] = "net-7";
constexpr char kCloudKey[] = "cmVsYXktcHVibGljLWtleS0wMDAwMDAwMDAwMDAwMDA=";
// Compared word for word with the message a waiting request gets when a newer mode or a disconnect
// displaces it.
constexpr char kSuperseded[] = "Superseded by a newer network session request";

// The same record is registered with the control plane and used to build scripted answers, so a
// scripted configuration describes the same network as an unscripted one.
NetworkRecord networkRecord() {
    return NetworkRecord{.networkId = kNetwork, .networkName = "Name of net-7", .peerAddress = "127.0.0.1"};
}

class AccessModeSessionTest : public EngineSessionHarness {
public:
    // For the table's rows, which are not members.
    using VpnPluginHarness::clock;
    using VpnPluginHarness::plugin;

    // The fake clock is installed before any request is made, and the earlier one is kept for the
    // destructor. The probe answer is always true, so no row fails for an unreachable target.
    AccessModeSessionTest() {
        services.holdGuestToken();
        // The control plane's delays and the HTTP client's limits run on the fake time too.
        previousClock = base::setClock(&clock);
        targetAnswer = [](const std::string&, int) { return base::Future<bool>::value(true); };
        services.standin.plane().addNetwork(networkRecord());
    }
    // The coordinator is wound down while the fake clock is still installed and the members still
    // exist. The global clock is put back afterwards, so that it does not point at this fixture's
    // clock once the fixture is gone.
    ~AccessModeSessionTest() override {
        windDown(coordinator, clock);
        base::setClock(previousClock);
    }

    // The session connected on the network in full access, its engine stream open.
    void connect() {
        serveInRealTime();
        const NetworkSessionResult result = settle(coordinator.connectSavedNetwork(kNetwork));
        ASSERT_EQ(result.phase, NetworkSessionPhase::connected);
        waitForEngineStream();
        // This route marks full access. The tests later look for it to tell whether the old mode
        // is still in force or has been restored.
        ASSERT_TRUE(carries("10.77.0.0/24"));
    }
    // Whether the engine's cloud peer carries `route`.
    bool carries(const std::string& route) const {
        const std::vector<std::string> routes = routesOf(kCloudKey);
        return std::find(routes.begin(), routes.end(), route) != routes.end();
    }
    // Waits for the end of the update. The queue tests call the coordinator directly instead,
    // because they need the future while it is still pending.
    NetworkSessionResult reload(AccessMode mode) { return settle(coordinator.reloadAccessModeForCurrentNetwork(mode)); }

    // The proxy modes of the connect requests so far, in order.
    std::vector<std::string> connectModes() const {
        // The list starts with the "001" that connect() sent, so a single reload to internet-only
        // reads 001, 002. A request without a proxy mode shows up as an empty string.
        std::vector<std::string> modes;
        for (const auto& request : services.standin.requestsTo(kConnectPath)) {
            modes.push_back(ControlPlane::bodyOf(request).value("proxyMode", ""));
        }
        return modes;
    }
    // The configuration of `mode` answered after `delay`.
    void holdConnect(const std::string& mode, base::Duration delay) {
        // The delay runs on the fake clock, which keeps this request in flight while a test queues
        // others behind it.
        services.standin.scriptConnect(
            mode, ScriptedReply{.info = InMemoryControlPlane::connectInfo(networkRecord(), mode), .delay = delay});
    }
    // The count includes the request made by connect(), so waiting for 2 means waiting until the
    // first reload has reached the cloud.
    bool waitForConnects(std::size_t count) {
        return runUntil([&] { return services.standin.requestsTo(kConnectPath).size() >= count; });
    }

    bool waitForWritten(const std::string& text) {
        // Searches the whole log so far, so a line written before the call also satisfies the
        // wait.
        return runUntil([&] {
            const auto& lines = services.log.messages();
            return std::any_of(lines.begin(), lines.end(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
        });
    }
    std::string lastDiagnosticReason() const {
        // An empty string stands both for no diagnostics and for a last one without a reason.
        const auto& diagnostics = coordinator.state().diagnostics();
        return diagnostics.empty() ? "" : diagnostics.back().reason.value_or("");
    }
    // Needs at least one diagnostic, because it takes the last element without checking.
    const base::Json& lastDiagnosticDetails() const { return coordinator.state().diagnostics().back().details; }
    // The plug-in call itself succeeds here and the refusal is in its answer. A platform error, as
    // scripted for "start" in one row, makes the call fail instead.
    static engine::EncodableValue nativeRefusal(const std::string& code) {
        return engine::EncodableMap{{"success", false}, {"errorCode", code}, {"errorMessage", "refused"}};
    }

    ControlPlane services;
    AwgRuntimeFacade facade{util};
    AccessModeScope accessModeScope;
    // Declared after the services, facade and scope it is built from, so it is also destroyed
    // before them.
    Coordinator coordinator{services.app.networkProvider, services.app.networkRepository, services.app.sessionStore,
                            facade, accessModeScope, clock};
    base::Clock* previousClock = nullptr;
};

// ---- Every outcome of one update ----

struct OutcomeRow {
    const char* name;
    // Runs after the session is connected and before the reload, so scripted replies do not
    // disturb the first connect. Null when the row needs no preparation.
    std::function<void(AccessModeSessionTest&)> arrange;
    NetworkSessionPhase phase;
    std::optional<NetworkFailureReason> reason;
    // Not a sign of success by itself: the removed, offline and unusable-configuration rows expect
    // true with a phase other than connected. An applied mode needs both the connected phase and
    // this flag.
    bool applied;
    const char* diagnosticReason;  // the session's last one afterwards
    // Further checks particular to the row, run after the common ones; null when there are none.
    std::function<void(AccessModeSessionTest&, const NetworkSessionResult&)> check;
};

class AccessModeUpdateOutcome : public AccessModeSessionTest, public testing::WithParamInterface<OutcomeRow> {};

TEST_P(AccessModeUpdateOutcome, EndsAsTheOutcomeTableSays) {
    const OutcomeRow& row = GetParam();
    connect();
    if (row.arrange) row.arrange(*this);
    const NetworkSessionResult result = reload(AccessMode::internetOnly);
    EXPECT_EQ(result.phase, row.phase) << (result.message ? *result.message : "");
    EXPECT_EQ(result.failureReason, row.reason);
    EXPECT_EQ(result.requestedConfigurationApplied, row.applied);
    EXPECT_FALSE(result.stale);
    EXPECT_EQ(lastDiagnosticReason(), row.diagnosticReason);
    // Checked for every row, since a flag left set by a failed update would outlast the update it
    // belongs to.
    EXPECT_FALSE(coordinator._accessModeRestartInProgress);
    if (row.check) row.check(*this, result);
    plugin.forgetUnanswered();
}

// The rows' functions capture nothing and get the running fixture as an argument, because the
// table exists before any fixture does.
const OutcomeRow kOutcomes[] = {
    {"NativeUpdateApplied", nullptr, NetworkSessionPhase::connected, std::nullopt, true, "access_mode_hot_updated",
     [](AccessModeSessionTest& t, const NetworkSessionResult&) {
         // The narrower internet-only route has replaced the full-access one in the engine, while
         // the start count of 1 below shows that the tunnel was kept.
         EXPECT_TRUE(t.carries("10.77.0.1/32"));
         EXPECT_FALSE(t.carries("10.77.0.0/24"));
         // The routes a start adds for the tunnel's own services stay.
         EXPECT_TRUE(t.carries("127.0.0.1/32"));
         EXPECT_EQ(t.util.runtimeConfigLedger()->version(), 1);
         EXPECT_EQ(t.lastDiagnosticDetails().value("diff", ""), "nativeUpdate");
         EXPECT_EQ(t.callsOf("start"), 1);
         // The timing of the update: the cloud, the runtime with each of its phases, the screens.
         for (const char* line :
              {"Access mode timing cloudConfigMs=", " diff=nativeUpdate status=updated configVersion=1",
               "Access mode timing peerPreApplyMs=", "Access mode timing uiCompleteMs="}) {
             EXPECT_TRUE(t.waitForWritten(line)) << line;
         }
     }},
    {"SameConfigurationForBothModes",
     [](AccessModeSessionTest& t) { t.services.standin.plane().setModesShareConfig(kNetwork, true); },
     NetworkSessionPhase::connected, std::nullopt, true, "access_mode_no_change",
     [](AccessModeSessionTest& t, const NetworkSessionResult&) {
         EXPECT_EQ(t.lastDiagnosticDetails().value("diff", ""), "policyOnly");
         // Both modes lead to the same configuration, so the update counts as applied without a
         // call to the plug-in.
         EXPECT_EQ(t.callsOf("update"), 0);
     }},
    {"RuntimeRollbackRestoresThePreviousModeInPlace",
     [](AccessModeSessionTest& t) {
         // The engine refuses a peer-policy write, which makes the runtime roll back. This differs
         // from the rows where the plug-in refuses the route update and a reconnect follows.
         t.engine.scriptReplies({{ScriptedAck::Kind::reject, "INVALID_PEER_POLICY", "bad"}});
     },
     NetworkSessionPhase::connected, std::nullopt, false, "access_mode_update_rolled_back",
     [](AccessModeSessionTest& t, const NetworkSessionResult& result) {
         EXPECT_EQ(t.callsOf("start"), 1) << "no new tunnel";
         // The cloud is asked for the previous mode again.
         EXPECT_EQ(t.connectModes(), (std::vector<std::string>{"001", "002", "001"}));
         EXPECT_EQ(t.lastDiagnosticDetails().value("status", ""), "rolledBack");
         EXPECT_TRUE(t.carries("10.77.0.0/24"));
         ASSERT_TRUE(result.connectInfo);
         // The result must carry the previous mode's configuration, matching what the engine runs,
         // and not the one fetched for the refused mode.
         EXPECT_EQ(result.connectInfo->connectionInfo->connection.front().allowedIps, "10.77.0.0/24");
     }},
    {"ReconnectRequiredReconnectsWithTheNewMode",
     [](AccessModeSessionTest& t) { t.plugin.scriptReply("update", PluginReply::value(t.nativeRefusal("VPN_ROUTE_MISMATCH"))); },
     NetworkSessionPhase::connected, std::nullopt, true, "connected",
     [](AccessModeSessionTest& t, const NetworkSessionResult&) {
         EXPECT_TRUE(t.waitForWritten(
             "Access mode hot update reconnectRequired; diff=nativeUpdate; using full reconnect"));
         // One start from connect() and one from the full reconnect that replaces the failed hot
         // update.
         EXPECT_EQ(t.callsOf("start"), 2);
         EXPECT_EQ(t.facade.state().vpnStage, VpnStage::connected);
     }},
    {"AFailedReconnectStartsThePreviousModeAgain",
     [](AccessModeSessionTest& t) {
         // Two refusals in a row: the first turns the hot update into a reconnect, the second
         // makes that reconnect fail. What remains is to bring back the previous mode.
         t.plugin.scriptReply("update", PluginReply::value(t.nativeRefusal("VPN_ROUTE_MISMATCH")));
         t.plugin.scriptReply("start", PluginReply::platformError("vpn_config_invalid", "refused"));
     },
     NetworkSessionPhase::failed, NetworkFailureReason::awgConnectFailed, false, "connected",
     [](AccessModeSessionTest& t, const NetworkSessionResult&) {
         EXPECT_TRUE(t.waitForWritten("Target access mode failed; restoring fullAccess"));
         EXPECT_TRUE(t.waitForWritten("Previous access mode recovery succeeded mode=fullAccess"));
         // The starts are the first connect, the refused one for the new mode and the recovery in
         // full access.
         EXPECT_EQ(t.callsOf("start"), 3);
         // The result and the session differ on purpose: the request failed, yet the session is
         // connected again in the earlier mode.
         EXPECT_EQ(t.coordinator.state().phase(), NetworkSessionPhase::connected);
         EXPECT_EQ(t.connectModes(), (std::vector<std::string>{"001", "002", "001"}));
     }},
    {"RemovedInTheCloud",
     [](AccessModeSessionTest& t) {
         t.services.standin.scriptConnect("002", ScriptedReply{.code = 50003134, .msg = "Not a member"});
     },
     NetworkSessionPhase::removed, NetworkFailureReason::removedOrStopped, true, "cloud_connect_failed",
     [](AccessModeSessionTest& t, const NetworkSessionResult&) {
         // Without a third request there is no attempt to fetch the previous mode, which would be
         // pointless for a network the user no longer belongs to.
         EXPECT_EQ(t.connectModes(), (std::vector<std::string>{"001", "002"})) << "no restore";
         EXPECT_EQ(t.callsOf("start"), 1);
     }},
    {"CloudTimeOutKeepsTheRunningSession",
     [](AccessModeSessionTest& t) { t.services.standin.scriptConnect("002", ScriptedReply{.stall = true}); },
     NetworkSessionPhase::connected, NetworkFailureReason::cloudConnectFailed, false,
     "access_mode_cloud_config_failed_preserved",
     [](AccessModeSessionTest& t, const NetworkSessionResult& result) {
         // The cloud did not answer, so nothing was changed in the engine and the old route is
         // still there.
         EXPECT_TRUE(t.carries("10.77.0.0/24"));
         EXPECT_EQ(t.coordinator.state().phase(), NetworkSessionPhase::connected);
         ASSERT_TRUE(result.connectInfo);
         EXPECT_EQ(result.connectInfo->connectionInfo->connection.front().allowedIps, "10.77.0.0/24");
         // The screens' controller reports such a result as not applied.
         EXPECT_FALSE(result.phase == NetworkSessionPhase::connected && result.requestedConfigurationApplied);
     }},
    {"RecoveryFailedDuringTheAttempt",
     [](AccessModeSessionTest& t) {
         t.plugin.scriptReply("update", PluginReply::value(t.nativeRefusal("VPN_ROUTE_MISMATCH")));
         // The runtime gives up its recovery while the update runs.
         t.onLog = [&t](const std::string& line) {
             // The log line serves as a hook into the middle of the update: the event is delivered
             // from inside the logging call. Changing the start of that line would leave the event
             // unsent and the row testing something else.
             if (line.rfind("Access mode capabilities ", 0) == 0) {
                 t.coordinator._handleRuntimeEvent(AwgRecoveryFailed{.recoveryId = "r-1", .tunnelStopped = false});
             }
         };
     },
     NetworkSessionPhase::failed, NetworkFailureReason::awgConnectFailed, false, "internal_recovery_failed",
     [](AccessModeSessionTest& t, const NetworkSessionResult&) {
         // The refused update would otherwise lead to a reconnect, as in the earlier rows. A
         // recovery failure during the attempt rules that out.
         EXPECT_EQ(t.callsOf("start"), 1) << "nothing else is tried";
     }},
    {"Offline",
     [](AccessModeSessionTest& t) {
         // Connectivity is lost after the connect, and the provider is initialized again so that
         // it takes up the new result.
         t.services.connectivity.results = {ConnectivityResult::none};
         await(t.services.app.networkProvider.initialize());
     },
     NetworkSessionPhase::failed, NetworkFailureReason::offline, true, "failed",
     [](AccessModeSessionTest& t, const NetworkSessionResult&) {
         // The single entry is from connect(); being offline is found out before the cloud is
         // asked for the new mode.
         EXPECT_EQ(t.connectModes(), std::vector<std::string>{"001"});
     }},
    {"UnusableConfiguration",
     [](AccessModeSessionTest& t) {
         base::Json info = InMemoryControlPlane::connectInfo(networkRecord(), "002");
         // A complete answer with one member removed, so the missing network configuration is what
         // makes it unusable.
         info.erase("netConfig");
         t.services.standin.scriptConnect("002", ScriptedReply{.info = info});
     },
     NetworkSessionPhase::failed, NetworkFailureReason::cloudConnectFailed, true, "failed", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Table, AccessModeUpdateOutcome, testing::ValuesIn(kOutcomes),
                         [](const testing::TestParamInfo<OutcomeRow>& info) { return std::string(info.param.name); });

TEST_F(AccessModeSessionTest, WithoutANetworkThereIsNothingToReload) {
    EXPECT_FALSE(coordinator.supportsCurrentAccessModeRouteReload());
    const NetworkSessionResult result = reload(AccessMode::internetOnly);
    EXPECT_EQ(result.failureReason, NetworkFailureReason::missingNetworkId);
    EXPECT_EQ(result.phase, NetworkSessionPhase::failed);
    // The missing network is noticed locally, without a request.
    EXPECT_TRUE(services.standin.requestsTo(kConnectPath).empty());
}

// ---- The queue ----

TEST_F(AccessModeSessionTest, TwoMoreRequestsForOneModeShareTheWaitingRequest) {
    connect();
    holdConnect("002", std::chrono::seconds(1));
    const auto running = coordinator.reloadAccessModeForCurrentNetwork(AccessMode::internetOnly);
    // The first reload must be in flight before the next two are made, so that they queue behind
    // it.
    ASSERT_TRUE(waitForConnects(2));
    const auto first = coordinator.reloadAccessModeForCurrentNetwork(AccessMode::fullAccess);
    const auto second = coordinator.reloadAccessModeForCurrentNetwork(AccessMode::fullAccess);
    const NetworkSessionResult one = settle(first);
    const NetworkSessionResult other = settle(second);
    EXPECT_TRUE(running.isCompleted());
    EXPECT_TRUE(running.result().requestedConfigurationApplied);
    EXPECT_EQ(one.phase, NetworkSessionPhase::connected);
    EXPECT_TRUE(one.requestedConfigurationApplied);
    // Equal attempt ids show that both callers were answered by one attempt. The modes agree: 001
    // from connect(), 002 from the running update and one more 001, where separate requests would
    // have added a fourth entry.
    EXPECT_EQ(other.attemptId, one.attemptId);
    EXPECT_GT(*one.attemptId, *running.result().attemptId);
    EXPECT_EQ(connectModes(), (std::vector<std::string>{"001", "002", "001"}));
    EXPECT_TRUE(carries("10.77.0.0/24"));
}

TEST_F(AccessModeSessionTest, ANewerModeSupersedesTheWaitingOneAndRunsNext) {
    connect();
    holdConnect("002", std::chrono::seconds(1));
    const auto running = coordinator.reloadAccessModeForCurrentNetwork(AccessMode::internetOnly);
    ASSERT_TRUE(waitForConnects(2));
    const auto modeA = coordinator.reloadAccessModeForCurrentNetwork(AccessMode::fullAccess);
    // This asks for the mode already being applied, yet it is not merged with the running update:
    // it displaces the waiting request and runs as an attempt of its own.
    const auto modeB = coordinator.reloadAccessModeForCurrentNetwork(AccessMode::internetOnly);
    // Answered at once, before the running update ends.
    ASSERT_TRUE(runUntil([&] { return modeA.isCompleted(); }));
    EXPECT_FALSE(running.isCompleted());
    EXPECT_EQ(modeA.result().message, kSuperseded);
    EXPECT_FALSE(modeA.result().requestedConfigurationApplied);
    // Superseded and stale are different answers. A waiting request that never ran is not stale,
    // while a running one overtaken by a disconnect is.
    EXPECT_FALSE(modeA.result().stale);
    // Removes the delay, so the next request for this mode is answered by the control plane's own
    // configuration.
    services.standin.unscriptConnect("002");
    const NetworkSessionResult b = settle(modeB);
    EXPECT_TRUE(running.result().requestedConfigurationApplied);
    EXPECT_GT(*b.attemptId, *running.result().attemptId);
    // The second 002 belongs to the newest request. No further 001 appears, so the displaced one
    // never reached the cloud.
    EXPECT_EQ(connectModes(), (std::vector<std::string>{"001", "002", "002"}));
}

TEST_F(AccessModeSessionTest, ADisconnectAnswersTheWaitingCallersAndTheRunningUpdateEndsStale) {
    connect();
    holdConnect("002", std::chrono::seconds(1));
    const auto running = coordinator.reloadAccessModeForCurrentNetwork(AccessMode::internetOnly);
    ASSERT_TRUE(waitForConnects(2));
    const auto waiting = coordinator.reloadAccessModeForCurrentNetwork(AccessMode::fullAccess);
    const auto disconnecting = coordinator.disconnectCurrent();
    ASSERT_TRUE(runUntil([&] { return waiting.isCompleted(); }));
    // The waiting caller is answered at once, but the running update is still held by its delayed
    // reply and can finish only later.
    EXPECT_FALSE(running.isCompleted());
    EXPECT_EQ(waiting.result().message, kSuperseded);
    EXPECT_FALSE(waiting.result().requestedConfigurationApplied);
    settle(disconnecting);
    const NetworkSessionResult stale = settle(running);
    EXPECT_TRUE(stale.stale);
    EXPECT_FALSE(stale.requestedConfigurationApplied);
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::idle);
    // Neither the waiting request nor a restore of the earlier mode contacts the cloud after the
    // disconnect.
    EXPECT_EQ(connectModes(), (std::vector<std::string>{"001", "002"}));
}

// ---- Through the screens' controller ----

TEST_F(AccessModeSessionTest, TheControllerReportsOnlyAnAppliedModeAsDone) {
    NetworkController controller(services.app.networkProvider, coordinator);
    connect();
    EXPECT_TRUE(controller.supportsCurrentAccessModeRouteReload());
    services.standin.scriptConnect("002", ScriptedReply{.stall = true});
    // The session stays connected after the timeout, so the controller cannot answer from the
    // phase alone; it must report that the new mode was not applied.
    EXPECT_FALSE(settle(controller.reloadAccessModeForCurrentNetwork(AccessMode::internetOnly)));
    EXPECT_EQ(controller.sessionState().phase(), NetworkSessionPhase::connected);
    // With the stall gone, the same call on the same session succeeds, which shows that the failed
    // attempt left nothing blocking the next.
    services.standin.unscriptConnect("002");
    EXPECT_TRUE(settle(controller.reloadAccessModeForCurrentNetwork(AccessMode::internetOnly)));
}

}  // namespace
}  // namespace test
