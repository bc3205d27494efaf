/*
 * Drives an access-mode plan through the update transaction with fake callbacks that record their
 * names, advance a fake clock and fail on demand. A table gives, for one set of failing steps, the
 * expected call order, outcome, phase timings and error text. The peer-policy callback serves
 * three steps, so it tells them apart by the shared write count and failure flag, which every run
 * starts afresh. Two further tests cover a key that breaks the plan before any write and the
 * update id inside a version conflict.
 */
#include "app/network/session/access_mode/access_mode_update_transaction.h"

#include "app/network/session/access_mode/access_mode_errors.h"
#include "base/async/combinators.h"
#include "base/async/fake_clock.h"
#include "base/async/uncaught.h"
#include "tests/app/network/session/access_mode/access_mode_fixtures.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace lumvale;
using namespace test::access_mode;
using namespace std::chrono_literals;

using Timings = std::vector<std::pair<std::string, std::int64_t>>;
using Calls = std::vector<std::string>;

// Each step takes its own time on the fake clock, so a timing shows which step it measured.
struct Step {
    // The name is the entry in the call list, the key looked up in the failing set and the start
    // of the error text, so "target" gives "target failed". Renaming a step means changing the
    // table's strings too.
    const char* name;
    std::chrono::milliseconds takes;
};
constexpr Step kPreApply{"preApply", 3ms};
constexpr Step kNativeApply{"nativeApply", 5ms};
constexpr Step kNativeCleanup{"nativeCleanup", 7ms};
constexpr Step kTarget{"target", 11ms};
// Zero because the commit callback does not advance the clock, and no row expects a timing for it.
constexpr Step kCommit{"commit", 0ms};
constexpr Step kNativeRollback{"nativeRollback", 13ms};
constexpr Step kPeerRollback{"peerRollback", 17ms};

struct TransactionCase {
    const char* name;
    bool routesChange;
    std::set<std::string> failing;  // steps that fail; a failing commit is a refused one
    // The answer given for whatever error the transaction asks about. With a failing preApply,
    // true expects no rollback write and false expects one.
    bool rejectedBeforeApply;
    Calls calls;
    AccessModeTransactionOutcome outcome;
    Timings timings;
    const char* error;  // empty when applied
};

class AccessModeUpdateTransactionRuns : public testing::TestWithParam<TransactionCase> {
protected:
    // The update id passed here must match the one spelled out in kConflict, because the refused
    // commit puts it into its message.
    AccessModeUpdatePlan plan() const {
        const NetConfig current = config({cloudPeer("10.0.0.0/24")});
        const NetConfig requested = config({cloudPeer(GetParam().routesChange ? "10.3.0.0/16" : "10.0.0.0/24")});
        return AccessModeUpdatePlan::create(requested, 41, current, std::nullopt, "access-mode-1");
    }

    // The call is recorded and its time spent before failure is decided. A failing step therefore
    // shows in the calls and moves the clock, yet the table expects no timing for it:
    // NativeApplyFails spends 5 ms in nativeApply but lists no nativeRouteApplyMs.
    base::Future<void> run(const Step& step) {
        calls.push_back(step.name);
        clock.advance(step.takes);
        if (!GetParam().failing.contains(step.name)) return base::completed();
        failed = true;
        return base::Future<void>::error(std::make_exception_ptr(std::runtime_error(std::string(step.name) + " failed")));
    }

    // The callbacks hold a pointer to the fixture, so the transaction must not outlive it. The
    // peer callback keeps its own copy of the plan to build the expected texts from.
    AccessModeUpdateTransaction transaction(const AccessModeUpdatePlan& built) {
        return AccessModeUpdateTransaction(
            {// The texts can be equal (same routes): the write's place tells the step.
             .applyPeerPolicy =
                 [this, built](const std::string& text) {
                     // The first write is the pre-apply whatever happens later; after it, the
                     // failure flag separates rollback from target. When preApply fails, write 0
                     // is kPreApply and sets the flag, so write 1 is taken as kPeerRollback.
                     const bool first = peerWrites++ == 0;
                     const Step& step = first ? kPreApply : failed ? kPeerRollback : kTarget;
                     // Comparing addresses works because step is a reference to one of the
                     // constants, not a copy.
                     EXPECT_EQ(text, first              ? built.buildPreApplyUapi()
                                     : &step == &kTarget ? built.buildTargetUapi()
                                                         : built.buildRollbackUapi());
                     return run(step);
                 },
             .applyNativeRoutes = [this](const AccessModeUpdatePlan&) { return run(kNativeApply); },
             .cleanupNativeRoutes = [this](const AccessModeUpdatePlan&) { return run(kNativeCleanup); },
             .rollbackNativeRoutes = [this](const AccessModeUpdatePlan&) { return run(kNativeRollback); },
             .commitPlan =
                 [this](const AccessModeUpdatePlan&) {
                     // This bypasses run() because a refused commit is a false value, not an
                     // error. Setting the flag here makes the peer write that follows count as the
                     // rollback.
                     calls.push_back(kCommit.name);
                     failed = GetParam().failing.contains(kCommit.name);
                     return base::Future<bool>::value(!failed);
                 },
             .isRejectedBeforeApply = [](std::exception_ptr) { return GetParam().rejectedBeforeApply; }},
            clock);
    }

    base::FakeClock clock;
    Calls calls;
    int peerWrites = 0;
    bool failed = false;
};

TEST_P(AccessModeUpdateTransactionRuns, StepsAndRollback) {
    const AccessModeUpdatePlan built = plan();
    const AccessModeTransactionResult result = test::await(transaction(built).execute(built));

    EXPECT_EQ(calls, GetParam().calls);
    // Compared by name so that a mismatch prints readable words.
    EXPECT_EQ(accessModeTransactionOutcomeName(result.outcome), accessModeTransactionOutcomeName(GetParam().outcome));
    EXPECT_EQ(result.phaseTimings, GetParam().timings);
    EXPECT_STREQ(result.error ? base::describeException(result.error) : "", GetParam().error);
}

const Calls kApplied{"preApply", "nativeApply", "nativeCleanup", "target", "commit"};
// The peerCleanupMs entry times the target write, 11 ms, while nativeRouteCleanupMs times the
// native cleanup, 7 ms.
const Timings kAppliedTimings{
    {"peerPreApplyMs", 3}, {"nativeRouteApplyMs", 5}, {"nativeRouteCleanupMs", 7}, {"peerCleanupMs", 11}};
const char* const kConflict = "Access-mode config version changed while applying access-mode-1.";

// Rows ending in rolledBack had no failing rollback step, or needed no rollback at all. One
// failing rollback step is enough for reconnectRequired, and its error is appended in brackets
// after the first cause. Native routes are rolled back before the peer policy.
INSTANTIATE_TEST_SUITE_P(
    Table, AccessModeUpdateTransactionRuns,
    testing::Values(
        TransactionCase{"Applied", true, {}, false, kApplied, AccessModeTransactionOutcome::applied, kAppliedTimings, ""},
        TransactionCase{"SameRoutesTouchNoNativeRoute", false, {}, false, {"preApply", "target", "commit"},
                        AccessModeTransactionOutcome::applied, {{"peerPreApplyMs", 3}, {"peerCleanupMs", 11}}, ""},
        TransactionCase{"NativeApplyFails", true, {"nativeApply"}, false,
                        {"preApply", "nativeApply", "nativeRollback", "peerRollback"},
                        AccessModeTransactionOutcome::rolledBack,
                        {{"peerPreApplyMs", 3}, {"nativeRouteRollbackMs", 13}, {"peerRollbackMs", 17}},
                        "nativeApply failed"},
        TransactionCase{"PreApplyRejectedBeforeApplyWritesNoRollback", true, {"preApply"}, true, {"preApply"},
                        AccessModeTransactionOutcome::rolledBack, {}, "preApply failed"},
        TransactionCase{"PreApplyFailsAfterAWrite", true, {"preApply"}, false, {"preApply", "peerRollback"},
                        AccessModeTransactionOutcome::rolledBack, {{"peerRollbackMs", 17}}, "preApply failed"},
        TransactionCase{"LedgerMovedMeanwhile", true, {"commit"}, false,
                        {"preApply", "nativeApply", "nativeCleanup", "target", "commit", "nativeRollback",
                         "peerRollback"},
                        AccessModeTransactionOutcome::rolledBack,
                        {{"peerPreApplyMs", 3},
                         {"nativeRouteApplyMs", 5},
                         {"nativeRouteCleanupMs", 7},
                         {"peerCleanupMs", 11},
                         {"nativeRouteRollbackMs", 13},
                         {"peerRollbackMs", 17}},
                        kConflict},
        // The second rollback step still runs after the first one failed.
        TransactionCase{"BothRollbackStepsFail", true, {"target", "nativeRollback", "peerRollback"}, false,
                        {"preApply", "nativeApply", "nativeCleanup", "target", "nativeRollback", "peerRollback"},
                        AccessModeTransactionOutcome::reconnectRequired,
                        {{"peerPreApplyMs", 3}, {"nativeRouteApplyMs", 5}, {"nativeRouteCleanupMs", 7}},
                        "target failed; rollback failed: [nativeRollback failed, peerRollback failed]"},
        TransactionCase{"NativeRollbackFails", true, {"nativeCleanup", "nativeRollback"}, false,
                        {"preApply", "nativeApply", "nativeCleanup", "nativeRollback", "peerRollback"},
                        AccessModeTransactionOutcome::reconnectRequired,
                        {{"peerPreApplyMs", 3}, {"nativeRouteApplyMs", 5}, {"peerRollbackMs", 17}},
                        "nativeCleanup failed; rollback failed: [nativeRollback failed]"}),
    [](const testing::TestParamInfo<TransactionCase>& info) { return std::string(info.param.name); });

TEST(AccessModeUpdateTransaction, AKeyThatCannotBeWrittenFailsBeforeAnyWrite) {
    const NetConfig current = config({cloudPeer("10.0.0.0/24")});
    AccessModeUpdatePlan plan =
        AccessModeUpdatePlan::create(config({cloudPeer("10.3.0.0/16")}), 0, current, std::nullopt, "access-mode-2");
    // The key is spoiled after create() has succeeded, so the failure has to arise while the
    // transaction executes.
    plan.activePeer.publicKey = "not a key";
    base::FakeClock clock;
    int writes = 0;
    // One generic lambda fits the callback taking a text as well as those taking a plan, so a
    // single counter covers all four write paths.
    const auto count = [&](const auto&) {
        ++writes;
        return base::completed();
    };
    AccessModeUpdateTransaction transaction({.applyPeerPolicy = count,
                                             .applyNativeRoutes = count,
                                             .cleanupNativeRoutes = count,
                                             .rollbackNativeRoutes = count,
                                             .commitPlan = [](const AccessModeUpdatePlan&) {
                                                 return base::Future<bool>::value(true);
                                             },
                                             .isRejectedBeforeApply = [](std::exception_ptr) { return false; }},
                                            clock);

    const AccessModeTransactionResult result = test::await(transaction.execute(plan));

    // The bad key comes back inside the result instead of failing the future, and the outcome is
    // rolledBack although there was nothing to undo.
    EXPECT_EQ(result.outcome, AccessModeTransactionOutcome::rolledBack);
    EXPECT_EQ(writes, 0);
    EXPECT_THROW(std::rethrow_exception(result.error), std::invalid_argument);
}

TEST(AccessModeUpdateTransaction, AVersionConflictCarriesTheUpdateId) {
    // An id with a suffix shows that the text is carried whole, both through the accessor and in
    // the message.
    const AccessModeConfigVersionConflict conflict("access-mode-3-retry");
    EXPECT_EQ(conflict.updateId(), "access-mode-3-retry");
    EXPECT_STREQ(conflict.what(), "Access-mode config version changed while applying access-mode-3-retry.");
}

}  // namespace
