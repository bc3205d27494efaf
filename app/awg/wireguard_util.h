#pragma once
// The core of the tunnel runtime: one per process. Owns the native runtime,
// the direct-path controller and the cloud liveness watch, the configuration
// lock and the recovery gate, and the state of the current tunnel session.
// Starts a session (validation, commit, native start, receipt, one transient
// retry, one service repair, then P2P) and ends it (in memory at once, then
// natively under the lock); passes every native stage on to the facade.
//
// UI thread only. The bookkeeping of a start or disconnect runs in the
// caller's turn; the native steps run under the configuration lock on a
// later turn, so a newer session call overtakes a waiting one. A call still
// running when the core is destroyed ends with a stale error and touches
// nothing of the core. Not guaranteed: that the plug-in honours a stop or
// cancel that arrives while its start is still running.
#include "app/awg/p2p/awg_runtime_configuration.h"
#include "app/awg/core/async_operation_lock.h"
#include "tunnel_plugin/native_network_change_event.h"
#include "app/awg/core/awg_access_mode_update_result.h"
#include "app/awg/core/p2p_adoption_baseline.h"
#include "app/awg/core/awg_runtime_state.h"
#include "app/awg/p2p/p2p_controller.h"
#include "app/awg/core/recovery_network_gate.h"
#include "app/awg/core/runtime_config_ledger.h"
#include "app/awg/core/vpn_operation_tracker.h"
#include "app/awg/core/vpn_session_fence.h"
#include "app/awg/p2p/awg_recovery_single_flight.h"
#include "app/awg/p2p/grpc/grpc_config_update_client.h"
#include "app/awg/p2p/p2p_config_command.h"
#include "app/awg/p2p/p2p_route_transaction.h"
#include "app/awg/p2p/p2p_cloud_fallback.h"
#include "app/awg/p2p/p2p_recovery.h"
#include "app/awg/p2p/p2p_recovery_diagnostics.h"
#include "app/awg/vpn/tcp_endpoint_probe.h"
#include "app/awg/vpn/vpn_runtime.h"
#include "app/network/physical_network_status.h"
#include "app/network/session/access_mode/access_mode_config_diff.h"
#include "app/network/session/access_mode/access_mode_update_transaction.h"
#include "app/storage/stores/access_mode_util.h"
#include "app/utils/logan/logan.h"
#include "base/async/lifetime.h"
#include "base/async/pauses.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

namespace lumvale {

// Kept out of this header: the verifier's headers collide with Qt's keywords.
struct P2PCloudDataPlaneResult;
class WindowsPathDiagnostics;

inline constexpr char kVpnConfigurationInvalid[] = "VPN configuration is invalid.";
inline constexpr char kVpnReceiptUnavailable[] = "VPN startup configuration receipt unavailable";

// A recovery gave up on a tunnel whose configuration stayed unverifiable; the
// cause is the error that ended the rebuild, or a state error without one.
class TunnelConfigurationIntegrityFailure : public std::runtime_error {
public:
    explicit TunnelConfigurationIntegrityFailure(std::exception_ptr cause);
    const std::exception_ptr& cause() const { return _cause; }

private:
    std::exception_ptr _cause;
};

// What a controlled rebuild has done so far, shared by the network passes of
// one recovery so that a later pass neither stops nor starts the tunnel twice.
struct CloudRebuildContinuation {
    bool rebuildStarted = false;
    bool stopConfirmed = false;
    std::optional<VpnAppliedConfiguration> startupReceipt;
};

struct ControlledCloudRebuildResult {
    bool success = false;
    std::exception_ptr error;  // what ended the rebuild, when something threw
};

class WireGuardUtil {
public:
    struct Dependencies {
        VpnRuntime::Dependencies vpn;
        // Writes one line under a log module ("wireguard_util", "p2p_runtime").
        std::function<void(const std::string& module, const std::string& line)> log;
        // The stored access mode of the network in scope, else the active one.
        std::function<AccessMode()> storedAccessMode;
        P2PController::Factory makeP2P;
        // Which local IPv6 address routes to a destination, for the rounds;
        // none where the platform has no native resolver.
        std::function<base::Future<std::optional<std::string>>(std::string destination)> resolveIpv6Source;
        CloudLivenessController::Factory makeCloudLiveness;
        // The engine's message stream, over which a recovery writes the cloud configuration.
        struct EngineStream {
            ChatMessageListeners* messages = nullptr;
            GrpcConfigUpdateClient::Sender send;
            GrpcConfigRequestIds* requestIds = nullptr;
        } engineStream;
        // One TCP connection to a port of a host within a limit; fails with the
        // reason when it did not open.
        std::function<base::Future<void>(const std::string& host, int port, base::Duration limit, base::Clock&)>
            connectTcp = connectTcpPort;
        // Writes out what the log holds.
        std::function<base::Future<void>()> flushLog = [] { return Logan::flush(); };
        // The Windows route-path capture and what it reads of the control plane's
        // API; without diagnostics nothing is captured.
        struct PathCapture {
            WindowsPathDiagnostics* diagnostics = nullptr;
            std::function<std::string()> apiHost;
            // The API host's known addresses, best first.
            std::function<std::vector<std::string>()> apiIps;
        } pathCapture;
        // Told whether a usable physical network is present at every network
        // change; none: nobody else follows it.
        PhysicalNetworkStatus* physicalNetwork = nullptr;
    };
    // What the facade binds to learn of changes.
    struct FacadeCallbacks {
        std::function<void(VpnStage)> onVpnStageChanged;
        std::function<void(bool)> onP2pStatusChanged;
        std::function<void(const std::string&)> onRemotePublicIpChanged;
        std::function<void(bool, const std::string&)> onP2pControlChannelChanged;
        std::function<void(bool p2p, bool ipv6)> onConfiguredPathChanged;
        std::function<void(const std::optional<std::string>& recoveryId, AwgRecoveryPhase phase, bool userIntentUp)>
            onRecoveryStateChanged;
        std::function<void(const std::string& recoveryId, bool tunnelStopped, std::exception_ptr error)>
            onRecoveryFailed;
        std::function<void(const NativeNetworkChangeEvent&)> onPhysicalNetworkChanged;
        std::function<void(const std::string&)> onRuntimeError;
    };

    explicit WireGuardUtil(Dependencies dependencies);
    WireGuardUtil(const WireGuardUtil&) = delete;
    WireGuardUtil& operator=(const WireGuardUtil&) = delete;

    void bindFacade(FacadeCallbacks callbacks) { _facade = std::move(callbacks); }

    // Completes when the tunnel is up and P2P was asked to start.
    base::Future<VpnAppliedConfiguration> startVpn(NetConfig config, std::optional<Connection> connection,
                                                   std::optional<AccessMode> requestedAccessMode = std::nullopt);
    base::Future<void> disconnect(bool notifyPeer, bool preserveUserIntent = false);
    // The tracked native stop; takes no lock (the desktop exit calls it alone).
    base::Future<void> stopVpn(bool preserveUserIntent = false);
    base::Future<void> cancelActiveOperation();
    base::Future<void> wireguardInitialize();
    // Asks P2P to start now; completes once it was asked (its answer is dropped).
    base::Future<void> startP2P();
    base::Future<std::optional<std::string>> getRuntimeConfiguration() { return _vpnRuntime.getRuntimeConfiguration(); }
    void setUserIntent(bool up);
    base::Future<std::optional<VpnStage>> getStatus() { return _vpnRuntime.getStatus(); }
    bool checkVpnPermission() const { return _vpnRuntime.checkVpnPermission(); }

    // The native runtime's callbacks.
    void _syncVpnStage(VpnStage stage);
    void _markPermissionDenied();

    // The locked start; a controlled rebuild passes its own options.
    struct StartOptions {
        bool commitRuntimeState = true;
        std::int64_t queueWaitMs = 0;
        bool retryTransientStart = true;
        bool startP2PAfterVpn = true;
    };
    base::Future<VpnAppliedConfiguration> _startVpnUnlocked(NetConfig config, std::optional<Connection> connection,
                                                            std::optional<AccessMode> requestedAccessMode,
                                                            int generation, StartOptions options);

    // The cloud relay's data plane is verified; P2P negotiates only while it holds.
    bool cloudDataPlaneReady() const { return _cloudDataPlaneReady; }
    // A request for true is ignored while the network is unavailable; every
    // other value reaches P2P, and a change is logged.
    void _setCloudDataPlaneReady(bool ready, const std::string& reason);
    // The network is available and, while a recovery pass runs, still the one it began on.
    bool _recoveryNetworkCurrent() const;

    // Verification of the cloud data plane.
    // True when the tunnel target answered twice; sets the cloud-ready flag
    // when that proves a tunnel no recovery is working on.
    base::Future<bool> verifyStartupCloudDataPlane();
    static std::optional<std::vector<AwgRuntimePeerSnapshot>> _validRuntimePeers(const std::optional<std::string>& text);
    void _publishVerifiedConfiguredPath(const NetConfig& config);
    base::Future<P2PCloudDataPlaneResult> _waitForCloudDataPlane(P2PFallbackCommand fallback, Connection connection,
                                                                 int epoch, UtcMillis fallbackTime,
                                                                 base::Duration limit,
                                                                 bool allowFreshHandshakeWithRuntimeReadback = false,
                                                                 std::optional<std::string> startupOperationId = {});
    void _logCloudDataPlaneResult(const std::string& recoveryId, const P2PCloudDataPlaneResult& result) const;

    // Recovery of the cloud data plane; failures come back as result codes.
    base::Future<P2PRecoveryResult> _handleP2PRecoveryRequest(P2PRecoveryRequest request);
    base::Future<P2PRecoveryResult> _handleAwgRecoveryRequest(AwgRecoveryRequest request);
    // For a caller that already holds the configuration lock.
    base::Future<P2PRecoveryResult> _restoreConfigurationAfterFailure(AwgRecoveryRequest request,
                                                                      std::optional<NetConfig> cloudBaseline = {});
    base::Future<bool> waitForVpnTerminalStage(std::function<bool()> cancelled,
                                               std::function<base::Future<std::optional<VpnStage>>()> readStage);
    // True only when two connections to the tunnel target's port 7890, 250 ms apart, succeed.
    base::Future<bool> _probeTunnelTargetConsecutively(Connection connection);

    // P2P configuration commands: the direct-path controller's changes of the
    // engine's peers, each written with a version, read back, and committed or
    // rolled back to the verified cloud-only routing. Failures come back as
    // result codes; a stale session's write error and unexpected errors pass up.
    base::Future<P2PConfigCommandResult> _handleP2PConfigCommand(P2PConfigCommand command);
    // For a caller that already holds the configuration lock.
    base::Future<P2PConfigCommandResult> _executeP2PConfigCommand(P2PConfigCommand command);
    base::Future<std::optional<int>> _readRuntimeListenPortForP2P();
    // One versioned write, repeated once at the engine's version when it was stale.
    base::Future<GrpcConfigUpdateResult> _applyP2PConfigUapi(GrpcConfigUpdateScope scope, std::string uapiText);
    void _commitP2PRuntimeConfig(const NetConfig& config, const Connection& connection);
    // The trimmed connection id, else "target:" and the trimmed target or "none".
    static std::string _p2PVpnSessionId(const std::optional<Connection>& connection);
    P2PConfigCommandResult _p2PConfigFailure(const P2PConfigCommand& command, const std::string& errorCode,
                                             bool cloudRollbackApplied = false,
                                             bool cloudRollbackAttempted = false) const;
    base::Future<std::optional<NetConfig>> _readEffectiveP2PRouteBaseline(NetConfig config);
    // The cloud-only configuration the runtime holds now; none when it holds a
    // second peer or cannot be read.
    base::Future<std::optional<NetConfig>> readP2PCloudBaseline(NetConfig config);
    base::Future<bool> _rollbackP2PValidation(P2PRouteValidationPlan plan, Connection connection);
    base::Future<bool> _verifyCloudRollbackAfterApply(NetConfig config, Connection connection, bool writeSucceeded,
                                                      std::string writeErrorCode, int epoch, UtcMillis fallbackTime);
    const std::optional<P2PRouteTransactionSnapshot>& activeRouteTransaction() const { return _activeRouteTransaction; }
    std::int64_t configVersion() const { return currentConfigVersion; }

    // External tunnel adoption: a tunnel already running without this
    // process's start becomes the current session. The caller raises the
    // user's intent first.
    base::Future<void> adoptExternalVpn(NetConfig config, std::optional<Connection> connection,
                                        AccessMode requestedAccessMode);
    base::Future<void> _adoptAppleRuntimePath(Connection connection, int epoch);
    // The cloud liveness hooks: what the liveness watch and the direct-path
    // controller call while the tunnel runs over the relay.
    // Whether the watch may act: a started session on an available network,
    // no direct path, no recovery, and exactly one cloud peer with a route.
    bool _isCloudLivenessEnabled() const;
    // True when a TCP connection to port 7890 of the trimmed target succeeds
    // within `limit`; a failed connection answers false, or with
    // `rethrowErrors` fails with its reason.
    base::Future<bool> _probeP2PTarget(Connection connection, base::Duration limit, bool rethrowErrors = false);
    // Keeps the tunnel: hints a direct-path retry, starts a path capture and answers false.
    base::Future<bool> _handleCloudLivenessRecovery(AwgRecoveryRequest request);
    // Keeps the newest cloud-peer handshake and tells the watch of it.
    void _recordCloudHandshake(base::Clock::WallTime time);
    // Starts a route-path capture for the session and network of now; does not wait for it.
    void _captureWindowsPath(const std::string& reason);

    bool userIntentUp() const { return _userIntentUp; }
    bool vpnStarted() const { return _vpnStarted; }
    int vpnSessionCounter() const { return _vpnSessionCounter; }
    const std::optional<NetConfig>& currentConfig() const { return _currentConfig; }
    AccessMode accessMode() const { return _accessMode; }
    const std::optional<RuntimeConfigLedger>& runtimeConfigLedger() const { return _runtimeConfigLedger; }
    bool configurationWritten() const { return _configurationWritten; }
    const P2PRecoveryDiagnostics& recoveryDiagnostics() const { return _recoveryDiagnostics; }
    RecoveryNetworkGate& recoveryNetworkGate() { return _recoveryNetworkGate; }
    VpnRuntime& vpnRuntime() { return _vpnRuntime; }

    // Changes of the physical network while a session runs: the relay is kept,
    // P2P pauses on a loss, and a return first tries to resume the direct route
    // the engine still holds before the relay is recovered.
    // The direct route that was active when the network changed.
    struct P2PFastResumeCandidate {
        int recoveryEpoch = 0;
        std::string sessionId;
        std::int64_t configVersion = 0;
        NetConfig config;
        Connection connection;
    };
    enum class P2PFastResumeResult { notEligible, cancelled, succeeded, failed };
    // The native runtime's callback: each distinct list of connectivity results.
    void _onNativeConnectivityChanged(const std::vector<ConnectivityResult>& results);
    void _processNativeNetworkChange(const NativeNetworkChangeEvent& event);
    base::Future<void> _pauseP2PForNativeNetworkLoss(NativeNetworkChangeEvent event, int epoch);
    void _captureP2PFastResumeCandidate();
    base::Future<void> _recoverFromNativeNetworkChange(NativeNetworkChangeEvent event);
    base::Future<P2PFastResumeResult> _tryFastResumeP2P(int networkRevision, int epoch, int sequence);
    // True when, within one 5 s budget, the engine shows the configuration's
    // single P2P peer with its routes and the peer then answers two probes in a row.
    base::Future<bool> verifyRetainedP2PDataPlane(
        NetConfig config, std::function<bool()> isCancelled, std::function<void(const std::string&)> onRuntimeEndpoint,
        std::function<base::Future<bool>(base::Duration limit)> probe,
        std::function<base::Future<std::optional<std::string>>()> readRuntimeConfiguration);
    // The application came back to the foreground: asks P2P for an early retry.
    // Hints of one burst share one check.
    base::Future<void> handleAppForegroundNetworkHint();
    const std::shared_ptr<const P2PFastResumeCandidate>& fastResumeCandidate() const { return _fastResumeCandidate; }

private:
    base::Future<P2PFastResumeResult> _fastResumeUnderLock(std::shared_ptr<const P2PFastResumeCandidate> candidate,
                                                           std::function<bool()> current, std::string fields);
    base::Future<void> _runForegroundValidation(int epoch);
    // Held by pointer: a completion clears the slot only while it still holds that very one.
    std::shared_ptr<const P2PFastResumeCandidate> _fastResumeCandidate;
    std::shared_ptr<const base::Future<void>> _networkLossPause;
    std::shared_ptr<const base::Future<void>> _foregroundValidation;

private:
    base::Future<P2PRecoveryResult> _executeAwgRecoveryRequest(AwgRecoveryRequest request);
    base::Future<P2PRecoveryResult> runRecoveryWithConfigurationLock(
        std::function<bool()> cancelled, P2PRecoveryResult fallback,
        std::function<base::Future<P2PRecoveryResult>()> action);
    base::Future<P2PRecoveryResult> _recoverCloudDataPlane(AwgRecoveryRequest request,
                                                           std::shared_ptr<CloudRebuildContinuation> continuation,
                                                           int epoch, std::optional<NetConfig> cloudBaseline);
    base::Future<P2PFallbackTransactionResult> _writeCloudFallback(P2PFallbackCommand fallback, int epoch);
    base::Future<GrpcConfigUpdateResult> _guardedCloudWrite(std::shared_ptr<GrpcConfigUpdateClient> client, int epoch,
                                                            std::int64_t version, GrpcConfigUpdateScope scope,
                                                            std::string text);
    void _commitRecoveredCloudConfig(const P2PFallbackCommand& fallback, const Connection& connection,
                                     bool resetConfigVersion = false);
    base::Future<ControlledCloudRebuildResult> _controlledCloudRebuild(
        P2PFallbackCommand fallback, Connection connection, std::shared_ptr<CloudRebuildContinuation> continuation,
        int epoch, AwgRecoveryRequest request);
    base::Future<bool> _stopUnsafeTunnelAfterConfigFailure(AwgRecoveryRequest request, int epoch);
    base::Future<void> _cancelBeforeUnsafeStop(std::function<bool()> cancelled);
    base::Future<bool> stopAndVerifyRecoveryTunnel(std::function<base::Future<void>()> cancelStep,
                                                   std::function<bool()> cancelled,
                                                   std::function<void(std::exception_ptr)> onError,
                                                   std::function<base::Future<std::optional<VpnStage>>()> readStage,
                                                   std::function<base::Future<void>()> stopStep);
    base::Future<void> _resumeP2PAfterCloudRecovery(int epoch, std::string recoveryId, AwgRecoverySource source);
    P2PRecoveryResult recoverySuccess() const;
    std::string recoveryCounters() const;
    void logStaleRecovery(const AwgRecoveryRequest& request);
    void startLogFlush();
    base::Future<void> flushLogs();
    UtcMillis utcNow() const;
    // Throws a stale error for `operationId` once the core is gone.
    static void throwIfGone(const base::LifetimeWatch& alive, const std::string& operationId);

    VpnSessionFence sessionFence(int generation, bool withPermissionCheck) const;
    base::Future<bool> _startP2PIfEnabled();
    // Stores the recovery's id and phase and tells the facade, with the user's intent.
    void _setRecoveryState(std::optional<std::string> recoveryId, AwgRecoveryPhase phase);
    base::Future<void> _disconnectUnderLock(bool notifyPeer, bool preserveUserIntent, int generation,
                                            std::string reason, base::Clock::MonotonicTime requestedAt);
    void _logVpnOperation(const VpnOperationToken& token, const std::string& phase,
                          const VpnOperationLogFields& fields = {}) const;
    // One step of a command's execution: a rollback unless the session is gone.
    base::Future<bool> _p2pRollbackStep(const P2PConfigCommand& command, int epoch, const P2PRouteValidationPlan& plan,
                                        const Connection& connection, bool& attempted);
    bool _p2pSessionCancelled(const P2PConfigCommand& command, int epoch) const;
    // Runs one locked command and remembers the versions it began at and left.
    base::Future<P2PConfigCommandResult> _executeTrackedP2PConfigCommand(P2PConfigCommand command);
    // A round's rollback sent while an earlier command of the same round was
    // still being carried out carries the version that command began at; it is
    // current when nothing but that command wrote since.
    bool _rollbackFollowsOwnCommand(const P2PConfigCommand& command) const;
    // A writer on the engine's stream, each write waiting 3 s for its acknowledgement.
    std::shared_ptr<GrpcConfigUpdateClient> _engineConfigClient();
    base::Future<void> _adoptUnderLock(NetConfig config, std::optional<Connection> connection,
                                       AccessMode requestedAccessMode, int callerEpoch, int bootstrapPort);
    void printAction(const std::string& line) const;
    void p2pPrintAction(const std::string& line) const;
    // The hooks the liveness watch is built with.
    CloudLivenessController::Callbacks cloudLivenessHooks();
    // The ledger's configuration, else the current one.
    std::optional<NetConfig> effectiveConfig() const;


    // Access-mode hot update: the active peer's routes of the running tunnel
    // changed in place as a transaction with rollback, a direct path kept
    // when that is safe and paused otherwise.
public:
    // Every outcome is a result. Only the configuration lock's time-out (5 s
    // to enter) and an error of the restore step after a failure pass up.
    base::Future<AwgAccessModeUpdateResult> updateAccessMode(NetConfig config, std::optional<Connection> connection,
                                                             AccessModeConfigDiff diff, AccessMode mode);
    bool accessModeUpdateInFlight() const { return _accessModeUpdateInFlight; }

private:
    struct AccessModeUpdateContext;
    base::Future<AwgAccessModeUpdateResult> _updateAccessModeWithP2PSafety(NetConfig config,
                                                                           std::optional<Connection> connection,
                                                                           AccessModeConfigDiff diff, AccessMode mode);
    base::Future<AwgAccessModeUpdateResult> updatePolicyWithP2PPaused(std::shared_ptr<AccessModeUpdateContext> update,
                                                                      NetConfig config,
                                                                      std::optional<Connection> connection,
                                                                      AccessModeConfigDiff diff, AccessMode mode);
    base::Future<AwgAccessModeUpdateResult> _updateAccessModeUnlocked(NetConfig config,
                                                                      std::optional<Connection> connection,
                                                                      AccessModeConfigDiff diff, AccessMode mode,
                                                                      std::function<void(bool)> setUncertain,
                                                                      int sessionCounter);
    // The direct path is active on a route transaction of this session and
    // round, and the committed P2P peer carries routes.
    bool _canPreserveP2PForAccessMode() const;
    // Answers the version written.
    base::Future<std::int64_t> _applyPeerPolicyUapi(std::string uapiText);
    base::Future<void> _updateNativeRoutesWithRetry(NetConfig config, std::string phase, std::string updateId);
    // True once the engine holds exactly `expected`'s peers and routes, read every 100 ms for up to 2 s.
    base::Future<bool> _verifyPolicyRuntimeConfig(NetConfig expected, int sessionCounter);
    static AwgAccessModeUpdateResult accessModeTransactionFailure(const AccessModeTransactionResult& result);
    // With a verified direct path: back to the cloud-only routing before the
    // update; false when that was not verified.
    base::Future<bool> rollBackPolicyToCloud(std::shared_ptr<AccessModeUpdateContext> update);
    // Reads the engine back, then commits the plan to the ledger; the rebased
    // route transaction goes to `kept` when the ledger took the plan.
    base::Future<bool> commitAccessModePlan(VpnSessionFence fence, int sessionCounter, AccessModeUpdatePlan plan,
                                            Connection connection,
                                            std::shared_ptr<std::optional<P2PRouteTransactionSnapshot>> kept);
    base::Future<void> rollBackAccessModeRoutes(NetConfig baseline, std::string updateId);
    // The direct path's rollback baseline moved onto the plan's routes.
    P2PRouteTransactionSnapshot rebasedRouteTransaction(const AccessModeUpdatePlan& plan,
                                                        const Connection& connection) const;
    // The session takes the plan's configuration, connection and mode.
    void commitAccessModeUpdate(const AccessModeUpdatePlan& plan, const Connection& connection, AccessMode mode,
                                std::optional<P2PRouteTransactionSnapshot> routeTransaction);
    // The tunnel session that was current when an update began still is.
    std::function<bool()> accessModeSessionCurrent(int sessionCounter) const;

    bool _accessModeUpdateInFlight = false;

    Dependencies _deps;
    bool _userIntentUp = false;
    bool _vpnStarted = false;
    int _vpnSessionCounter = 0;
    std::optional<int> _permissionDeniedGeneration;
    std::optional<NetConfig> _currentConfig;
    std::optional<Connection> _currentConnection;
    std::int64_t currentConfigVersion = 0;
    std::optional<RuntimeConfigLedger> _runtimeConfigLedger;
    // The engine's configuration was changed since the last verified cloud commit.
    bool _configurationWritten = false;
    bool _nativeRouteRollbackPending = false;
    bool _cloudDataPlaneReady = true;
    std::optional<UtcMillis> _lastCloudHandshakeAt;
    // The network revision of the recovery pass that runs now.
    std::optional<int> _recoveryNetworkRevision;
    // Recovery ids that already rebuilt the tunnel in this session.
    std::set<std::string> _controlledRebuildRecoveryIds;
    AccessMode _accessMode = AccessMode::fullAccess;
    std::optional<std::string> _recoveryId;
    AwgRecoveryPhase _recoveryPhase = AwgRecoveryPhase::none;
    RecoveryNetworkGate _recoveryNetworkGate;
    P2PRecoveryDiagnostics _recoveryDiagnostics;
    AwgRecoverySingleFlight _recoverySingleFlight;
    AsyncOperationLock _configurationLock;
    VpnOperationTracker _operationTracker;
    FacadeCallbacks _facade;
    VpnRuntime _vpnRuntime;
    std::unique_ptr<P2PController> _p2pRuntime;
    std::unique_ptr<CloudLivenessController> _cloudLiveness;
    bool _cloudLivenessReady = false;
    // The cloud-only baseline of the current P2P session and negotiation generation.
    std::optional<P2PRouteTransactionSnapshot> _activeRouteTransaction;
    // The configuration versions around the last P2P command that wrote.
    struct P2PCommandVersions {
        int vpnSession = 0;
        std::string sessionId;
        int negotiationGeneration = 0;
        std::int64_t began = 0;
        std::int64_t left = 0;
    };
    std::optional<P2PCommandVersions> _lastP2PCommandVersions;
    base::Lifetime _lifetime;
    // The pauses of the checks that verify the tunnel: they end when the runtime
    // goes, so that no check stays suspended on a timer that never fires.
    base::Pauses _pauses{_deps.vpn.clock};
};

}  // namespace lumvale
