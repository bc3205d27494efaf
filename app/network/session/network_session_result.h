#pragma once
// What every session operation answers its caller.
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/_models/visit_code_info.h"
#include "app/network/session/network_session_diagnostic.h"
#include "app/network/session/network_session_types.h"

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

struct NetworkSessionResult {
    NetworkSessionPhase phase = NetworkSessionPhase::idle;
    std::optional<NetworkFailureReason> failureReason;
    std::optional<std::string> message;
    // The caught error, when one ended the operation.
    std::exception_ptr error;
    std::optional<std::string> networkId;
    std::optional<NetworkConnectInfoM> connectInfo;
    std::optional<VisitCodeInfo> visitCodeInfo;
    std::optional<int> attemptId;
    std::vector<NetworkSessionDiagnostic> diagnostics;
    // A newer attempt overtook the operation and its outcome was suppressed.
    bool stale = false;
    // False only when an access-mode change was not applied.
    bool requestedConfigurationApplied = true;
};

}  // namespace lumvale
