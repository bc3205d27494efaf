#pragma once
// The direct-path controller of a cloud-only session: it runs the local gRPC
// server the tunnel engine connects to and never negotiates a direct path.
//
// UI thread only. Not guaranteed: anything of a direct path (no rounds, no
// peer notice on disconnect, start always answers false).
#include "app/awg/core/p2p_controller.h"

namespace lumvale {

class LocalGrpcServer;

class CloudOnlyP2PController final : public P2PController {
public:
    CloudOnlyP2PController(LocalGrpcServer& server, Callbacks callbacks);

    void updateSession(const std::string& accessModeName, const std::optional<NetConfig>& config,
                       const std::optional<Connection>& connection) override;
    base::Future<int> prepare(std::optional<int> requestedPort = std::nullopt) override;
    base::Future<bool> start() override;
    void stopScheduling(const std::string& reason) override;
    base::Future<void> prepareDisconnect(bool notifyPeer) override;
    base::Future<void> finishDisconnect() override;
    base::Future<void> killIsolate() override;
    base::Future<void> stopGrpcServerFast() override;
    void beginDiagnosticSession(const std::string&) override {}
    // Nothing to pause: no round ever runs.
    void setCloudDataPlaneReady(bool) override {}
    base::Future<void> pauseForConfigUpdate() override;
    base::Future<bool> scheduleRetryAfterCloudRecovery(bool immediate) override;
    // No round runs, so no command is current and no candidate is ever installed.
    bool isConfigCommandCurrent(const P2PConfigCommand&) const override { return false; }
    bool supportsCandidateRemoval() const override { return false; }
    int negotiationGeneration() const override { return 0; }
    // The routes stay where the engine has them; nothing here watches a direct path.
    void adoptActivePeer(const Peers&) override {}
    // Never enabled, so never on the relay or the direct path.
    P2PControllerState state() const override { return P2PControllerState::stopped; }
    // No round to bring forward.
    void hintRetry(const std::string&, bool) override {}
    // Never on a direct peer, so there is nothing to resume.
    bool resumeActiveAfterNetworkValidation() override { return false; }

private:
    LocalGrpcServer& _server;
    Callbacks _callbacks;
};

}  // namespace lumvale
