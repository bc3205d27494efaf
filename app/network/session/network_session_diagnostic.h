#pragma once
// One record per event the reducer applied to an attempt, kept for whoever
// inspects a session by hand; nothing in the client reads it back.
#include "app/network/session/network_session_types.h"
#include "base/json.h"

#include <optional>
#include <string>

namespace lumvale {

struct NetworkSessionDiagnostic {
    NetworkSessionEventType type = NetworkSessionEventType::connectRequested;
    int attemptId = 0;
    // The phase the event led to.
    NetworkSessionPhase phase = NetworkSessionPhase::idle;
    // The event's snake_case label of what raised it, and its details (an object).
    std::optional<std::string> reason;
    base::Json details = base::Json::object();

    friend bool operator==(const NetworkSessionDiagnostic&, const NetworkSessionDiagnostic&) = default;
};

}  // namespace lumvale
