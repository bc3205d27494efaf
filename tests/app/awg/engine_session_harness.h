#pragma once
// The tunnel runtime core over the tunnel plug-in and engine stand-ins: the
// engine connects to the real local gRPC server over loopback, takes the
// core's configuration writes (acked or rejected as scripted) and answers the
// readbacks; a recording fake stands in for the direct-path controller.
#include "app/awg/p2p/awg_runtime_configuration.h"
#include "app/awg/p2p/cloud_peer_liveness_coordinator.h"
#include "app/awg/p2p/grpc/grpc_config_update_client.h"
#include "app/awg/p2p/grpc/linux/linux_stream_owner_lookup.h"
#include "app/awg/p2p/grpc/local_grpc_server.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/awg/wireguard_util.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "tests/app/awg/vpn/vpn_runtime_harness.h"
#include "tests/support/fake_p2p_controller.h"
#include "tests/support/manual_interrupt.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace test {

inline constexpr char kP2PKey[] = "ICEiIyQlJicoKSorLC0uLzAxMjM0NTY3ODk6Ozw9Pj8=";

// Constructed before the harness, so the engine outlives the plug-in stand-in.
struct EngineHolder {
    standin::EngineStandin engine;
};

// Public members: table rows arrange their case through them.
class EngineSessionHarness : public EngineHolder, public VpnPluginHarness {
public:
    explicit EngineSessionHarness(standin::EngineProfile profile = {})
        : EngineHolder{standin::EngineStandin(std::move(profile))}, VpnPluginHarness(&engine) {
        p2p.prepareAnswer = [this] { return server.startGrpcServer(engineHandler(), p2p.requestedPorts.back()); };
        util.bindFacade({
            .onConfiguredPathChanged = [this](bool p2pPath, bool) { configuredPaths.push_back(p2pPath); },
            .onRecoveryStateChanged =
                [this](const std::optional<std::string>&, AwgRecoveryPhase phase, bool) {
                    phases.push_back(phase);
                    if (onPhase) onPhase(phase);
                },
            .onRecoveryFailed =
                [this](const std::string& id, bool stopped, std::exception_ptr error) {
                    failures.push_back({id, stopped, error});
                },
            .onPhysicalNetworkChanged = [this](const NativeNetworkChangeEvent& event) { networkEvents.push_back(event); },
        });
    }
    ~EngineSessionHarness() override {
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

    template <class Predicate>
    bool drain(Predicate done) {
        return runUntilAdvancing(clock, done);
    }
    template <class T>
    T settle(const base::Future<T>& future) {
        return settleAdvancing(clock, future);
    }

    // Starts the local gRPC server in real time (its health probe has a limit
    // on the fake clock, which the loop's drain would run past) and makes the
    // controller's preparation find it serving.
    int serveInRealTime() {
        const auto started = server.startGrpcServer(engineHandler());
        EXPECT_TRUE(runUntilComplete(started));
        const int port = started.result();
        p2p.prepareAnswer = [port] { return base::Future<int>::value(port); };
        return port;
    }

    // A session whose engine runs the cloud configuration and has opened its stream.
    void startSession(NetConfig config = cloudConfig("10.8.0.0/24")) {
        serveInRealTime();
        auto started = util.startVpn(std::move(config), sessionConnection);
        settle(started);
        waitForEngineStream();
        logs.clear();
        phases.clear();
        configuredPaths.clear();
    }
    // The engine's first message makes its stream usable for writes.
    void waitForEngineStream() { ASSERT_TRUE(drain([&] { return engine.isStreamOpen() && engineSpoke; })); }

    // A write of the test's own, as another writer of the engine would make it.
    GrpcConfigUpdateResult writeDirectly(std::int64_t version, GrpcConfigUpdateScope scope, const std::string& text) {
        GrpcConfigUpdateClient writer(server.messages(), sender(), requestIds, base::Duration(3000), clock);
        return settle(writer.apply(version, scope, text));
    }
    // A direct peer written next to the cloud peer, as a P2P round leaves it.
    void addDirectPeer() {
        ASSERT_TRUE(writeDirectly(engine.configVersion() + 1, GrpcConfigUpdateScope::p2pCandidate,
                                  "public_key=" + HexConverter::toHex(kP2PKey) +
                                      "\nendpoint=192.0.2.9:51820\nallowed_ip=10.8.0.9/32\n")
                        .success);
    }

    // A direct path as a round leaves it: the candidate installed, the routes
    // moved onto it and committed, the controller active on it.
    void promoteDirectPath() {
        const auto installed =
            settle(p2p.callbacks.handleConfigCommand(p2pCommand(P2PConfigOperation::installCandidate)));
        ASSERT_TRUE(installed.success) << installed.errorCode;
        const auto promoted =
            settle(p2p.callbacks.handleConfigCommand(p2pCommand(P2PConfigOperation::promoteRoutes, "conn-1:1:2")));
        ASSERT_TRUE(promoted.success) << promoted.errorCode;
        p2p.state = P2PControllerState::p2pActive;
    }

    GrpcConfigUpdateClient::Sender sender() {
        return [this](std::int64_t id, std::string type, std::string text) {
            return server.sendTypedMessageToClients(id, type, text);
        };
    }

    // A command of the direct-path controller's round 1 for the session's connection.
    P2PConfigCommand p2pCommand(P2PConfigOperation operation, const std::string& id = "conn-1:1:1") const {
        return P2PConfigCommand{.commandId = id,
                                .operation = operation,
                                .sessionId = sessionConnection.id.value_or(""),
                                .negotiationGeneration = 1,
                                .configVersion = util.configVersion(),
                                .serverKey = kP2PKey,
                                .candidateEndpoint = "192.0.2.9:51820",
                                .target = sessionConnection.target.value_or(""),
                                .supportsP2PV2 = true,
                                .supportsAtomicRouteSwitch = true};
    }

    AwgRecoveryRequest request(const std::string& id) const {
        return AwgRecoveryRequest{.recoveryId = id,
                                  .source = AwgRecoverySource::p2pFallback,
                                  .trigger = "negotiationFailure",
                                  .sessionGeneration = util.vpnSessionCounter()};
    }

    std::vector<AwgRuntimePeerSnapshot> enginePeers() const {
        return AwgRuntimeConfiguration::parse(engine.runtimeConfigurationText()).peers();
    }
    // The engine's routes of the peer with the Base64 key, or one "<no such peer>".
    std::vector<std::string> routesOf(const std::string& base64Key) const {
        for (const auto& peer : enginePeers()) {
            if (peer.publicKey == HexConverter::toHex(base64Key)) return peer.allowedIps;
        }
        return {"<no such peer>"};
    }
    std::ptrdiff_t logIndex(const std::string& prefix) const {
        auto it = std::find_if(logs.begin(), logs.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        return it == logs.end() ? -1 : it - logs.begin();
    }
    int callsOf(const std::string& method) const { return static_cast<int>(plugin.argumentsOf(method).size()); }
    bool p2pCalled(const std::string& call) const {
        return std::find(p2p.calls.begin(), p2p.calls.end(), call) != p2p.calls.end();
    }

    struct Failure {
        std::string recoveryId;
        bool tunnelStopped;
        std::exception_ptr error;
    };

    // The direct-path controller's handler of the engine's messages: none but the server's listeners see them.
    std::function<void(const ChatMessage&)> onEngineMessage;
    LocalGrpcServer::Handler engineHandler() {
        return [this](const ChatMessage& message) {
            if (onEngineMessage) onEngineMessage(message);
        };
    }

    const LinuxStreamOwnerLookup owners;
    ManualInterrupt interrupt;
    LocalGrpcServer server{clock, [](const std::string&) {}, owners, interrupt};
    GrpcConfigRequestIds requestIds;
    bool engineSpoke = false;
    base::StreamSubscription listening =
        server.messages().listen([this](const ChatMessage& message) { engineSpoke |= message.type == "capabilities"; });
    FakeP2PController::Record p2p;
    std::vector<std::string> livenessCalls;
    // The core's hooks for its liveness watch, and the real watch over them once
    // a test asked for it (before its session starts); else a recording fake
    // stands in.
    CloudLivenessController::Callbacks livenessHooks;
    std::unique_ptr<CloudPeerLivenessCoordinator> realLiveness;
    void useRealLiveness() { realLiveness = std::make_unique<CloudPeerLivenessCoordinator>(livenessHooks, clock); }
    std::vector<AwgRecoveryPhase> phases;
    std::function<void(AwgRecoveryPhase)> onPhase;
    std::vector<Failure> failures;
    std::vector<bool> configuredPaths;
    std::vector<NativeNetworkChangeEvent> networkEvents;
    // The connection a session starts with.
    Connection sessionConnection = connection();
    // Runs before each connection to a tunnel target, which then really opens (or fails).
    std::function<void()> beforeConnect;
    PhysicalNetworkStatus physicalNetwork;
    // Sees each log line as it is written: a test acts at a named point of a run.
    std::function<void(const std::string&)> onLog;
    // Answers the connections to the tunnel target when set; else they are real TCP connections.
    std::function<base::Future<bool>(const std::string& host, int port)> targetAnswer;
    WireGuardUtil util{WireGuardUtil::Dependencies{
        .vpn = dependencies(),
        .log =
            [this](const std::string&, const std::string& line) {
                logs.push_back(line);
                if (onLog) onLog(line);
            },
        .storedAccessMode = [] { return AccessMode::fullAccess; },
        .makeP2P =
            [this](P2PController::Callbacks callbacks) {
                p2p.callbacks = std::move(callbacks);
                return std::make_unique<FakeP2PController>(p2p);
            },
        .makeCloudLiveness =
            [this](CloudLivenessController::Callbacks hooks) {
                livenessHooks = std::move(hooks);
                return std::make_unique<FakeCloudLivenessController>(livenessCalls,
                                                                     [this] { return realLiveness.get(); });
            },
        .engineStream = {.messages = &server.messages(), .send = sender(), .requestIds = &requestIds},
        .connectTcp =
            [this](const std::string& host, int port, base::Duration limit, base::Clock& probeClock) {
                if (beforeConnect) beforeConnect();
                return targetAnswer ? connectedWhen(targetAnswer(host, port))
                                    : connectTcpPort(host, port, limit, probeClock);
            },
        .flushLog = [] { return done(); },
        .physicalNetwork = &physicalNetwork,
    }};
};

}  // namespace test
