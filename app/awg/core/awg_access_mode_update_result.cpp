/*
 * Turns an update status into the text of its enumerator.
 */
#include "app/awg/core/awg_access_mode_update_result.h"

namespace lumvale {

std::string_view awgAccessModeUpdateStatusName(AwgAccessModeUpdateStatus status) {
    switch (status) {
        case AwgAccessModeUpdateStatus::updated: return "updated";
        case AwgAccessModeUpdateStatus::noChange: return "noChange";
        case AwgAccessModeUpdateStatus::rolledBack: return "rolledBack";
        case AwgAccessModeUpdateStatus::reconnectRequired: return "reconnectRequired";
        case AwgAccessModeUpdateStatus::failed: return "failed";
        case AwgAccessModeUpdateStatus::unsupported: return "unsupported";
    }
    // Reached only by a value outside the enumerators; without a default case, compilers can warn
    // about a status that lacks a name.
    return "unknown";
}

}  // namespace lumvale
