/*
 * Gives failure reasons their log names and decides which of them the screens word themselves.
 * Both functions are stateless switches over the same enum, but they react differently to a new
 * reason: the name switch has no default, so a compiler that checks enum switches can warn about
 * the gap, while the text switch quietly answers false.
 */
#include "app/network/session/network_session_types.h"

namespace lumvale {

// Returns string literals, so the pointer stays valid for the whole run and nobody frees it.
const char* networkFailureReasonName(NetworkFailureReason reason) {
    switch (reason) {
        case NetworkFailureReason::invalidCode: return "invalidCode";
        case NetworkFailureReason::invalidCodeLocalLock: return "invalidCodeLocalLock";
        case NetworkFailureReason::accessCodeNetworkError: return "accessCodeNetworkError";
        case NetworkFailureReason::deviceOffline: return "deviceOffline";
        case NetworkFailureReason::controlPlaneUnavailable: return "controlPlaneUnavailable";
        case NetworkFailureReason::vpnRouteUnavailable: return "vpnRouteUnavailable";
        case NetworkFailureReason::controlPlaneTlsFailure: return "controlPlaneTlsFailure";
        case NetworkFailureReason::deviceLimitExceeded: return "deviceLimitExceeded";
        case NetworkFailureReason::rateLimited: return "rateLimited";
        case NetworkFailureReason::serverRateLimited: return "serverRateLimited";
        case NetworkFailureReason::missingNetworkId: return "missingNetworkId";
        case NetworkFailureReason::cloudConnectFailed: return "cloudConnectFailed";
        case NetworkFailureReason::vpnPermissionDenied: return "vpnPermissionDenied";
        case NetworkFailureReason::vpnStartTimeout: return "vpnStartTimeout";
        case NetworkFailureReason::awgConnectFailed: return "awgConnectFailed";
        case NetworkFailureReason::p2pTimeout: return "p2pTimeout";
        case NetworkFailureReason::removedOrStopped: return "removedOrStopped";
        case NetworkFailureReason::serverStopped: return "serverStopped";
        case NetworkFailureReason::outOfData: return "outOfData";
        case NetworkFailureReason::timeout: return "timeout";
        case NetworkFailureReason::offline: return "offline";
        case NetworkFailureReason::alreadyJoinedOtherNetwork: return "alreadyJoinedOtherNetwork";
        case NetworkFailureReason::invalidTimestamp: return "invalidTimestamp";
    }
    // Reached only by a value outside the enumerators, such as a cast integer; running off the end
    // of a non-void function would be undefined behaviour.
    return "unknown";
}

bool networkFailureHasScreenText(NetworkFailureReason reason) {
    switch (reason) {
        case NetworkFailureReason::invalidTimestamp:
        case NetworkFailureReason::vpnPermissionDenied:
        case NetworkFailureReason::accessCodeNetworkError:
        case NetworkFailureReason::deviceOffline:
        case NetworkFailureReason::controlPlaneUnavailable:
        case NetworkFailureReason::vpnRouteUnavailable:
        case NetworkFailureReason::controlPlaneTlsFailure:
            return true;
        // A reason not listed above counts as having no screen text, so a result's own message may
        // be shown for it: deviceOffline gives true, rateLimited false.
        default:
            return false;
    }
}

}  // namespace lumvale
