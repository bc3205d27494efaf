/*
 * Maps the operations and dispositions of a configuration command to fixed text, one switch for
 * each enum.
 */
#include "app/awg/p2p/p2p_config_command.h"

namespace lumvale {

std::string_view p2pConfigOperationName(P2PConfigOperation operation) {
    switch (operation) {
        case P2PConfigOperation::restoreCloud: return "restoreCloud";
        case P2PConfigOperation::installCandidate: return "installCandidate";
        case P2PConfigOperation::validateRoutes: return "validateRoutes";
        case P2PConfigOperation::promoteRoutes: return "promoteRoutes";
        case P2PConfigOperation::rollbackCloud: return "rollbackCloud";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast; the name
    // returned is that of the command's default operation.
    return "installCandidate";
}

std::string_view p2pConfigDispositionName(P2PConfigDisposition disposition) {
    switch (disposition) {
        case P2PConfigDisposition::notWritten: return "notWritten";
        case P2PConfigDisposition::applied: return "applied";
        case P2PConfigDisposition::verified: return "verified";
        case P2PConfigDisposition::rolledBack: return "rolledBack";
        case P2PConfigDisposition::uncertain: return "uncertain";
    }
    // Likewise falls back to the result's default disposition.
    return "notWritten";
}

}  // namespace lumvale
