// Adoption of a tunnel that runs without this process's start, over the tunnel
// plug-in and engine stand-ins: the engine already runs (cloud-only, with a
// leftover candidate, or on a live direct route) and has connected to the
// local gRPC server on the port the plug-in reports as its bootstrap port.
#include "tests/app/awg/engine_session_harness.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <gtest/gtest.h>

namespace test {
namespace {

using standin::ScriptedReply;

// Arranges a tunnel that already runs before the core hears of it, then adopts it. The order of
// the helpers matters: the engine's stream must be open before a test writes to it, and
// writeCandidate comes before switchRoutes, which moves the routes onto the peer it added.
class ExternalAdoptionTest : public EngineSessionHarness {
public:
    // An engine started outside the application, on the cloud configuration.
    // The controller finds its server already serving the port the engine expects.
    int runExternalEngine() {
        // The server starts first because the engine is given its port, and the plug-in must
        // report that same port for the adoption to find the running server.
        const int port = serveInRealTime();
        engine.engineStart(cloudConfig("10.8.0.0/24").awgGoConfig(), port);
        waitForEngineStream();
        plugin.setBootstrapGrpcPort(port);
        return port;
    }
    void writeCandidate() {
        ASSERT_TRUE(writeDirectly(engine.configVersion() + 1, GrpcConfigUpdateScope::p2pCandidate,
                                  "public_key=" + HexConverter::toHex(kP2PKey) +
                                      "\nendpoint=192.0.2.9:51820\npersistent_keepalive_interval=3\n"
                                      "allow_roaming=true\nreplace_allowed_ips=true\n")
                        .success);
    }
    void switchRoutes() {
        ASSERT_TRUE(writeDirectly(engine.configVersion() + 1, GrpcConfigUpdateScope::p2pRouteSwitch,
                                  "public_key=" + HexConverter::toHex(kCloudKey) + "\nreplace_allowed_ips=true\n" +
                                      "public_key=" + HexConverter::toHex(kP2PKey) +
                                      "\nreplace_allowed_ips=true\nallowed_ip=10.8.0.0/24\n")
                        .success);
    }
    base::Future<void> adopt() {
        util.setUserIntent(true);  // the session raises the intent before it adopts
        return util.adoptExternalVpn(cloudConfig("10.8.0.0/24"), connection(), AccessMode::fullAccess);
    }
    std::string adoptionError(const base::Future<void>& adoption) {
        // Only waits here. Reading the result below throws the failure, which becomes text: the
        // operation id of a stale adoption, or the message of a state error.
        EXPECT_TRUE(drain([&] { return adoption.isCompleted(); }));
        try {
            adoption.result();
        } catch (const StaleVpnOperationException& error) {
            return error.operationId();
        } catch (const TunnelStateError& error) {
            return error.message();
        }
        ADD_FAILURE() << "the adoption did not fail";
        return {};
    }
};

TEST_F(ExternalAdoptionTest, WithoutABootstrapPortFailsAtOnceWithoutWaitingForTheLock) {
    // A disconnect holds the configuration lock while P2P winds down.
    base::Completer<void> windingDown;
    p2p.prepareDisconnectAnswer = [&] { return windingDown.future(); };
    util.setUserIntent(true);
    const auto disconnecting = util.disconnect(false, true);
    // Waits until the disconnect is inside the P2P wind-down, so that the lock is held when the
    // adoption is called.
    ASSERT_TRUE(drain([&] { return p2pCalled("prepareDisconnect:quiet"); }));
    const auto adoption = util.adoptExternalVpn(cloudConfig("10.8.0.0/24"), connection(), AccessMode::fullAccess);
    EXPECT_EQ(adoptionError(adoption), "Apple VPN profile has no bootstrap gRPC port.");
    // The disconnect is still waiting, so the adoption failed without ever getting the lock.
    EXPECT_FALSE(disconnecting.isCompleted());
    EXPECT_EQ(logIndex("P2P diagnostics event=externalVpnAdopted"), -1);
    // Lets the disconnect finish before the completer it waits on goes out of scope.
    windingDown.complete();
    settle(disconnecting);
}

TEST_F(ExternalAdoptionTest, ADisconnectBetweenThePortQueryAndTheLockCancelsIt) {
    const int port = runExternalEngine();
    // The delayed reply keeps the port query pending, which leaves time to withdraw the intent
    // that adopt has just raised.
    plugin.scriptReply("getBootstrapGrpcPort", ScriptedReply::value(port).after(base::Duration(100)));
    const auto adoption = adopt();
    util.setUserIntent(false);
    EXPECT_EQ(adoptionError(adoption), "adoption-cancelled");
    EXPECT_FALSE(util.vpnStarted());
    // No port was requested, so the adoption gave up before it prepared the control server.
    EXPECT_TRUE(p2p.requestedPorts.empty());
}

TEST_F(ExternalAdoptionTest, ACloudOnlyRuntimeIsCommittedWithoutAWrite) {
    const int port = runExternalEngine();
    const auto counter = util.vpnSessionCounter();
    settle(adopt());
    EXPECT_EQ(engine.configurationRequestCount(), 0u);
    EXPECT_EQ(p2p.requestedPorts, std::vector<std::optional<int>>{port});
    // An adoption counts as a new session, so work tied to the earlier counter no longer matches.
    EXPECT_EQ(util.vpnSessionCounter(), counter + 1);
    EXPECT_TRUE(util.vpnStarted());
    EXPECT_FALSE(util.configurationWritten());
    EXPECT_EQ(util.currentConfig()->peers->size(), 1u);
    EXPECT_FALSE(util.activeRouteTransaction().has_value());
    EXPECT_FALSE(util.cloudDataPlaneReady());  // until the path is verified
    EXPECT_EQ(configuredPaths, std::vector<bool>{false});
    EXPECT_TRUE(p2pCalled("stopScheduling:externalVpnAdoption"));
    EXPECT_TRUE(p2pCalled("start"));
    EXPECT_NE(logIndex("P2P diagnostics event=externalVpnAdopted bootstrapGrpcPort=" + std::to_string(port) +
                       " appRunId=app-"),
              -1);
    EXPECT_NE(logIndex("External Apple VPN runtime baseline routeOwner=cloud requiresRestore=false"), -1);
    EXPECT_NE(logIndex("External Apple VPN adoption complete bootstrapGrpcPort=" + std::to_string(port)), -1);
}

TEST_F(ExternalAdoptionTest, ALiveDirectRouteIsKeptAndAdoptedWithoutANegotiation) {
    runExternalEngine();
    writeCandidate();
    switchRoutes();
    // Counted after the two arranging writes, so an equal count later means that the adoption
    // itself wrote nothing.
    const std::size_t writes = engine.configurationRequestCount();
    settle(adopt());
    EXPECT_EQ(engine.configurationRequestCount(), writes);
    EXPECT_NE(logIndex("External Apple VPN runtime baseline routeOwner=p2p requiresRestore=true"), -1);
    EXPECT_EQ(configuredPaths, std::vector<bool>{true});
    EXPECT_TRUE(p2pCalled("adoptActivePeer:192.0.2.9:51820"));
    const std::optional<Peers> direct = util.currentConfig()->getP2pPeer();
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->allowedIps, "10.8.0.0/24");
    EXPECT_EQ(direct->publicKey, kP2PKey);
    // The cloud routing stays the rollback baseline of the adopted route.
    ASSERT_TRUE(util.activeRouteTransaction());
    EXPECT_TRUE(util.activeRouteTransaction()->matchesSession(p2p.generation, "conn-1"));
    EXPECT_EQ(util.activeRouteTransaction()->cloudOnlyConfig().peers->front().allowedIps, "10.8.0.0/24");
    // Started from the cloud-only routing, then recorded the direct route it found.
    EXPECT_EQ(util.runtimeConfigLedger()->version(), 1);
    EXPECT_EQ(util.runtimeConfigLedger()->config(), *util.currentConfig());
}

TEST_F(ExternalAdoptionTest, ALeftoverCandidateIsRemovedByAVerifiedCloudWrite) {
    runExternalEngine();
    writeCandidate();  // the engine at version 1: the cloud write is retried at 2
    settle(adopt());
    EXPECT_NE(logIndex("External Apple VPN runtime baseline routeOwner=cloud requiresRestore=true"), -1);
    // Only the cloud peer is left: the candidate is removed as a peer, not just kept without
    // routes.
    ASSERT_EQ(enginePeers().size(), 1u);
    EXPECT_EQ(enginePeers().front().allowedIps, std::vector<std::string>{"10.8.0.0/24"});
    // The candidate took version 1, so the cloud write that succeeds is logged with 2. It counts
    // as verified because the engine's configuration matches, although probeResult is false.
    EXPECT_NE(logIndex("P2P v2 config action=rollbackCloud ack=success runtimeMatches=true probeResult=false "
                       "verified=true errorCode=none configVersion=2"),
              -1);
    // The flag stays false even after this write over the engine's stream, so it does not tell
    // whether an adoption changed the engine.
    EXPECT_FALSE(util.configurationWritten());
}

TEST_F(ExternalAdoptionTest, AServerOnAnotherPortFailsTheAdoption) {
    const int port = runExternalEngine();
    // The engine already uses the first port, so a server reported one above it must fail the
    // adoption rather than be accepted.
    p2p.prepareAnswer = [port] { return base::Future<int>::value(port + 1); };
    const auto adoption = adopt();
    EXPECT_EQ(adoptionError(adoption), "P2P control server bound " + std::to_string(port + 1) + " instead of " +
                                           std::to_string(port) + ".");
    // The right port was requested; the failure comes from the different port in the answer.
    EXPECT_EQ(p2p.requestedPorts, std::vector<std::optional<int>>{port});
}

}  // namespace
}  // namespace test
