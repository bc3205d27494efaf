#pragma once
// The direct-path (P2P) controller: while a tunnel runs over the cloud relay
// it plans negotiation rounds, runs one at a time within 90 s, retries failed
// ones after 5, 10, 20, 40 and then 80 s, carries the rounds' configuration
// commands to the tunnel runtime, and asks it to restore the cloud-only
// configuration when a round or an active direct path left the engine
// uncertain. It routes the engine's messages (to the cloud liveness watch,
// the running round or the active-path watch), watches an active direct path
// for repeated handshake failures, becomes active again without a round after
// a network return or on adoption, and on disconnect stops everything and
// tells the peer. It owns no configuration: every write goes through the
// handleConfigCommand callback. The platform proxy of a round is inert: this
// client has no protected datagram relay, so opening and closing it do nothing.
//
// Thread rule: the UI thread's loop; no locks. The generation fences rounds,
// their timers and commands; the epoch and the session id fence recovery;
// each is checked again after every wait. Not guaranteed: that a command a
// cancelled round already handed over is not carried out (the tunnel runtime
// goes on with it), nor that the peer receives the removal datagram.
#include "app/awg/p2p/grpc/awg_peer_message_decoder.h"
#include "app/awg/p2p/p2p_controller.h"
#include "app/awg/p2p/p2p_peer_identity_snapshot.h"
#include "app/awg/p2p/p2p_recovery.h"
#include "app/awg/p2p/p2p_round.h"
#include "base/async/clock.h"
#include "base/async/lifetime.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class LocalGrpcServer;

class P2PRuntime final : public P2PController {
public:
    static const std::vector<base::Duration> kRetryDelays;
    static const std::vector<base::Duration> kListenPortReadDelays;
    static constexpr base::Duration kRoundDeadline{90000};
    // Within this age a legacy handshake failure (no retry count) still counts.
    static constexpr std::chrono::seconds kLegacyFailureWindow{10};

    using RoundFactory = std::function<std::shared_ptr<P2PRound>(P2PRoundOptions)>;
    // What the controller runs on beside its callbacks.
    struct Services {
        LocalGrpcServer& grpcServer;
        // The rounds' control workers and the removal worker.
        P2PWorkerThreads& threads;
        // What a round's worker gathers this host's network facts with.
        std::shared_ptr<const P2PLocalNetworkCollection> collector;
        base::Clock& clock;
        // Writes out what the log holds.
        std::function<base::Future<void>()> flushLog;
    };

    // Throws std::invalid_argument("retryDelays is empty") for an empty list.
    P2PRuntime(Callbacks callbacks, Services services, std::vector<base::Duration> retryDelays = kRetryDelays,
               RoundFactory makeRound = &P2PRound::create);
    ~P2PRuntime() override;
    P2PRuntime(const P2PRuntime&) = delete;
    P2PRuntime& operator=(const P2PRuntime&) = delete;

    // Session data, states and rounds.
    void updateSession(const std::string& accessModeName, const std::optional<NetConfig>& config,
                       const std::optional<Connection>& connection) override;
    base::Future<int> prepare(std::optional<int> requestedPort = std::nullopt) override;
    base::Future<bool> start() override;
    void hintRetry(const std::string& reason, bool immediate) override;
    bool hasScheduledRetry() const { return _retryTimer.isActive(); }
    base::Future<bool> scheduleRetryAfterCloudRecovery(bool immediate) override;
    void stopScheduling(const std::string& reason) override;
    base::Future<void> pauseForConfigUpdate() override;
    void setCloudDataPlaneReady(bool ready) override;
    bool isConfigCommandCurrent(const P2PConfigCommand& command) const override;
    void beginDiagnosticSession(const std::string& vpnSessionHash) override;
    bool supportsCandidateRemoval() const override { return _capabilities.supportsCandidateRemoval(); }
    int negotiationGeneration() const override { return _generation; }
    P2PControllerState state() const override { return _state; }

    // Engine events, the active path and disconnect.
    // The gRPC server's handler; never raises.
    void routeGrpcMessage(const ChatMessage& message);
    bool resumeActiveAfterNetworkValidation() override;
    void adoptActivePeer(const Peers& peer) override;
    base::Future<void> killIsolate() override;
    base::Future<void> prepareDisconnect(bool notifyPeer) override;
    base::Future<void> finishDisconnect() override;
    base::Future<void> stopGrpcServerFast() override;
    // Never raises.
    base::Future<void> notifyBackCloudNode();

    const std::string& sessionId() const { return _sessionId; }
    const std::optional<P2PPeerIdentitySnapshot>& identitySnapshot() const { return _identity; }
    const AwgPeerEventCapabilities& capabilities() const { return _capabilities; }

private:
    // One round's run: what its command executor and its result share.
    struct RoundRun {
        int generation = 0;
        std::string roundId;
        std::string suffix;
        // The engine may hold a candidate or routes of this round that no rollback removed.
        bool configTouched = false;
    };

    bool _isRoundCurrent(int generation) const {
        return _enabled && _generation == generation && _state == P2PControllerState::negotiating;
    }
    bool _recoveryCurrent(int epoch, const std::string& sessionId) const {
        return _enabled && _epoch == epoch && _sessionId == sessionId && _state == P2PControllerState::recovering;
    }
    void _schedule(base::Duration delay, const std::string& reason);
    base::Future<void> _runRound();
    base::Future<std::optional<P2PRoundResult>> _roundAttempt(std::shared_ptr<RoundRun> run);
    base::Future<P2PConfigCommandResult> _executeRoundCommand(std::shared_ptr<RoundRun> run, P2PConfigCommand command);
    base::Future<std::optional<int>> _readListenPortForRound(int generation);
    void _finishRelayFailure();
    base::Future<void> _requestRecovery(std::string reason, P2PRecoveryTrigger trigger,
                                        std::optional<PeerStateMessage> event = std::nullopt, bool retry = false);
    void _cancelRound();
    void _publishActive(bool active);
    bool _isCloudPeer(const PeerStateMessage& event) const;
    void _handleActivePeer(const PeerStateMessage& event);
    void _log(const std::string& line) const { _callbacks.log(line); }
    // Starts a log flush and forgets it.
    void _startFlush() const;
    P2PConfigCommandResult _staleCommandAnswer(const P2PConfigCommand& command) const;

    const Callbacks _callbacks;
    Services _services;
    const std::vector<base::Duration> _retryDelays;
    const RoundFactory _makeRound;
    const AwgPeerMessageDecoder _decoder{};

    // Session data.
    std::string _sessionId = "none";
    std::optional<NetConfig> _config;
    std::optional<Connection> _connection;
    std::string _accessModeName = "fullAccess";
    std::optional<std::string> _cloudKey;
    std::optional<std::string> _cloudEndpoint;  // normalised

    // Controller data.
    AwgPeerEventCapabilities _capabilities;
    P2PControllerState _state = P2PControllerState::stopped;
    bool _enabled = false;
    bool _cloudReady = true;
    bool _publishedActive = false;
    int _generation = 0;
    int _epoch = 0;
    std::string _diagnosticSessionHash = "none";
    int _attemptCounter = 0;
    std::size_t _retryIndex = 0;
    // Plans the next round, or (while recovering) the deferred cloud restore.
    base::Timer _retryTimer;
    std::optional<base::Clock::WallTime> _nextAttemptAt;
    std::shared_ptr<P2PRound> _round;

    // Active-path data.
    std::optional<P2PPeerIdentitySnapshot> _identity;
    std::optional<std::string> _activeSessionId;
    std::optional<std::int64_t> _lastSequence;
    std::vector<base::Clock::WallTime> _recentFailureTimes;

    base::Lifetime _lifetime;
};

}  // namespace lumvale
