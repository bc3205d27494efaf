// What the runtime's own cloud recovery does to the session: the tunnel runtime
// over the tunnel plug-in and engine stand-ins rebuilds (or fails to rebuild)
// the cloud configuration while the session is connected.
#include "tests/app/awg/engine_session_harness.h"
#include "tests/app/network/session/network_session_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace test {
namespace {

using standin::ScriptedAck;

class NetworkSessionRecoveryTest : public EngineSessionHarness {
protected:
    ~NetworkSessionRecoveryTest() override { plugin.forgetUnanswered(); }

    // The engine runs the cloud configuration and the session is connected on it.
    int connectSession() {
        startSession();
        addDirectPeer();
        const int attempt = coordinator._beginAttempt("test_connect", NetworkSessionPhase::fetchingConfig,
                                                      NetworkConnectSource::savedNetwork, "net-7");
        coordinator._emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::connected,
                                                   .attemptId = attempt,
                                                   .activeNetworkId = "net-7",
                                                   .source = NetworkConnectSource::savedNetwork,
                                                   .networkReady = true});
        return attempt;
    }
    std::vector<std::string> reasons() const {
        std::vector<std::string> found;
        for (const auto& diagnostic : coordinator.state().diagnostics()) found.push_back(diagnostic.reason.value_or(""));
        return found;
    }
    bool delivered(const AwgEvent& wanted) const {
        return std::find(events.begin(), events.end(), wanted) != events.end();
    }

    ControlPlane services;
    AwgRuntimeFacade facade{util};
    AccessModeScope accessModeScope;
    Coordinator coordinator{services.app.networkProvider, services.app.networkRepository, services.app.sessionStore,
                            facade, accessModeScope, clock};
    std::vector<AwgEvent> events;
    // Listens after the coordinator, so a delivered event has reached it too.
    base::StreamSubscription listening = facade.events().listen([this](const AwgEvent& e) { events.push_back(e); });
};

TEST_F(NetworkSessionRecoveryTest, TheRuntimesOwnRebuildNeitherFencesNorTouchesTheTransport) {
    const int attempt = connectSession();
    const int fence = coordinator._sessionFence;
    engine.scriptReplies({{ScriptedAck::Kind::reject, "INVALID_CONFIG", "bad"}});

    const P2PRecoveryResult result = settle(util._handleAwgRecoveryRequest(request("p2p-1-1")));
    ASSERT_TRUE(result.success) << result.errorCode;
    ASSERT_TRUE(drain([&] { return delivered(AwgVpnStageChanged{VpnStage::connected}); }));
    EXPECT_EQ(callsOf("stop"), 1);
    EXPECT_EQ(coordinator._sessionFence, fence);
    EXPECT_EQ(coordinator.state().attemptId(), attempt);
    EXPECT_EQ(coordinator.state().phase(), NetworkSessionPhase::connected);
    EXPECT_TRUE(coordinator.state().transportConnected());
    const std::vector<std::string> seen = reasons();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "vpn_stage_disconnected_internal_rebuild"), seen.end());
}

struct FailedRecoveryCase {
    const char* name;
    bool tunnelStopped;
    NetworkSessionPhase phase;
    std::vector<std::string> lastReasons;
};

class FailedRecoveryTest : public NetworkSessionRecoveryTest,
                           public testing::WithParamInterface<FailedRecoveryCase> {};

TEST_P(FailedRecoveryTest, EndsTheSessionAsTheRuntimeLeftTheTunnel) {
    const FailedRecoveryCase& row = GetParam();
    const int attempt = connectSession();
    // The fallback write is refused and the rebuild's start fails: the runtime stops the unsafe tunnel.
    engine.scriptReplies({{ScriptedAck::Kind::reject, "INVALID_CONFIG", "bad"}});
    plugin.scriptReply("start", standin::ScriptedReply::platformError("vpn_config_invalid", "refused"));

    const auto recovering = util._handleAwgRecoveryRequest(request("p2p-1-1"));
    bool silenced = false;
    ASSERT_TRUE(drain([&] {
        // The stop after the failure is never confirmed when the stage queries go unanswered.
        if (!row.tunnelStopped && !silenced && facade.state().recoveryPhase == AwgRecoveryPhase::stoppingAfterFailure) {
            plugin.scriptReply("stage", standin::ScriptedReply::noReply());
            silenced = true;
        }
        return recovering.isCompleted() && delivered(AwgRecoveryFailed{"p2p-1-1", row.tunnelStopped});
    }));
    EXPECT_EQ(coordinator.state().attemptId(), attempt);
    EXPECT_EQ(coordinator.state().phase(), row.phase);
    EXPECT_FALSE(coordinator.state().networkReady());
    const std::vector<std::string> seen = reasons();
    ASSERT_GE(seen.size(), row.lastReasons.size());
    EXPECT_EQ(std::vector<std::string>(seen.end() - static_cast<std::ptrdiff_t>(row.lastReasons.size()), seen.end()),
              row.lastReasons);
    if (!row.tunnelStopped) {
        EXPECT_EQ(coordinator.state().failureReason(), NetworkFailureReason::awgConnectFailed);
        EXPECT_FALSE(coordinator.state().p2pConnected());
    }
    // The runtime's failed recovery keeps the session from verifying the tunnel again.
    coordinator._scheduleExternalVpnVerification();
    EXPECT_FALSE(coordinator._externalVerificationTimer.isActive());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FailedRecoveryTest,
    testing::Values(FailedRecoveryCase{"tunnelStopped", true, NetworkSessionPhase::idle,
                                       {"internal_rebuild_failed_tunnel_stopped"}}),
    [](const testing::TestParamInfo<FailedRecoveryCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace test
