// A returning session: taking over a tunnel an earlier run of the client left
// up, reading the tunnel's status again and a new direct-path negotiation.
// The tunnel engine and plug-in stand-ins run in-process with the engine
// connected to the local gRPC server on the bootstrap port; the control plane
// is its stand-in over TLS; time is the fake clock's.
#include "tests/app/awg/engine_session_harness.h"
#include "tests/app/network/session/network_session_fixture.h"

#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace test {
namespace {

NetworkRecord record(const std::string& id) { return NetworkRecord{.networkId = id, .networkName = "Name of " + id}; }

// Parsed from the JSON the control plane would send, so a cached entry and a cloud answer describe
// the same connection.
NetworkConnectInfoM connectInfoOf(const std::string& id) {
    return NetworkConnectInfoM::fromJson(InMemoryControlPlane::connectInfo(record(id)));
}

class SessionAdoptionTest : public EngineSessionHarness {
protected:
    SessionAdoptionTest() {
        services.holdGuestToken();
        services.standin.plane().addNetwork(record("net-7"));
        // Every probe leaves its fake time behind, from which the retry test works out the pauses.
        // Reachability is read at the moment of the probe, so a test can change it after setup.
        targetAnswer = [this](const std::string&, int) {
            probedAt.push_back(clock.monotonicNow());
            return base::Future<bool>::value(targetReachable);
        };
        // Takes the number of connect requests at the first notification that shows the adoption,
        // and keeps it. A cloud refresh that follows cannot change the value, so it tells whether
        // the cloud was asked before or after.
        coordinator.addListener([this] {
            if (!connectsAtAdoption && lastDiagnostic().reason == "external_apple_vpn_adopted") {
                connectsAtAdoption = services.requestCount(kConnectPath);
            }
        });
    }
    // The coordinator is wound down while the members it uses still exist.
    ~SessionAdoptionTest() override {
        windDown(coordinator, clock);
        // The core outlives the facade here: what it reports while the engine stops goes nowhere.
        util.bindFacade({});
    }

    // What an earlier run of the client left: net-7 active (its connection
    // information stored with the joined list when `cached`), and its tunnel
    // up with the engine on the bootstrap port.
    void tunnelFromEarlierRun(bool cached) {
        const NetworkConnectInfoM info = connectInfoOf("net-7");
        await(services.app.sessionStore.saveActiveNetworkId("net-7"));
        if (cached) await(services.app.sessionStore.saveLocalNetworks({info}));
        const int port = serveInRealTime();
        // The engine is started directly and not through the plug-in, so callsOf("start") stays 0
        // unless the coordinator starts a tunnel itself. It gets the configuration the coordinator
        // derives for the access mode, so the running tunnel matches what adoption will expect.
        engine.engineStart(coordinator._effectiveConnectInfoForAccessMode(info).netConfig->awgGoConfig(), port);
        waitForEngineStream();
        // The port is set before the stage is pushed, so anything reacting to "connected" can
        // already find the engine.
        plugin.setBootstrapGrpcPort(port);
        plugin.pushStage("connected");
    }

    // Returns an empty diagnostic when there are none, because the listener may be called before
    // the first one is recorded.
    NetworkSessionDiagnostic lastDiagnostic() const {
        const auto& diagnostics = coordinator.state().diagnostics();
        return diagnostics.empty() ? NetworkSessionDiagnostic{} : diagnostics.back();
    }
    std::optional<NetworkSessionDiagnostic> diagnostic(const std::string& reason) const {
        // Returns the first entry with this reason in list order, even if later ones repeat it.
        for (const auto& entry : coordinator.state().diagnostics()) {
            if (entry.reason == reason) return entry;
        }
        return std::nullopt;
    }
    // The tunnel found running was neither restarted nor stopped.
    void expectTunnelUntouched() {
        EXPECT_EQ(callsOf("start"), 0);
        EXPECT_EQ(callsOf("stop"), 0);
        EXPECT_EQ(facade.state().vpnStage, VpnStage::connected);
        EXPECT_TRUE(engine.isStreamOpen());
    }
    bool waitForLogged(const std::string& text) {
        return runUntil([&] { return services.loggedWith(text) > 0; });
    }

    ControlPlane services;
    AwgRuntimeFacade facade{util};
    AccessModeScope accessModeScope;
    Coordinator coordinator{services.app.networkProvider, services.app.networkRepository, services.app.sessionStore,
                            facade, accessModeScope, clock};
    bool targetReachable = true;
    std::vector<base::Clock::MonotonicTime> probedAt;
    // Stays empty until an adoption is seen, so comparing it with a number also fails when none
    // took place.
    std::optional<int> connectsAtAdoption;
};

TEST_F(SessionAdoptionTest, ACachedConfigurationIsAdoptedFirstAndRefreshedFromTheCloudAfterwards) {
    tunnelFromEarlierRun(/*cached=*/true);
    EXPECT_TRUE(settle(coordinator._adoptExternalVpn()));
    // Zero connects at the adoption and one after the refresh, checked below, together prove the
    // order: cache first, cloud second.
    EXPECT_EQ(connectsAtAdoption, 0) << "the cloud saw no connect before the adoption";
    const auto adopted = diagnostic("external_apple_vpn_adopted");
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->details.value("configurationSource", ""), "cache");

    // The refresh outlives the adoption's answer, so the test waits for its closing diagnostic
    // before counting requests.
    ASSERT_TRUE(drain([&] { return diagnostic("ios_cached_cloud_refresh_saved").has_value(); }));
    EXPECT_EQ(services.requestCount(kConnectPath), 1);
    EXPECT_EQ(diagnostic("ios_cached_cloud_refresh_saved")->details.value("liveTunnelPreserved", false), true);
    const NetworkSessionState& state = coordinator.state();
    EXPECT_EQ(state.phase(), NetworkSessionPhase::connected);
    EXPECT_TRUE(state.networkReady());
    EXPECT_FALSE(state.checkingConnectivity());
    EXPECT_EQ(services.storage->network().networkId(), "net-7");
    expectTunnelUntouched();
}

TEST_F(SessionAdoptionTest, AfterRunningOutOfDataTheCloudIsAskedFirst) {
    tunnelFromEarlierRun(/*cached=*/true);
    // The failure event carries an attempt id, so an attempt has to be begun first for the
    // out-of-data reason to belong to.
    const int attempt = coordinator._beginAttempt("test_connect", NetworkSessionPhase::fetchingConfig,
                                                  NetworkConnectSource::savedNetwork, "net-7");
    coordinator._emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::failed,
                                               .attemptId = attempt,
                                               .failureReason = NetworkFailureReason::outOfData});
    EXPECT_TRUE(settle(coordinator._adoptExternalVpn()));
    // The cache is filled just as in the previous test, yet one connect precedes the adoption: the
    // recorded failure alone changes the order.
    EXPECT_EQ(connectsAtAdoption, 1);
    EXPECT_EQ(diagnostic("external_apple_vpn_adopted")->details.value("configurationSource", ""), "cloud");
    expectTunnelUntouched();
}

TEST_F(SessionAdoptionTest, AnUnconfirmedDataPlaneKeepsTheTunnelAndIsVerifiedAgainLater) {
    tunnelFromEarlierRun(/*cached=*/true);
    // Set before the adoption starts, so its own probes fail as well as the later retries.
    targetReachable = false;
    const auto adoption = coordinator._adoptExternalVpn();
    std::optional<base::Clock::MonotonicTime> answeredAt;
    // The time is taken in the completion callback, because the clock may have moved on by the
    // time settle() returns. The first pause is measured from here.
    adoption.onComplete([&](const base::Future<bool>&) { answeredAt = clock.monotonicNow(); });
    // The answer is false although the phase is connected: the transport is kept and merely the
    // data plane is unconfirmed.
    EXPECT_FALSE(settle(adoption));
    const NetworkSessionState& state = coordinator.state();
    EXPECT_EQ(state.phase(), NetworkSessionPhase::connected);
    EXPECT_FALSE(state.networkReady());
    EXPECT_FALSE(state.checkingConnectivity());
    EXPECT_TRUE(diagnostic("external_apple_vpn_data_plane_unavailable"));
    expectTunnelUntouched();

    // A relay whose data plane is unconfirmed is no ground for a direct path.
    EXPECT_FALSE(settle(coordinator.retryP2pForCurrentRelay()));
    EXPECT_TRUE(waitForLogged("NetworkSessionCoordinator: skip P2P retry while cloud data plane is unavailable"));

    // The probes after the answer are the retries'.
    const auto before = static_cast<std::size_t>(
        std::count_if(probedAt.begin(), probedAt.end(), [&](const auto& at) { return at <= *answeredAt; }));
    // Nothing but the fake clock is waited for now: larger steps keep the run short.
    ASSERT_TRUE(runUntil([&] {
        clock.advance(500ms);
        // Seven retries are needed to see the pause reach its limit and stay there; together they
        // span 91 seconds of fake time.
        return probedAt.size() >= before + 7;
    }));
    std::vector<std::int64_t> pauses;
    auto previous = *answeredAt;
    for (std::size_t i = before; i < before + 7; ++i) {
        pauses.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(probedAt[i] - previous).count());
        previous = probedAt[i];
    }
    // The pause doubles from 1 s to 16 s. The next doubling would give 32 s, so it is held at 30
    // s, and the repeated last value shows that it stays there.
    EXPECT_EQ(pauses, (std::vector<std::int64_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    expectTunnelUntouched();
}

TEST_F(SessionAdoptionTest, ACloudRefusalWithoutACacheAnswersFalseAndKeepsTheTunnel) {
    tunnelFromEarlierRun(/*cached=*/false);
    services.standin.script(kConnectPath, ScriptedReply{.code = 50003107, .msg = "stopped"});
    EXPECT_FALSE(settle(coordinator._adoptExternalVpn()));
    // One request: a refusal is final for this adoption and is not tried again.
    EXPECT_EQ(services.requestCount(kConnectPath), 1);
    EXPECT_EQ(callsOf("getBootstrapGrpcPort"), 0) << "nothing was adopted";
    EXPECT_FALSE(coordinator.state().checkingConnectivity());
    EXPECT_FALSE(coordinator.state().networkReady());
    expectTunnelUntouched();
}

TEST_F(SessionAdoptionTest, ASecondRequestDuringAnAdoptionSharesIt) {
    // From the cloud: no refresh follows that could outlive the test.
    tunnelFromEarlierRun(/*cached=*/false);
    // Both calls are made before the loop runs, so the second finds the first still under way.
    const auto first = coordinator._adoptExternalVpn();
    const auto second = coordinator._adoptExternalVpn();
    EXPECT_TRUE(settle(first));
    EXPECT_TRUE(settle(second));
    // The port is read once per adoption, so a count of 1 shows that both callers were served by
    // the same one.
    EXPECT_EQ(callsOf("getBootstrapGrpcPort"), 1);
}

TEST_F(SessionAdoptionTest, ConnectingTheActiveNetworkWhoseTunnelIsUpAdoptsIt) {
    tunnelFromEarlierRun(/*cached=*/false);
    EXPECT_EQ(settle(coordinator.refreshVpnStatus()), VpnStage::connected);
    // Reading the status alone sees the tunnel but does not take it over. The phase must still be
    // idle here, or the connect below would not be what adopts it.
    ASSERT_EQ(coordinator.state().phase(), NetworkSessionPhase::idle);

    const NetworkSessionResult result = settle(coordinator.connectSavedNetwork("net-7"));
    EXPECT_EQ(result.phase, NetworkSessionPhase::connected);
    EXPECT_EQ(result.networkId, "net-7");
    EXPECT_TRUE(diagnostic("external_apple_vpn_adopted"));
    expectTunnelUntouched();
}

// ---- Status refresh and P2P retry, over the tunnel plug-in stand-in alone ----

class StatusAndRetryTest : public NetworkSessionCoordinatorTest {};

// The two ways a lost tunnel becomes known: the runtime reports it unasked, or a status refresh
// finds it.
enum class DownReport { runtimeReport, statusRefresh };

class DisconnectedStageTest : public StatusAndRetryTest, public testing::WithParamInterface<DownReport> {};

TEST_P(DisconnectedStageTest, FencesTheConnectedSession) {
    connectSession("net-7");
    if (GetParam() == DownReport::runtimeReport) {
        plugin.pushStage("disconnected");
        // A pushed stage has no future to wait on, so the phase is polled. The refresh in the
        // other branch has done its work once it answers.
        ASSERT_TRUE(runUntil([&] { return coordinator.state().phase() == NetworkSessionPhase::idle; }));
    } else {
        plugin.scriptReply("stage", standin::ScriptedReply::value("disconnected"));
        EXPECT_EQ(settle(coordinator.refreshVpnStatus()), VpnStage::disconnected);
    }
    // The cleanup's own stop may add its stages after these two.
    std::vector<std::string> reasons;
    for (const auto& entry : coordinator.state().diagnostics()) reasons.push_back(entry.reason.value_or(""));
    // Cut to two entries at most. The minimum matters because resizing a shorter list to 2 would
    // pad it with empty strings and blur the failure message.
    reasons.resize(std::min<std::size_t>(reasons.size(), 2));
    EXPECT_EQ(reasons, (std::vector<std::string>{"system_disconnect_fenced_session", "vpn_transport_disconnected"}));
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::idle);
    EXPECT_FALSE(coordinator.state().transportConnected());
}

INSTANTIATE_TEST_SUITE_P(Rows, DisconnectedStageTest,
                         testing::Values(DownReport::runtimeReport, DownReport::statusRefresh),
                         [](const testing::TestParamInfo<DownReport>& info) {
                             return info.param == DownReport::runtimeReport ? "runtimeReport" : "statusRefresh";
                         });

TEST_F(StatusAndRetryTest, ASecondRetryDuringTheFirstAnswersFalse) {
    connectSession("net-7");
    // Keeps the first retry inside its start call until the test completes it, which leaves a
    // window for the second.
    base::Completer<bool> starting;
    p2p.startHold = [&] { return starting.future(); };
    // Connecting the session may already have started the direct path, so the wait below looks for
    // one start more than this number.
    const int startsBefore = static_cast<int>(std::count(p2p.calls.begin(), p2p.calls.end(), "start"));

    const auto first = coordinator.retryP2pForCurrentRelay();
    ASSERT_TRUE(runUntil([&] { return std::count(p2p.calls.begin(), p2p.calls.end(), "start") > startsBefore; }));
    const auto second = coordinator.retryP2pForCurrentRelay();
    // Checked without running the loop: the second call must be refused at once, not queued behind
    // the first, which cannot finish until the hold is released.
    ASSERT_TRUE(second.isCompleted());
    EXPECT_FALSE(second.result());
    starting.complete(true);
    EXPECT_TRUE(settle(first));
    EXPECT_TRUE(waitForWritten("NetworkSessionCoordinator: retry P2P after device network online"));
}

}  // namespace
}  // namespace test
