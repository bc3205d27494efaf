#pragma once
// What the tunnel runtime core asks of the direct-path (P2P) controller. The
// core builds it through the factory its owner hands it, passing the
// callbacks below; the cloud peer's liveness watch has its own factory.
//
// UI thread only, like the core. The interface does not promise that a direct
// path exists: it says what to do when one is wanted.
#include "app/awg/p2p/cloud_liveness_controller.h"
#include "app/awg/p2p/p2p_config_command.h"
#include "app/network/_models/net_config.h"
#include "app/network/_models/network_connect_info_m.h"
#include "base/async/future.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

enum class P2PControllerState { stopped, relay, negotiating, p2pActive, recovering };
std::string_view p2pControllerStateName(P2PControllerState state);

// The session a round's commands belong to: the trimmed connection id, else
// "target:" and the trimmed target, or "target:none" without one.
std::string p2pVpnSessionId(const std::optional<Connection>& connection);

class P2PController {
public:
    // In the order the controller is constructed with.
    struct Callbacks {
        std::function<void(const std::string&)> log;  // module "p2p_runtime"
        std::function<void(bool)> onActiveChanged;
        std::function<void(const std::string&)> onRemotePublicIp;
        // A cloud-peer handshake seen in an engine peer event.
        std::function<void(base::Clock::WallTime)> recordCloudHandshake;
        // A cloud-peer handshake failure while no direct path is active.
        std::function<void(const CloudPeerFailureEvent&)> onCloudPeerFailure;
        // A round's (or a recovery's) change of the engine's peers, carried out by the core.
        std::function<base::Future<P2PConfigCommandResult>(P2PConfigCommand)> handleConfigCommand;
        std::function<void(bool open, const std::string& accessModeName)> onControlChannelChanged;
        // A round that did not end with the direct path active.
        std::function<void()> onRoundFailed;
        // The engine's listen port, or none when the runtime cannot tell it.
        std::function<base::Future<std::optional<int>>()> readListenPort;
        // Which local IPv6 address routes to a destination; empty where the
        // platform has no native resolver.
        std::function<base::Future<std::optional<std::string>>(std::string destination)> resolveIpv6Source;
        std::function<std::int64_t()> currentConfigVersion;
        // Copied into every round's promotions; false in this client.
        bool dataPlaneValidation = false;
    };
    using Factory = std::function<std::unique_ptr<P2PController>(Callbacks)>;

    virtual ~P2PController() = default;
    // Keeps the session's configuration, connection and access mode; a new
    // session first stops scheduling ("sessionReplaced").
    virtual void updateSession(const std::string& accessModeName, const std::optional<NetConfig>& config,
                               const std::optional<Connection>& connection) = 0;
    // Starts (or reuses) the local gRPC server, on `requestedPort` when
    // given, and answers the port it is bound to.
    virtual base::Future<int> prepare(std::optional<int> requestedPort = std::nullopt) = 0;
    // True when a negotiation runs, is active or was just scheduled.
    virtual base::Future<bool> start() = 0;
    // Synchronous; never fails.
    virtual void stopScheduling(const std::string& reason) = 0;
    // Stops scheduling, stops the gRPC server softly, ends the worker and,
    // when asked, tells the peer.
    virtual base::Future<void> prepareDisconnect(bool notifyPeer) = 0;
    // Stops the local gRPC server in its fast mode.
    virtual base::Future<void> finishDisconnect() = 0;
    virtual base::Future<void> killIsolate() = 0;
    // The fast, destroying stop of the local gRPC server a start's retry uses.
    virtual base::Future<void> stopGrpcServerFast() = 0;
    // A new tunnel session's hash; a different one resets the per-session round count.
    virtual void beginDiagnosticSession(const std::string& vpnSessionHash) = 0;
    // Whether the cloud relay's data plane is verified; false pauses P2P.
    virtual void setCloudDataPlaneReady(bool ready) = 0;
    // Cancels a running round and holds P2P while the configuration changes.
    virtual base::Future<void> pauseForConfigUpdate() = 0;
    // After a verified cloud recovery: schedules the next round (at once when
    // `immediate`); true when one was scheduled.
    virtual base::Future<bool> scheduleRetryAfterCloudRecovery(bool immediate) = 0;
    // Whether a configuration command still belongs to the running round (or,
    // for a cloud restore, to the running recovery).
    virtual bool isConfigCommandCurrent(const P2PConfigCommand& command) const = 0;
    // The engine last announced that it can remove a candidate peer.
    virtual bool supportsCandidateRemoval() const = 0;
    virtual int negotiationGeneration() const = 0;
    // A direct route found running in an adopted tunnel: active on `peer`
    // without a negotiation.
    virtual void adoptActivePeer(const Peers& peer) = 0;
    virtual P2PControllerState state() const = 0;
    // Brings the next round forward (at once when `immediate`, else after the
    // first retry delay) while enabled on the relay; `reason` goes to the log.
    virtual void hintRetry(const std::string& reason, bool immediate) = 0;
    // After a network return whose direct route the core proved still working:
    // active again on the remembered peer without a negotiation; false when
    // the controller is not paused on such a peer.
    virtual bool resumeActiveAfterNetworkValidation() = 0;
};

}  // namespace lumvale
