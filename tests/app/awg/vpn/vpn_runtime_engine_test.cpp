#include "app/awg/p2p/grpc/linux/linux_stream_owner_lookup.h"
#include "app/awg/p2p/grpc/local_grpc_server.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "tests/app/awg/vpn/vpn_runtime_harness.h"
#include "tests/support/manual_interrupt.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

namespace test {
namespace {

// Constructed before the harness, so the engine outlives the plug-in stand-in.
struct EngineHolder {
    standin::EngineStandin engine;
};

// A start whose port comes from the real local gRPC server: the engine behind
// the plug-in stand-in connects to it over loopback.
class VpnRuntimeEngineTest : public EngineHolder, public VpnRuntimeHarness {
protected:
    VpnRuntimeEngineTest() : VpnRuntimeHarness(&engine) {}
    ~VpnRuntimeEngineTest() override { engine.engineStop(); }

    // The stand-in runs in this process, so the real lookup finds this user.
    const LinuxStreamOwnerLookup owners;
    ManualInterrupt interrupt;
    LocalGrpcServer server{clock, [](const std::string&) {}, owners, interrupt};
    std::vector<ChatMessage> received;
    base::StreamSubscription listening =
        server.messages().listen([this](const ChatMessage& message) { received.push_back(message); });
};

TEST_F(VpnRuntimeEngineTest, TheEngineConnectsToThePreparedPortAndRunsTheReceiptsPeers) {
    int preparedPort = 0;
    auto started = start(cloudConfig("10.8.0.0/24"), [this, &preparedPort]() -> base::Future<int> {
        preparedPort = co_await server.startGrpcServer([](const ChatMessage&) {});
        co_return preparedPort;
    });
    ASSERT_TRUE(runUntilComplete(started));
    const std::optional<VpnAppliedConfiguration> receipt = started.result();
    ASSERT_TRUE(receipt);
    EXPECT_EQ(*plugin.argumentsOf("start").at(0).find("grpcPort"), engine::EncodableValue(int32_t{preparedPort}));

    ASSERT_TRUE(runUntil([&] {
        return std::any_of(received.begin(), received.end(), [](const ChatMessage& m) { return m.type == "capabilities"; });
    }));
    auto readback = runtime.getRuntimeConfiguration();
    ASSERT_TRUE(runUntilComplete(readback));
    const std::string text = readback.result().value_or("");
    const std::optional<std::string> keyHex = normalizeWireGuardPublicKey(kCloudKey);
    ASSERT_TRUE(keyHex);
    EXPECT_NE(text.find("public_key=" + *keyHex + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("allowed_ip=10.8.0.0/24\n"), std::string::npos) << text;

    auto stopped = runtime.stopVpn("vpn-stop-2");
    ASSERT_TRUE(runUntilComplete(stopped));
    EXPECT_NO_THROW(stopped.result());
    EXPECT_TRUE(runUntil([&] { return !engine.isStreamOpen(); }));
}

}  // namespace
}  // namespace test
