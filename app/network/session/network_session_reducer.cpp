/*
 * Computes the next session state from one event and the current state, changing neither of them.
 * The event is first turned into a set of changes, the diagnostics are then extended with the
 * phase that results, and copyWith applies both. A change left empty keeps the old value, so
 * erasing something takes one of the clear flags. A separate text check tells whether a failure
 * message speaks of a refused VPN permission.
 */
#include "app/network/session/network_session_reducer.h"

#include <QString>

namespace lumvale {

namespace {

using Phase = NetworkSessionPhase;
using Type = NetworkSessionEventType;
using Changes = NetworkSessionState::Changes;

// The attempt's diagnostics with one record for this event; a new attempt
// starts its own list.
std::vector<NetworkSessionDiagnostic> diagnosticsAfter(const NetworkSessionEvent& event,
                                                       const NetworkSessionState& state, Phase phase) {
    std::vector<NetworkSessionDiagnostic> diagnostics;
    // With attempt 3 in the state, a connect request for attempt 4 starts an empty list, while one
    // for attempt 3 adds to the existing list. Events of other types add to it whatever their
    // attempt id.
    if (event.type != Type::connectRequested || event.attemptId == state.attemptId()) {
        diagnostics = state.diagnostics();
    }
    // The values are given by position, so they must follow the order of the fields in
    // NetworkSessionDiagnostic.
    diagnostics.push_back(NetworkSessionDiagnostic{
        event.type, event.attemptId, phase, event.diagnosticReason, event.diagnosticDetails});
    return diagnostics;
}

// A direct path that is not up cannot run over IPv6.
std::optional<bool> p2pIpv6Of(const NetworkSessionEvent& event) {
    // True only for an explicit false. An absent p2pConnected falls through, and the event's own
    // IPv6 value, possibly absent, is used.
    if (event.p2pConnected == false) return false;
    return event.p2pIpv6;
}

// Every event that ends the tunnel's use: the five flags down, no peer address.
Changes allDown(Phase phase) {
    // The active network id and the connect info are not touched, so the state still names the
    // network after the tunnel is gone.
    return Changes{.phase = phase,
                   .transportConnected = false,
                   .networkReady = false,
                   .checkingConnectivity = false,
                   .p2pConnected = false,
                   .p2pIpv6 = false,
                   .clearRemotePublicIp = true};
}

Changes changesFor(const NetworkSessionEvent& event, const NetworkSessionState& state) {
    switch (event.type) {
        case Type::connectRequested: {
            Changes changes{.attemptId = event.attemptId,
                            .phase = event.phase.value_or(Phase::fetchingConfig),
                            .pendingNetworkId = event.pendingNetworkId,
                            .source = event.source,
                            .checkingConnectivity = false,
                            .clearFailure = true};
            // An access-mode change is applied to the running tunnel: it stays up meanwhile.
            const bool tunnelStays =
                event.source == NetworkConnectSource::accessModeSwitch && state.transportConnected();
            // For an access-mode switch on a running tunnel these fields stay empty and keep their
            // values. With the transport down, the same source is reset like any other.
            if (!tunnelStays) {
                changes.transportConnected = false;
                changes.networkReady = false;
                changes.p2pConnected = false;
                changes.p2pIpv6 = false;
                changes.clearRemotePublicIp = true;
            }
            return changes;
        }
        case Type::accessCodeValidated:
            return Changes{.attemptId = event.attemptId,
                           .phase = Phase::joiningNetwork,
                           .pendingNetworkId = event.pendingNetworkId,
                           .source = event.source,
                           .clearFailure = true};
        case Type::cloudConfigLoaded:
        case Type::awgStartRequested:
            // The two steps differ only in their phase. The tunnel flags are left out, so they
            // keep describing the old tunnel until another event changes them.
            return Changes{.phase = event.type == Type::cloudConfigLoaded ? Phase::disconnectingPrevious
                                                                          : Phase::startingAwg,
                           .pendingNetworkId = event.pendingNetworkId,
                           .connectInfo = event.connectInfo,
                           .source = event.source,
                           .clearFailure = true};
        case Type::vpnStageChanged:
            // No phase is set: a change of the transport alone neither ends nor completes the
            // session.
            return Changes{.transportConnected = event.transportConnected};
        case Type::p2pStageChanged:
            return Changes{.networkReady = event.networkReady,
                           .checkingConnectivity = event.checkingConnectivity,
                           .p2pConnected = event.p2pConnected,
                           .p2pIpv6 = p2pIpv6Of(event),
                           .remotePublicIp = event.remotePublicIp};
        case Type::connected:
            // An event without details means transport up and no check running, whereas
            // networkReady and p2pConnected keep their values. The pending id is cleared but not
            // copied over, so the event has to carry the new activeNetworkId.
            return Changes{.phase = Phase::connected,
                           .activeNetworkId = event.activeNetworkId,
                           .connectInfo = event.connectInfo,
                           .source = event.source,
                           .transportConnected = event.transportConnected.value_or(true),
                           .networkReady = event.networkReady,
                           .checkingConnectivity = event.checkingConnectivity.value_or(false),
                           .p2pConnected = event.p2pConnected,
                           .p2pIpv6 = p2pIpv6Of(event),
                           .remotePublicIp = event.remotePublicIp,
                           .clearFailure = true,
                           .clearPending = true};
        case Type::failed:
        case Type::timeout: {
            Changes changes = allDown(Phase::failed);
            changes.failureReason = event.failureReason;
            changes.message = event.message;
            changes.pendingNetworkId = event.pendingNetworkId;
            changes.connectInfo = event.connectInfo;
            changes.source = event.source;
            // A failed switch has already let go of the old tunnel, whatever it still reports.
            changes.transportConnected.reset();
            if (event.source == NetworkConnectSource::networkSwitch) changes.transportConnected = false;
            return changes;
        }
        case Type::disconnected: {
            Changes changes = allDown(Phase::idle);
            changes.clearPending = true;
            changes.clearFailure = true;
            return changes;
        }
        case Type::cloudRemoved: {
            Changes changes = allDown(Phase::removed);
            // The reason is fixed here and one in the event is ignored, unlike cloudStopped, where
            // the event's own reason comes first.
            changes.failureReason = NetworkFailureReason::removedOrStopped;
            return changes;
        }
        case Type::cloudStopped: {
            Changes changes = allDown(Phase::stopped);
            changes.failureReason = event.failureReason.value_or(NetworkFailureReason::serverStopped);
            return changes;
        }
    }
    // An event type without a case changes no field, yet reduce still records it in the
    // diagnostics.
    return Changes{};
}

}  // namespace

NetworkSessionState NetworkSessionReducer::reduce(const NetworkSessionEvent& event, const NetworkSessionState& state) {
    Changes changes = changesFor(event, state);
    // Has to follow changesFor, because the record holds the resulting phase. An event that sets
    // none, such as vpnStageChanged, is recorded with the current one.
    changes.diagnostics = diagnosticsAfter(event, state, changes.phase.value_or(state.phase()));
    return state.copyWith(changes);
}

bool looksLikeVpnPermissionFailureMessage(const std::optional<std::string>& message) {
    if (!message || message->empty()) return false;
    // The text is lowered once, so every search string below must be in lower case.
    const QString text = QString::fromStdString(*message).toLower();
    if (text.contains(QLatin1String("nevpnerrordomain code=5")) || text.contains(QLatin1String("vpn_not_authorized"))) {
        return true;
    }
    // Other wording counts only for a failed native start, where a refused permission is what it usually means.
    if (!text.contains(QLatin1String("native_start_failed"))) return false;
    // The two words may stand apart: "native_start_failed: permission was denied" matches through
    // the second test. "Permission denied" without the native start marker has already returned
    // false.
    return text.contains(QLatin1String("permission denied")) ||
           (text.contains(QLatin1String("permission")) && text.contains(QLatin1String("denied")));
}

}  // namespace lumvale
