/*
 * Passes calls down to the tunnel core and turns the core's callbacks into edits of one state
 * value and published events. Starting or adopting a session writes the intended state before the
 * core is called, so whatever the core reports during the call lands on top of it. Methods that
 * touch the state after a wait check a lifetime watch first, because the facade may be gone by
 * then. The configured-path revision grows with each start, intent change and path report, which
 * puts these in order.
 */
#include "app/awg/awg_runtime_facade.h"

namespace lumvale {

AwgRuntimeFacade::AwgRuntimeFacade(WireGuardUtil& core) : _core(core) {
    _core.bindFacade(WireGuardUtil::FacadeCallbacks{
        .onVpnStageChanged = [this](VpnStage stage) { _handleVpnStageChanged(stage); },
        .onP2pStatusChanged =
            [this](bool connected) {
                // The state changes before the event is queued, so the event never announces a
                // value the state lacks.
                change({.p2pConnected = connected});
                publish(AwgP2pStatusChanged{connected});
            },
        .onRemotePublicIpChanged = [this](const std::string& ip) { publish(AwgP2pRemotePublicIpChanged(ip)); },
        .onP2pControlChannelChanged =
            [this](bool open, const std::string& mode) { publish(AwgP2pControlChannelChanged{open, mode}); },
        .onConfiguredPathChanged = [this](bool p2p, bool ipv6) { _handleConfiguredPathChanged(p2p, ipv6); },
        .onRecoveryStateChanged =
            [this](const std::optional<std::string>& recoveryId, AwgRecoveryPhase phase, bool userIntentUp) {
                // In a change set an absent value means "leave as is", so a missing recovery id
                // has to be passed as an explicit clear.
                change({.recoveryId = recoveryId,
                        .recoveryPhase = phase,
                        .userIntentUp = userIntentUp,
                        .clearRecoveryId = !recoveryId});
            },
        .onRecoveryFailed =
            [this](const std::string& recoveryId, bool tunnelStopped, std::exception_ptr error) {
                _handleRecoveryFailed(recoveryId, tunnelStopped, std::move(error));
            },
        .onPhysicalNetworkChanged = [this](const NativeNetworkChangeEvent&) { publish(AwgPhysicalNetworkChanged{}); },
        .onRuntimeError = [this](const std::string& error) { publish(AwgRuntimeErrorOccurred{error}); },
    });
}

base::Future<VpnAppliedConfiguration> AwgRuntimeFacade::startVpn(NetConfig config, std::optional<Connection> connection,
                                                                 std::optional<AccessMode> requestedAccessMode) {
    // Drops what the previous session left behind, including its configured path. With revision 4
    // before the call, the start takes 5 and the next path report carries 6.
    change({.p2pConnected = false,
            .configuredPathRevision = _state.configuredPathRevision + 1,
            .vpnConnectivityReady = false,
            .recoveryPhase = AwgRecoveryPhase::none,
            .userIntentUp = true,
            .clearConfiguredP2p = true,
            .clearRecoveryId = true});
    return _core.startVpn(std::move(config), std::move(connection), requestedAccessMode);
}

base::Future<void> AwgRuntimeFacade::adoptExternalVpn(NetConfig config, std::optional<Connection> connection,
                                                      AccessMode requestedAccessMode) {
    // The tunnel already runs, so the stage is written as connected without waiting for a
    // callback. Unlike a start, this keeps the configured path and its revision.
    change({.vpnStage = VpnStage::connected,
            .p2pConnected = false,
            .vpnConnectivityReady = false,
            .recoveryPhase = AwgRecoveryPhase::none,
            .userIntentUp = true,
            .clearRecoveryId = true});
    return _core.adoptExternalVpn(std::move(config), std::move(connection), requestedAccessMode);
}

base::Future<void> AwgRuntimeFacade::disconnectWith(bool notifyPeer, bool preserveUserIntent) {
    AwgRuntimeState::Changes before{.recoveryPhase = AwgRecoveryPhase::none, .clearRecoveryId = true};
    // Left unset, the field keeps the present intent through the disconnect.
    if (!preserveUserIntent) before.userIntentUp = false;
    change(before);
    const base::LifetimeWatch alive = _lifetime.watch();
    co_await _core.disconnect(notifyPeer, preserveUserIntent);
    if (!alive) co_return;
    // Reached only when the core's disconnect succeeded; after an error the last reported stage
    // remains. The values become absent, not "disconnected" or false.
    change({.clearVpnStage = true, .clearP2pConnected = true, .clearVpnConnectivityReady = true});
}

base::Future<std::optional<VpnStage>> AwgRuntimeFacade::getStatus() {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::optional<VpnStage> stage = co_await _core.getStatus();
    // An absent stage is returned to the caller but does not erase the known one.
    if (alive && stage) change({.vpnStage = stage});
    co_return stage;
}

base::Future<std::optional<AwgRuntimeSnapshot>> AwgRuntimeFacade::getRuntimeSnapshot() {
    const std::optional<std::string> text = co_await _core.getRuntimeConfiguration();
    if (!text || text->empty()) co_return std::nullopt;
    co_return AwgRuntimeSnapshot::parse(*text);
}

void AwgRuntimeFacade::setUserIntent(bool up) {
    // The core goes first: if it throws, neither the intent nor the revision here has moved.
    _core.setUserIntent(up);
    change({.configuredPathRevision = _state.configuredPathRevision + 1, .userIntentUp = up});
}

void AwgRuntimeFacade::_handleVpnStageChanged(VpnStage stage) {
    publish(AwgVpnStageChanged{stage});
    AwgRuntimeState::Changes changes{.vpnStage = stage};
    // Other stages leave the intent alone, so a tunnel that drops by itself still counts as
    // wanted.
    if (stage == VpnStage::userDisconnected) changes.userIntentUp = false;
    change(changes);
}

void AwgRuntimeFacade::_handleConfiguredPathChanged(bool p2p, bool ipv6) {
    // Built before the change so that state and event share one revision: at 7, both get 8.
    const AwgConfiguredPathChanged event(p2p, ipv6, _state.configuredPathRevision + 1);
    change({.configuredP2p = event.p2p, .configuredP2pIpv6 = event.ipv6, .configuredPathRevision = event.revision});
    publish(event);
}

void AwgRuntimeFacade::_handleRecoveryFailed(const std::string& recoveryId, bool tunnelStopped,
                                             std::exception_ptr error) {
    // One failure gives two events, the first naming the recovery and the second carrying the
    // error. The state is not touched; the phase arrives through the recovery-state callback.
    publish(AwgRecoveryFailed{recoveryId, tunnelStopped});
    publish(AwgRuntimeErrorOccurred{std::move(error)});
}

}  // namespace lumvale
