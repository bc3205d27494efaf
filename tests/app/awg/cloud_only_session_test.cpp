// A whole cloud-only session through the facade: the P2P controller runs the
// real local gRPC server but has no connection to negotiate with, the engine
// behind the plug-in stand-in connects to it over loopback, and the
// disconnect stops both.
#include "app/awg/awg_runtime_facade.h"
#include "app/awg/p2p/cloud_peer_liveness_coordinator.h"
#include "app/awg/p2p/grpc/linux/linux_stream_owner_lookup.h"
#include "app/awg/p2p/grpc/local_grpc_server.h"
#include "app/awg/p2p/p2p_runtime.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "tests/app/awg/vpn/vpn_runtime_harness.h"
#include "tests/support/fixed_p2p_collection.h"
#include "tests/support/manual_interrupt.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

namespace test {
namespace {

// Constructed before the harness, so the engine outlives the plug-in stand-in.
struct EngineHolder {
    standin::EngineStandin engine;
};

class CloudOnlySessionTest : public EngineHolder, public VpnPluginHarness {
protected:
    CloudOnlySessionTest() : VpnPluginHarness(&engine) {}
    ~CloudOnlySessionTest() override {
        engine.engineStop();
        clock.flush();
    }

    // The stand-in runs in this process, so the real lookup finds this user.
    const LinuxStreamOwnerLookup owners;
    ManualInterrupt interrupt;
    LocalGrpcServer server{clock, [](const std::string&) {}, owners, interrupt};
    P2PWorkerThreads threads;
    std::vector<ChatMessage> received;
    base::StreamSubscription listening =
        server.messages().listen([this](const ChatMessage& message) { received.push_back(message); });
    WireGuardUtil util{WireGuardUtil::Dependencies{
        .vpn = dependencies(),
        .log = [this](const std::string&, const std::string& line) { logs.push_back(line); },
        .storedAccessMode = [] { return AccessMode::fullAccess; },
        .makeP2P =
            [this](P2PController::Callbacks callbacks) {
                return std::make_unique<P2PRuntime>(std::move(callbacks),
                                                    P2PRuntime::Services{.grpcServer = server,
                                                                         .threads = threads,
                                                                         .collector = std::make_shared<FixedP2PCollection>(),
                                                                         .clock = clock});
            },
        .makeCloudLiveness =
            [this](CloudLivenessController::Callbacks hooks) {
                return std::make_unique<CloudPeerLivenessCoordinator>(std::move(hooks), clock);
            },
    }};
    AwgRuntimeFacade facade{util};
};

TEST_F(CloudOnlySessionTest, TheEngineConnectsOverGrpcTheStageIsConnectedAndTheDisconnectStopsBoth) {
    auto started = facade.startVpn(cloudConfig("10.8.0.0/24"), std::nullopt);
    ASSERT_TRUE(runUntilComplete(started));
    ASSERT_NO_THROW(started.result());
    EXPECT_TRUE(loggedPrefix("VPN operation platform=windows type=start operationId=vpn-start-1 phase=p2p_started "));
    EXPECT_TRUE(logged("VPN operation platform=windows type=start operationId=vpn-start-1 phase=p2p_started "
                       "p2pStartMs=0 outcome=skipped"));
    ASSERT_TRUE(runUntil([&] {
        return std::any_of(received.begin(), received.end(), [](const ChatMessage& m) { return m.type == "capabilities"; });
    }));
    ASSERT_TRUE(runUntil([&] { return facade.state().vpnStage == VpnStage::connected; }));

    auto stopped = facade.disconnect(true);
    // The server's stop waits on the fake clock while its shutdown runs on real threads.
    ASSERT_TRUE(runUntil([&] {
        clock.advance(base::Duration(10));
        return stopped.isCompleted();
    }));
    EXPECT_FALSE(loggedPrefix("P2P cleanup failed"));
    EXPECT_NO_THROW(stopped.result());
    EXPECT_EQ(plugin.argumentsOf("stop").size(), 1u);
    EXPECT_TRUE(loggedPrefix("P2P controller state=stopped reason=userDisconnect generation="));
    EXPECT_TRUE(logged("Peer removal skipped: target address is missing"));
    EXPECT_TRUE(runUntil([&] { return !engine.isStreamOpen(); }));
    EXPECT_FALSE(facade.state().vpnStage);
}

}  // namespace
}  // namespace test
