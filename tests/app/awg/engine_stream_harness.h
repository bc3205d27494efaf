#pragma once
// The tunnel runtime core over the tunnel plug-in and engine stand-ins, for
// the tests of its cloud recovery and of what the session makes of it.
#include "app/awg/p2p/grpc/linux/linux_stream_owner_lookup.h"
#include "app/awg/p2p/grpc/local_grpc_server.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/awg/wireguard_util.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "tests/app/awg/vpn/vpn_runtime_harness.h"
#include "tests/support/fake_p2p_controller.h"
#include "tests/support/manual_interrupt.h"
#include "tests/support/run_loop.h"

#include <algorithm>
#include <string>
#include <vector>

namespace test {

inline constexpr char kP2PKey[] = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=";

// Constructed before the harness, so the engine outlives the plug-in stand-in.
struct EngineHolder {
    standin::EngineStandin engine;
};

// The tunnel runtime core over the plug-in and engine stand-ins: the engine
// connects to the real local gRPC server over loopback, takes configuration
// writes (acked or rejected as scripted) and answers the readbacks.
class EngineStreamHarness : public EngineHolder, public VpnPluginHarness {
protected:
    EngineStreamHarness() : VpnPluginHarness(&engine) {
        p2p.prepareAnswer = [this] { return server.startGrpcServer([](const ChatMessage&) {}); };
    }
    ~EngineStreamHarness() override {
        engine.engineStop();
        drain([&] { return !engine.isStreamOpen(); });
        clock.flush();
    }

    static Connection connection() {
        Connection connection;
        connection.id = "conn-1";
        connection.target = "10.8.0.1";
        connection.allowedIps = "10.8.0.0/24";
        return connection;
    }

    // Runs the loop, moving the fake clock in small steps, until `done` holds.
    template <class Predicate>
    bool drain(Predicate done) {
        return runUntil([&] {
            if (done()) return true;
            clock.advance(base::Duration(10));
            return done();
        });
    }
    template <class T>
    T settle(const base::Future<T>& future) {
        EXPECT_TRUE(drain([&] { return future.isCompleted(); }));
        return future.result();
    }

    // A session whose engine runs the cloud configuration and has opened its stream.
    void startSession() {
        auto started = util.startVpn(cloudConfig("10.8.0.0/24"), connection());
        settle(started);
        // The engine's first message makes its stream usable for writes.
        ASSERT_TRUE(drain([&] { return engine.isStreamOpen() && engineSpoke; }));
        logs.clear();
    }

    // A direct peer written next to the cloud peer, as a P2P round leaves it.
    void addDirectPeer() {
        GrpcConfigUpdateClient writer(server.messages(), sender(), requestIds, base::Duration(3000), clock);
        const auto written = writer.apply(engine.configVersion() + 1, GrpcConfigUpdateScope::p2pCandidate,
                                          "public_key=" + HexConverter::toHex(kP2PKey) +
                                              "\nendpoint=192.0.2.9:51820\nallowed_ip=10.8.0.9/32\n");
        ASSERT_TRUE(settle(written).success);
    }

    GrpcConfigUpdateClient::Sender sender() {
        return [this](std::int64_t id, std::string type, std::string text) {
            return server.sendTypedMessageToClients(id, type, text);
        };
    }

    AwgRecoveryRequest request(const std::string& id) const {
        return AwgRecoveryRequest{.recoveryId = id,
                                  .source = AwgRecoverySource::p2pFallback,
                                  .trigger = "negotiationFailure",
                                  .sessionGeneration = util.vpnSessionCounter()};
    }

    std::size_t enginePeers() const {
        return AwgRuntimeConfiguration::parse(engine.runtimeConfigurationText()).peers().size();
    }
    std::ptrdiff_t logIndex(const std::string& prefix) const {
        auto it = std::find_if(logs.begin(), logs.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        return it == logs.end() ? -1 : it - logs.begin();
    }
    int callsOf(const std::string& method) const { return static_cast<int>(plugin.argumentsOf(method).size()); }

    const LinuxStreamOwnerLookup owners;
    ManualInterrupt interrupt;
    LocalGrpcServer server{clock, [](const std::string&) {}, owners, interrupt};
    GrpcConfigRequestIds requestIds;
    bool engineSpoke = false;
    base::StreamSubscription listening =
        server.messages().listen([this](const ChatMessage& message) { engineSpoke |= message.type == "capabilities"; });
    FakeP2PController::Record p2p;
    std::vector<std::string> livenessCalls;
    WireGuardUtil util{WireGuardUtil::Dependencies{
        .vpn = dependencies(),
        .log = [this](const std::string&, const std::string& line) { logs.push_back(line); },
        .storedAccessMode = [] { return AccessMode::fullAccess; },
        .makeP2P = [this](P2PController::Callbacks) { return std::make_unique<FakeP2PController>(p2p); },
        .makeCloudLiveness = [this] { return std::make_unique<FakeCloudLivenessController>(livenessCalls); },
        .engineStream = {.messages = &server.messages(), .send = sender(), .requestIds = &requestIds},
        .flushLog = [] { return done(); },
    }};
};

}  // namespace test
