#pragma once
// The session's one transition function: the next state from an event and the
// current state. Pure: it reads nothing but its two arguments and never fails.
#include "app/network/session/network_session_event.h"
#include "app/network/session/network_session_state.h"

#include <optional>
#include <string>

namespace lumvale {

class NetworkSessionReducer {
public:
    static NetworkSessionState reduce(const NetworkSessionEvent& event, const NetworkSessionState& state);
};

// Whether a tunnel start error reads as the system refusing the tunnel
// permission; an absent or empty message does not.
bool looksLikeVpnPermissionFailureMessage(const std::optional<std::string>& message);

}  // namespace lumvale
