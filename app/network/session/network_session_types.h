#pragma once
// The vocabulary of one network session: where an attempt stands, what happened
// to it, why it failed and what started it. The order of every enum is part of
// the interface (the screen status treats the phases from validatingAccessCode
// to startingAwg as one range, and the screens index the failure reasons).

namespace lumvale {

enum class NetworkSessionPhase {
    idle,
    validatingAccessCode,
    joiningNetwork,
    fetchingConfig,
    disconnectingPrevious,
    startingAwg,
    connected,
    disconnecting,
    failed,
    removed,
    stopped,
    suspended,
};

enum class NetworkSessionEventType {
    connectRequested,
    accessCodeValidated,
    cloudConfigLoaded,
    awgStartRequested,
    vpnStageChanged,
    p2pStageChanged,
    connected,
    failed,
    timeout,
    disconnected,
    cloudRemoved,
    cloudStopped,
};

enum class NetworkFailureReason {
    invalidCode,
    invalidCodeLocalLock,
    accessCodeNetworkError,
    deviceOffline,
    controlPlaneUnavailable,
    vpnRouteUnavailable,
    controlPlaneTlsFailure,
    deviceLimitExceeded,
    rateLimited,
    serverRateLimited,
    missingNetworkId,
    cloudConnectFailed,
    vpnPermissionDenied,
    vpnStartTimeout,
    awgConnectFailed,
    p2pTimeout,
    removedOrStopped,
    serverStopped,
    outOfData,
    timeout,
    offline,
    alreadyJoinedOtherNetwork,
    invalidTimestamp,
};

// The reason's own name ("vpnPermissionDenied"), as log lines and diagnostics carry it.
const char* networkFailureReasonName(NetworkFailureReason reason);
// The screens have their own texts for these reasons, so a result's own message
// is not shown for them.
bool networkFailureHasScreenText(NetworkFailureReason reason);

// manualRetry is also the source of disconnects and local clean-ups.
enum class NetworkConnectSource { accessCode, qrCode, savedNetwork, networkSwitch, accessModeSwitch, manualRetry };

}  // namespace lumvale
