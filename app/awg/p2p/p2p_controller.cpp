/*
 * Supplies the controller states' names and derives a session's identifier from its connection,
 * falling back from id to target to a fixed text.
 */
#include "app/awg/p2p/p2p_controller.h"

#include "app/utils/text_util.h"

namespace lumvale {

std::string_view p2pControllerStateName(P2PControllerState state) {
    switch (state) {
        case P2PControllerState::stopped: return "stopped";
        case P2PControllerState::relay: return "relay";
        case P2PControllerState::negotiating: return "negotiating";
        case P2PControllerState::p2pActive: return "p2pActive";
        case P2PControllerState::recovering: return "recovering";
    }
    return "stopped";
}

std::string p2pVpnSessionId(const std::optional<Connection>& connection) {
    // White space alone counts as no id.
    const std::string id = text_util::trimmed(connection ? connection->id.value_or("") : "");
    if (!id.empty()) return id;
    const std::string target = text_util::trimmed(connection ? connection->target.value_or("") : "");
    // Target "a" gives "target:a"; connections with neither id nor target all share "target:none".
    return "target:" + (target.empty() ? std::string("none") : target);
}

}  // namespace lumvale
