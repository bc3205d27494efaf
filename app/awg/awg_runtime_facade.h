#pragma once
// The application's one tunnel API: forwards each session operation to the
// tunnel runtime core, keeps the current AwgRuntimeState up to date around
// those calls and from the core's callbacks, and publishes AwgEvents.
//
// UI thread only; it holds no lock (the core serialises configuration steps).
// State changes at once; events reach listeners on a later turn, so a
// listener reading `state()` sees every change of the turn that published.
// It adds no error handling: every error of the core reaches the caller, and
// the state changed before a failed call stays changed.
#include "app/awg/p2p/awg_runtime_configuration.h"
#include "app/awg/core/awg_event.h"
#include "app/awg/core/awg_runtime_state.h"
#include "app/awg/wireguard_util.h"
#include "base/async/stream.h"

#include <optional>

namespace lumvale {

class AwgRuntimeFacade {
public:
    // Binds its handlers into `core`, which outlives the facade.
    explicit AwgRuntimeFacade(WireGuardUtil& core);
    AwgRuntimeFacade(const AwgRuntimeFacade&) = delete;
    AwgRuntimeFacade& operator=(const AwgRuntimeFacade&) = delete;
    virtual ~AwgRuntimeFacade() = default;

    base::Future<void> initialize() { return _core.wireguardInitialize(); }
    // Virtual so that a refusal, which this platform never gives, can be played.
    virtual bool checkVpnPermission() const { return _core.checkVpnPermission(); }
    base::Future<VpnAppliedConfiguration> startVpn(NetConfig config, std::optional<Connection> connection,
                                                   std::optional<AccessMode> requestedAccessMode = std::nullopt);
    // Makes a tunnel found running the current session; the caller raised the intent.
    base::Future<void> adoptExternalVpn(NetConfig config, std::optional<Connection> connection,
                                        AccessMode requestedAccessMode);
    // Changes the running tunnel's routes for another access mode in place.
    base::Future<AwgAccessModeUpdateResult> updateAccessMode(NetConfig config, std::optional<Connection> connection,
                                                             AccessModeConfigDiff diff, AccessMode requestedAccessMode) {
        return _core.updateAccessMode(std::move(config), std::move(connection), diff, requestedAccessMode);
    }
    base::Future<void> disconnect(bool notifyPeer) { return disconnectWith(notifyPeer, false); }
    base::Future<void> disconnectPreservingUserIntent(bool notifyPeer) { return disconnectWith(notifyPeer, true); }
    base::Future<void> cancelActiveOperation() { return _core.cancelActiveOperation(); }
    base::Future<std::optional<VpnStage>> getStatus();
    base::Future<std::optional<AwgRuntimeSnapshot>> getRuntimeSnapshot();
    void setUserIntent(bool up);
    base::Future<void> startP2P() { return _core.startP2P(); }
    bool cloudDataPlaneReady() const { return _core.cloudDataPlaneReady(); }
    base::Future<bool> verifyStartupCloudDataPlane() { return _core.verifyStartupCloudDataPlane(); }

    const AwgRuntimeState& state() const { return _state; }
    base::Stream<AwgEvent> events() const { return _events.stream(); }

private:
    base::Future<void> disconnectWith(bool notifyPeer, bool preserveUserIntent);
    void change(const AwgRuntimeState::Changes& changes) { _state = _state.copyWith(changes); }
    void publish(AwgEvent event) { _events.add(std::move(event)); }

    void _handleVpnStageChanged(VpnStage stage);
    void _handleConfiguredPathChanged(bool p2p, bool ipv6);
    void _handleRecoveryFailed(const std::string& recoveryId, bool tunnelStopped, std::exception_ptr error);

    WireGuardUtil& _core;
    AwgRuntimeState _state;
    base::StreamController<AwgEvent> _events;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
