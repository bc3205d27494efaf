// One tunnel session through a network loss and return, end to end: the real
// tunnel runtime and its facade over the tunnel plug-in and engine stand-ins
// (real loopback gRPC), with the direct route made by the controller's own
// configuration commands. It runs inside a private network namespace, where
// the tunnel target lives on a link of its own: the loss really cuts that link
// and the return really restores it, while the connectivity facility's lists
// are scripted. The outer test starts this test program again inside the
// namespace; it skips itself where no namespace can be made.
#include "app/awg/awg_runtime_facade.h"
#include "tests/app/awg/engine_session_harness.h"
#include "tests/support/private_network_namespace.h"
#include "tests/support/scripted_tcp_peer.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

namespace test {
namespace {

constexpr char kInsideVariable[] = "LUMVALE_INSIDE_NETWORK_NAMESPACE";
constexpr char kTargetAddress[] = "10.77.0.1";
constexpr char kTargetPrefix[] = "10.77.0.1/24";

bool ip(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("ip"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Set up before anything opens a socket: inside the namespace, the loopback
// link (the engine's stream) and a veth pair whose one end holds the target.
struct NamespaceLinks {
    NamespaceLinks()
        : inside(qEnvironmentVariableIsSet(kInsideVariable)),
          ready(inside && ip({"link", "set", "lo", "up"}) &&
                ip({"link", "add", "v0", "type", "veth", "peer", "name", "v1"}) && ip({"link", "set", "v1", "up"}) &&
                restoreTargetLink()) {}

    static bool restoreTargetLink() {
        return ip({"addr", "add", kTargetPrefix, "dev", "v0"}) && ip({"link", "set", "v0", "up"});
    }
    // Down and without its address: the target is unreachable, not just quiet.
    static bool cutTargetLink() { return ip({"link", "set", "v0", "down"}) && ip({"addr", "del", kTargetPrefix, "dev", "v0"}); }

    const bool inside;
    const bool ready;
};

class NetworkChangeInsideANamespace : public NamespaceLinks, public EngineSessionHarness {
public:
    // For the steps, which are not members.
    using VpnPluginHarness::clock;
    using VpnPluginHarness::logged;
    using VpnPluginHarness::loggedPrefix;

    NetworkChangeInsideANamespace() {
        sessionConnection.target = kTargetAddress;
        beforeConnect = [this] { peer.beforeAttempt(); };
    }

    void SetUp() override {
        if (!inside) GTEST_SKIP() << "runs inside its private network namespace only";
        if (!ready) GTEST_SKIP() << "the namespace's links could not be set up";
    }

    void report(const std::vector<ConnectivityResult>& kinds) {
        const std::int64_t before = util.vpnRuntime().networkChangeCounter();
        connectivity.changes.add(kinds);
        ASSERT_TRUE(drain([&] { return util.vpnRuntime().networkChangeCounter() > before; }));
    }
    bool waitForLine(const std::string& prefix) { return drain([&] { return loggedPrefix(prefix); }); }

    template <class Event>
    std::vector<Event> eventsOf() const {
        std::vector<Event> found;
        for (const AwgEvent& event : events) {
            if (const Event* e = std::get_if<Event>(&event)) found.push_back(*e);
        }
        return found;
    }
    const AwgRuntimePeerSnapshot* enginePeer(const std::string& base64Key) {
        peers = enginePeers();
        for (const auto& peer : peers) {
            if (peer.publicKey == HexConverter::toHex(base64Key)) return &peer;
        }
        return nullptr;
    }
    // The direct peer holds the routes and the cloud peer none.
    void expectEngineOnTheDirectRoute() {
        ASSERT_EQ(enginePeers().size(), 2u);
        ASSERT_NE(enginePeer(kP2PKey), nullptr);
        EXPECT_EQ(enginePeer(kP2PKey)->allowedIps, std::vector<std::string>{"10.8.0.0/24"});
        EXPECT_TRUE(enginePeer(kCloudKey)->allowedIps.empty());
    }

    ScriptedTcpPeer peer{7890, kTargetAddress};
    AwgRuntimeFacade facade{util};
    std::vector<AwgEvent> events;
    base::StreamSubscription listening = facade.events().listen([this](const AwgEvent& e) { events.push_back(e); });
    std::vector<AwgRuntimePeerSnapshot> peers;
};

// One step of the session; a later step may rely on what the earlier ones left.
struct SessionStep {
    const char* name;
    std::function<void(NetworkChangeInsideANamespace&)> run;
};

std::vector<SessionStep> sessionSteps() {
    return {
        {"start",
         [](NetworkChangeInsideANamespace& t) {
             t.serveInRealTime();
             t.settle(t.facade.startVpn(cloudConfig("10.8.0.0/24"), t.sessionConnection));
             t.waitForEngineStream();
             EXPECT_TRUE(t.facade.state().userIntentUp);
             EXPECT_EQ(t.enginePeers().size(), 1u);
         }},
        {"directRouteFromP2PCommands",
         [](NetworkChangeInsideANamespace& t) {
             for (const auto& [operation, id] : {std::pair{P2PConfigOperation::installCandidate, "conn-1:1:1"},
                                                 std::pair{P2PConfigOperation::promoteRoutes, "conn-1:1:2"}}) {
                 const P2PConfigCommandResult result =
                     t.settle(t.p2p.callbacks.handleConfigCommand(t.p2pCommand(operation, id)));
                 ASSERT_TRUE(result.success) << result.errorCode;
             }
             t.p2p.state = P2PControllerState::p2pActive;
             t.expectEngineOnTheDirectRoute();
             ASSERT_TRUE(t.drain([&] { return !t.eventsOf<AwgConfiguredPathChanged>().empty(); }));
             EXPECT_TRUE(t.eventsOf<AwgConfiguredPathChanged>().back().p2p);
         }},
        {"networkLoss",
         [](NetworkChangeInsideANamespace& t) {
             ASSERT_TRUE(NamespaceLinks::cutTargetLink());
             t.report({ConnectivityResult::none});
             ASSERT_TRUE(t.waitForLine("Native network recovery event=p2pPaused reason=networkUnavailable "));
             EXPECT_TRUE(t.loggedPrefix("P2P fast resume event=captured "));
             EXPECT_TRUE(t.logged("Cloud data plane ready=false reason=nativeNetworkUnavailable"));
             EXPECT_EQ(t.eventsOf<AwgPhysicalNetworkChanged>().size(), 1u);
             EXPECT_EQ(t.physicalNetwork.available(), false);
             // The tunnel itself stays: the engine still holds the direct route.
             t.expectEngineOnTheDirectRoute();
             EXPECT_THROW(t.settle(connectTcpPort(kTargetAddress, 7890, base::Duration(1500), t.clock)),
                          std::exception);
         }},
        {"networkReturnAndFastResume",
         [](NetworkChangeInsideANamespace& t) {
             const std::size_t writes = t.engine.configurationRequestCount();
             const std::size_t paths = t.eventsOf<AwgConfiguredPathChanged>().size();
             ASSERT_TRUE(NamespaceLinks::restoreTargetLink());
             t.report({ConnectivityResult::wifi});
             ASSERT_TRUE(t.waitForLine("P2P fast resume event=completed outcome=success "));
             EXPECT_TRUE(t.logged("Cloud data plane ready=true reason=p2pFastResumeVerified"));
             EXPECT_TRUE(t.facade.cloudDataPlaneReady());
             EXPECT_EQ(t.eventsOf<AwgPhysicalNetworkChanged>().size(), 2u);
             ASSERT_TRUE(t.drain([&] { return t.eventsOf<AwgConfiguredPathChanged>().size() > paths; }));
             EXPECT_TRUE(t.eventsOf<AwgConfiguredPathChanged>().back().p2p);
             EXPECT_EQ(t.engine.configurationRequestCount(), writes);
             t.expectEngineOnTheDirectRoute();
         }},
        {"accessModeUpdate",
         [](NetworkChangeInsideANamespace& t) {
             // The new mode's routes move onto the resumed direct path in place.
             const char* wide = "10.8.0.0/24,192.168.50.0/24";
             const NetConfig requested = cloudConfig(wide);
             Connection target = t.sessionConnection;
             target.allowedIps = wide;
             const std::size_t starts = static_cast<std::size_t>(t.callsOf("start"));
             const AwgAccessModeUpdateResult result = t.settle(t.facade.updateAccessMode(
                 requested, target, AccessModeConfigDiffer::compare(t.util.currentConfig(), requested),
                 AccessMode::internetOnly));
             EXPECT_EQ(awgAccessModeUpdateStatusName(result.status), "updated");
             EXPECT_EQ(t.routesOf(kP2PKey), (std::vector<std::string>{"10.8.0.0/24", "192.168.50.0/24"}));
             EXPECT_TRUE(t.routesOf(kCloudKey).empty());
             EXPECT_EQ(static_cast<std::size_t>(t.callsOf("start")), starts) << "no new tunnel";
             EXPECT_TRUE(t.loggedPrefix(
                 "Access mode P2P preservation outcome=updated safeWithoutCloudFallback=true p2pActive=true"));
         }},
        {"disconnect",
         [](NetworkChangeInsideANamespace& t) {
             const int stops = t.callsOf("stop");
             t.settle(t.facade.disconnect(false));
             EXPECT_FALSE(t.facade.state().userIntentUp);
             EXPECT_FALSE(t.util.fastResumeCandidate());
             EXPECT_EQ(t.callsOf("stop"), stops + 1);
             EXPECT_TRUE(t.loggedPrefix("P2P diagnostics event=vpnSessionSummary reason=userDisconnect "));
         }},
    };
}

TEST_F(NetworkChangeInsideANamespace, RunsTheSessionThroughEachStep) {
    for (const SessionStep& step : sessionSteps()) {
        SCOPED_TRACE(step.name);
        step.run(*this);
        if (HasFailure()) return;
    }
}

TEST(NetworkChangeEndToEnd, PassesInsideAPrivateNetworkNamespace) {
    QProcessEnvironment inside;
    inside.insert(QString::fromLatin1(kInsideVariable), QStringLiteral("1"));
    const NamespaceRun run = runInPrivateNetworkNamespace(
        QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=NetworkChangeInsideANamespace.RunsTheSessionThroughEachStep")}, inside);
    if (run.skipped) GTEST_SKIP() << *run.skipped;
    if (run.output.contains(QStringLiteral("[  SKIPPED ]"))) GTEST_SKIP() << run.output.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString() << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("[       OK ] NetworkChangeInsideANamespace.")))
        << run.output.toStdString();
}

}  // namespace
}  // namespace test
