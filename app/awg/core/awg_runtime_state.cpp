/*
 * Derives new runtime states from old ones, names recovery phases and tells whether a recovery is
 * stopping the tunnel. copyWith leaves the object it is called on untouched: it merges the old
 * fields with the given Changes, using changed for the optional ones, and returns a new value.
 */
#include "app/awg/core/awg_runtime_state.h"

namespace lumvale {
namespace {

template <class T>
std::optional<T> changed(const std::optional<T>& old, const std::optional<T>& given, bool clear) {
    if (clear) return std::nullopt;
    return given ? given : old;
}

}  // namespace

std::string_view awgRecoveryPhaseName(AwgRecoveryPhase phase) {
    switch (phase) {
        case AwgRecoveryPhase::none: return "none";
        case AwgRecoveryPhase::verifyingCloud: return "verifyingCloud";
        case AwgRecoveryPhase::stoppingForRebuild: return "stoppingForRebuild";
        case AwgRecoveryPhase::startingCloud: return "startingCloud";
        case AwgRecoveryPhase::fallingBack: return "fallingBack";
        case AwgRecoveryPhase::stoppingAfterFailure: return "stoppingAfterFailure";
    }
    return "none";
}

AwgRuntimeState AwgRuntimeState::copyWith(const Changes& changes) const {
    // Starts from the defaults, not from *this, so a field added to the struct must be merged here
    // too, or each copy resets it.
    AwgRuntimeState next;
    next.vpnStage = changed(vpnStage, changes.vpnStage, changes.clearVpnStage);
    next.p2pConnected = changed(p2pConnected, changes.p2pConnected, changes.clearP2pConnected);
    next.configuredP2p = changed(configuredP2p, changes.configuredP2p, changes.clearConfiguredP2p);
    // Shares the clear flag of configuredP2p, so the IPv6 answer does not outlast the peer it
    // describes.
    next.configuredP2pIpv6 = changed(configuredP2pIpv6, changes.configuredP2pIpv6, changes.clearConfiguredP2p);
    next.configuredPathRevision = changes.configuredPathRevision.value_or(configuredPathRevision);
    next.vpnConnectivityReady =
        changed(vpnConnectivityReady, changes.vpnConnectivityReady, changes.clearVpnConnectivityReady);
    next.recoveryId = changed(recoveryId, changes.recoveryId, changes.clearRecoveryId);
    next.recoveryPhase = changes.recoveryPhase.value_or(recoveryPhase);
    next.userIntentUp = changes.userIntentUp.value_or(userIntentUp);
    return next;
}

bool AwgRuntimeState::internalRecoveryActive() const {
    if (!recoveryId || recoveryId->empty()) return false;
    // stoppingForRebuild counts only while the user still wants the tunnel up;
    // stoppingAfterFailure counts either way.
    return (userIntentUp && recoveryPhase == AwgRecoveryPhase::stoppingForRebuild) ||
           recoveryPhase == AwgRecoveryPhase::stoppingAfterFailure;
}

}  // namespace lumvale
