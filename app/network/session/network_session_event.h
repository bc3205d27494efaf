#pragma once
// Something that happened to the session, as the coordinator hands it to the
// reducer. An absent field leaves the state's value as it is (the reducer's
// table names the few defaults).
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/session/network_session_types.h"
#include "base/json.h"

#include <optional>
#include <string>

namespace lumvale {

struct NetworkSessionEvent {
    NetworkSessionEventType type = NetworkSessionEventType::connectRequested;
    int attemptId = 0;
    std::optional<NetworkSessionPhase> phase;
    std::optional<NetworkFailureReason> failureReason;
    std::optional<std::string> message;
    std::optional<std::string> activeNetworkId;
    std::optional<std::string> pendingNetworkId;
    std::optional<NetworkConnectInfoM> connectInfo;
    std::optional<NetworkConnectSource> source;
    std::optional<bool> transportConnected;
    std::optional<bool> networkReady;
    std::optional<bool> checkingConnectivity;
    std::optional<bool> p2pConnected;
    std::optional<bool> p2pIpv6;
    std::optional<std::string> remotePublicIp;
    // A short snake_case label of what raised the event, e.g. "access_code_submitted".
    std::optional<std::string> diagnosticReason;
    // Usually {"networkId": ...}.
    base::Json diagnosticDetails = base::Json::object();
};

}  // namespace lumvale
