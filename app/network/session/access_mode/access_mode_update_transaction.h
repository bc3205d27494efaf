#pragma once
// The timed steps of one access-mode change of the running tunnel and their
// rollback: widen the active peer's routes to the old and the new, move the
// platform's routes (only when they change), narrow the peer to the new
// routes, commit. A failed step rolls back what was touched, newest first.
//
// UI thread, like the tunnel runtime that supplies the operations and runs the
// transaction under its configuration lock. It keeps no state between calls;
// each `execute` works on copies of the operations, so the transaction may go
// before the work ends. It does not check what the engine holds after a
// rollback: a failed rollback step only makes the outcome reconnectRequired.
#include "app/network/session/access_mode/access_mode_update_plan.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumvale {

// In this order.
enum class AccessModeTransactionOutcome { applied, rolledBack, reconnectRequired };

std::string_view accessModeTransactionOutcomeName(AccessModeTransactionOutcome outcome);

struct AccessModeTransactionResult {
    AccessModeTransactionOutcome outcome = AccessModeTransactionOutcome::applied;
    // Step name and whole milliseconds of each step that succeeded, in the
    // order the steps ran.
    std::vector<std::pair<std::string, std::int64_t>> phaseTimings;
    // The failure (null when applied): the first step's error when rolled back,
    // an AccessModeStateError naming it and the rollback's errors when a
    // reconnect is required.
    std::exception_ptr error;
};

class AccessModeUpdateTransaction {
public:
    struct Operations {
        // Writes a peer-policy text to the tunnel engine as a configuration update.
        std::function<base::Future<void>(const std::string& uapi)> applyPeerPolicy;
        // Sets the platform's routes to the plan's pre-apply configuration, to its
        // target configuration, and back to the running configuration.
        std::function<base::Future<void>(const AccessModeUpdatePlan&)> applyNativeRoutes;
        std::function<base::Future<void>(const AccessModeUpdatePlan&)> cleanupNativeRoutes;
        std::function<base::Future<void>(const AccessModeUpdatePlan&)> rollbackNativeRoutes;
        // Verifies the engine holds the target configuration and commits the plan
        // to the runtime's ledger; false when the ledger refused it.
        std::function<base::Future<bool>(const AccessModeUpdatePlan&)> commitPlan;
        // True only for an error that proves the engine applied nothing of a write.
        std::function<bool(std::exception_ptr)> isRejectedBeforeApply;
    };

    AccessModeUpdateTransaction(Operations operations, base::Clock& clock)
        : _operations(std::move(operations)), _clock(clock) {}

    // Never fails: every failure is the outcome rolledBack or reconnectRequired
    // with its error.
    base::Future<AccessModeTransactionResult> execute(const AccessModeUpdatePlan& plan) const;

private:
    Operations _operations;
    base::Clock& _clock;
};

}  // namespace lumvale
