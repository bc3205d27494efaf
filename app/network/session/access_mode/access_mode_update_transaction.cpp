/*
 * Applies an access-mode plan as an ordered run of awaited steps and, when one throws, undoes what
 * may have taken effect. `execute` hands the plan to the coroutine `run`, where two flags record
 * whether the peer policy and the native routes may have changed. A failure in any step ends up in
 * one place, and the rollback after it reads those flags and picks the outcome. Of what `execute`
 * passes on, only the clock goes by reference, so it must outlive the returned work.
 */
#include "app/network/session/access_mode/access_mode_update_transaction.h"

#include "app/network/session/access_mode/access_mode_errors.h"
#include "app/utils/text_util.h"
#include "base/async/elapsed.h"
#include "base/async/uncaught.h"

namespace lumvale {
namespace {

using Operations = AccessModeUpdateTransaction::Operations;

// A check that fails proves nothing: the write may have been applied.
bool rejectedBeforeApply(const Operations& operations, std::exception_ptr error) noexcept {
    try {
        return operations.isRejectedBeforeApply && operations.isRejectedBeforeApply(error);
    } catch (...) {
        return false;
    }
}

// The steps' times, each recorded only when its step succeeded.
class PhaseTimer {
public:
    PhaseTimer(base::Clock& clock, AccessModeTransactionResult& result) : _clock(clock), _result(result) {}

    // Only one start time is kept, so each step calls this just before its await; otherwise its
    // time would include the step before.
    void start() { _start = _clock.monotonicNow(); }
    void succeeded(const char* name) { _result.phaseTimings.emplace_back(name, base::millisecondsSince(_clock, _start)); }

private:
    base::Clock& _clock;
    AccessModeTransactionResult& _result;
    base::Clock::MonotonicTime _start;
};

// Copies of the operations and the plan: the work owns what it uses.
base::Future<AccessModeTransactionResult> run(Operations operations, AccessModeUpdatePlan plan, base::Clock& clock) {
    AccessModeTransactionResult result;
    PhaseTimer timer(clock, result);
    bool peerPolicyTouched = false;
    bool nativeRoutesTouched = false;
    std::string rollbackText;
    std::exception_ptr failure;
    try {
        // All three texts first: the policy is never widened without a way back.
        const std::string preApplyText = plan.buildPreApplyUapi();
        const std::string targetText = plan.buildTargetUapi();
        rollbackText = plan.buildRollbackUapi();

        // Set before the await, so that a write that throws is still rolled back. A proven
        // rejection below clears it again, and then nothing is undone.
        peerPolicyTouched = true;
        timer.start();
        try {
            co_await operations.applyPeerPolicy(preApplyText);
        } catch (...) {
            if (rejectedBeforeApply(operations, std::current_exception())) peerPolicyTouched = false;
            throw;
        }
        timer.succeeded("peerPreApplyMs");

        if (!plan.routeDelta.isEmpty()) {
            nativeRoutesTouched = true;
            timer.start();
            co_await operations.applyNativeRoutes(plan);
            timer.succeeded("nativeRouteApplyMs");
            timer.start();
            co_await operations.cleanupNativeRoutes(plan);
            timer.succeeded("nativeRouteCleanupMs");
        }

        timer.start();
        co_await operations.applyPeerPolicy(targetText);
        timer.succeeded("peerCleanupMs");

        // A refused commit is turned into an exception, so it takes the same rollback path as a
        // failed step.
        if (!co_await operations.commitPlan(plan)) throw AccessModeConfigVersionConflict(plan.updateId);
    } catch (...) {
        // Only stored here: C++ allows no co_await inside a catch handler, and the rollback has to
        // await.
        failure = std::current_exception();
    }
    if (!failure) {
        result.outcome = AccessModeTransactionOutcome::applied;
        co_return result;
    }

    std::vector<std::string> rollbackErrors;
    if (nativeRoutesTouched) {
        timer.start();
        try {
            co_await operations.rollbackNativeRoutes(plan);
            timer.succeeded("nativeRouteRollbackMs");
        } catch (...) {
            rollbackErrors.emplace_back(base::describeException(std::current_exception()));
        }
    }
    // Tried even when the route rollback has just failed, so one failing undo does not prevent the
    // other.
    if (peerPolicyTouched) {
        timer.start();
        try {
            co_await operations.applyPeerPolicy(rollbackText);
            timer.succeeded("peerRollbackMs");
        } catch (...) {
            rollbackErrors.emplace_back(base::describeException(std::current_exception()));
        }
    }
    // Example: cleanupNativeRoutes throws and both undo steps succeed. The outcome is rolledBack,
    // with timings for peerPreApplyMs, nativeRouteApplyMs, nativeRouteRollbackMs and
    // peerRollbackMs. A failure that left both flags false also lands here.
    if (rollbackErrors.empty()) {
        result.outcome = AccessModeTransactionOutcome::rolledBack;
        result.error = failure;
    } else {
        result.outcome = AccessModeTransactionOutcome::reconnectRequired;
        result.error = std::make_exception_ptr(AccessModeStateError(
            std::string(base::describeException(failure)) + "; rollback failed: [" +
            text_util::join(rollbackErrors, ", ") + "]"));
    }
    co_return result;
}

}  // namespace

std::string_view accessModeTransactionOutcomeName(AccessModeTransactionOutcome outcome) {
    switch (outcome) {
        case AccessModeTransactionOutcome::applied: return "applied";
        case AccessModeTransactionOutcome::rolledBack: return "rolledBack";
        case AccessModeTransactionOutcome::reconnectRequired: return "reconnectRequired";
    }
    // Reached only by a value that is none of the enumerators.
    return "reconnectRequired";
}

base::Future<AccessModeTransactionResult> AccessModeUpdateTransaction::execute(const AccessModeUpdatePlan& plan) const {
    return run(_operations, plan, _clock);
}

}  // namespace lumvale
