/*
 * Derives new session states from old ones and turns a state into the one status that the screens
 * show. A change leaves the existing state untouched: copyWith copies it and lays the given
 * changes over the copy. legacyStatus goes by the phase; it looks at the transport flag just in
 * the phases of getting connected, and at the failure reason just in the failed phase.
 */
#include "app/network/session/network_session_state.h"

namespace lumvale {

namespace {

// For fields that have a value at all times: an absent change keeps the old one, and there is no
// way to clear it.
template <class T>
void apply(T& field, const std::optional<T>& change) {
    if (change) field = *change;
}

// For fields that may be empty. Clearing wins over a change given in the same call, and with
// neither the old value stays.
template <class T>
void apply(std::optional<T>& field, const std::optional<T>& change, bool clear) {
    if (clear) {
        field.reset();
    } else if (change) {
        field = change;
    }
}

// The screen status of a failed state with this reason.
NetworkStatus statusForFailure(NetworkFailureReason reason) {
    // Without a default label, compilers that check enum switches can point out a reason not
    // listed here. At run time such a reason would end as cloudError, like the group that breaks.
    switch (reason) {
        case NetworkFailureReason::vpnPermissionDenied:
            return NetworkStatus::denied;
        case NetworkFailureReason::vpnStartTimeout:
        case NetworkFailureReason::awgConnectFailed:
        case NetworkFailureReason::p2pTimeout:
        case NetworkFailureReason::timeout:
            return NetworkStatus::localError;
        case NetworkFailureReason::removedOrStopped:
        case NetworkFailureReason::serverStopped:
        case NetworkFailureReason::outOfData:
            return NetworkStatus::stop;
        case NetworkFailureReason::invalidCode:
        case NetworkFailureReason::invalidCodeLocalLock:
        case NetworkFailureReason::accessCodeNetworkError:
        case NetworkFailureReason::deviceOffline:
        case NetworkFailureReason::controlPlaneUnavailable:
        case NetworkFailureReason::vpnRouteUnavailable:
        case NetworkFailureReason::controlPlaneTlsFailure:
        case NetworkFailureReason::deviceLimitExceeded:
        case NetworkFailureReason::rateLimited:
        case NetworkFailureReason::serverRateLimited:
        case NetworkFailureReason::missingNetworkId:
        case NetworkFailureReason::cloudConnectFailed:
        case NetworkFailureReason::offline:
        case NetworkFailureReason::alreadyJoinedOtherNetwork:
        case NetworkFailureReason::invalidTimestamp:
            break;
    }
    return NetworkStatus::cloudError;
}

}  // namespace

NetworkSessionState NetworkSessionState::initial(std::optional<std::string> activeNetworkId) {
    NetworkSessionState state;
    state._activeNetworkId = std::move(activeNetworkId);
    return state;
}

NetworkSessionState NetworkSessionState::copyWith(const Changes& c) const {
    NetworkSessionState next = *this;
    apply(next._attemptId, c.attemptId);
    apply(next._phase, c.phase);
    // One flag clears both the reason and the message, so that neither is left over from an
    // earlier failure.
    apply(next._failureReason, c.failureReason, c.clearFailure);
    apply(next._message, c.message, c.clearFailure);
    // The fixed false means that the active network can be replaced through copyWith but not
    // emptied; the same holds for the source below.
    apply(next._activeNetworkId, c.activeNetworkId, false);
    apply(next._pendingNetworkId, c.pendingNetworkId, c.clearPending);
    apply(next._connectInfo, c.connectInfo, c.clearConnectInfo);
    apply(next._source, c.source, false);
    apply(next._transportConnected, c.transportConnected);
    apply(next._networkReady, c.networkReady);
    apply(next._checkingConnectivity, c.checkingConnectivity);
    apply(next._p2pConnected, c.p2pConnected);
    apply(next._p2pIpv6, c.p2pIpv6);
    apply(next._remotePublicIp, c.remotePublicIp, c.clearRemotePublicIp);
    apply(next._diagnostics, c.diagnostics);
    return next;
}

NetworkStatus NetworkSessionState::legacyStatus() const {
    switch (_phase) {
        case NetworkSessionPhase::idle:
            return NetworkStatus::disconnected;
        case NetworkSessionPhase::validatingAccessCode:
        case NetworkSessionPhase::joiningNetwork:
        case NetworkSessionPhase::fetchingConfig:
        case NetworkSessionPhase::disconnectingPrevious:
        case NetworkSessionPhase::startingAwg:
            // An access-mode change runs these phases over a tunnel that stays up.
            return _transportConnected ? NetworkStatus::connected : NetworkStatus::connecting;
        case NetworkSessionPhase::connected:
            return NetworkStatus::connected;
        case NetworkSessionPhase::disconnecting:
            return NetworkStatus::disconnecting;
        case NetworkSessionPhase::failed:
            // A failure without a reason is shown as a local error, not as one of the cloud.
            return _failureReason ? statusForFailure(*_failureReason) : NetworkStatus::localError;
        case NetworkSessionPhase::removed:
            return NetworkStatus::remove;
        case NetworkSessionPhase::stopped:
        case NetworkSessionPhase::suspended:
            break;
    }
    return NetworkStatus::stop;
}

}  // namespace lumvale
