#pragma once
// What an access-mode change of the running tunnel came to, for the session
// coordinator: applied, unnecessary, rolled back, in need of a full
// reconnect, failed, or impossible on this tunnel.
//
// A plain value; any thread. The statuses are compared and logged by name:
// other parts of the system list them in another order, so code never relies
// on their position.
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumvale {

enum class AwgAccessModeUpdateStatus { updated, noChange, rolledBack, reconnectRequired, failed, unsupported };

std::string_view awgAccessModeUpdateStatusName(AwgAccessModeUpdateStatus status);

struct AwgAccessModeUpdateResult {
    AwgAccessModeUpdateStatus status = AwgAccessModeUpdateStatus::unsupported;
    std::exception_ptr error;                 // null when none
    std::optional<std::int64_t> configVersion;  // the ledger's version after an applied change
    // Step name and whole milliseconds of each step of the transaction that ran,
    // in the order they ran; empty unless a transaction ran.
    std::vector<std::pair<std::string, std::int64_t>> diagnostics;
};

}  // namespace lumvale
