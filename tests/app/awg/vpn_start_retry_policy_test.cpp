/*
 * Checks the decisions taken after a failed tunnel start, each made from a std::exception_ptr
 * alone: whether to start again, whether repairing the Windows service could help, which text the
 * user sees and whether the tunnel already has another owner. A table feeds the same error to the
 * retry and repair decisions, so every row fixes both answers. The last test runs the repair
 * wrapper over scripted failures. Its futures are read only after the fake clock has been flushed.
 */
#include "app/awg/vpn_start_retry_policy.h"

#include "app/utils/io_exceptions.h"
#include "base/async/combinators.h"
#include "base/async/fake_clock.h"
#include "engine/platform_exception.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using engine::EncodableMap;
using engine::PlatformException;

// Takes the concrete exception by value because make_exception_ptr stores the static type E.
// Passing a reference to a base class would slice the object, and decisions that look at the type
// would then see the wrong one.
template <class E>
std::exception_ptr error(E e) {
    return std::make_exception_ptr(std::move(e));
}

struct RetryCase {
    // Becomes part of the generated test name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::exception_ptr error;
    bool retry;
    // Independent of `retry`: a repairable error is not retried directly, since starting again
    // without a repair would fail in the same way.
    bool repairable;
};

class VpnStartRetryPolicy : public ::testing::TestWithParam<RetryCase> {};

TEST_P(VpnStartRetryPolicy, RetriesOnlyTransientFailuresAndRepairsOnlyAMissingOrForeignService) {
    EXPECT_EQ(shouldRetryVpnStart(GetParam().error), GetParam().retry);
    EXPECT_EQ(isWindowsVpnServiceRepairable(GetParam().error), GetParam().repairable);
    // The prompt has to exist exactly when a repair is possible, otherwise the user would be
    // offered a repair that cannot run, or none where one could.
    EXPECT_EQ(windowsVpnRepairPrompt(GetParam().error).has_value(), GetParam().repairable);
}

// For vpn_service_start_failed the code alone does not decide; the details do. A currentState of 2
// or 3 is retried and 1 is not, and an apiError of 1722 or 1055 is retried. The state counts only
// as a number: the text "2" gives no retry, and neither do absent details.
INSTANTIATE_TEST_SUITE_P(
    Table, VpnStartRetryPolicy,
    ::testing::Values(
        RetryCase{"Stale", error(StaleVpnOperationException("vpn-start-1")), false, false},
        RetryCase{"TimeOut", error(base::TimeoutException(base::Duration(5000))), true, false},
        RetryCase{"Socket", error(SocketException("connection reset")), true, false},
        RetryCase{"OtherError", error(std::runtime_error("boom")), false, false},
        RetryCase{"NotInstalled", error(PlatformException("vpn_service_not_installed", "missing")), false, true},
        RetryCase{"BinaryMismatch", error(PlatformException("vpn_service_binary_mismatch", "old")), false, true},
        RetryCase{"AccessDenied", error(PlatformException("vpn_service_access_denied", "no")), false, false},
        RetryCase{"ConfigInvalid", error(PlatformException("vpn_config_invalid", "bad")), false, false},
        RetryCase{"ServiceStoppedWithExitCode",
                  error(PlatformException("vpn_service_start_failed", "x",
                                          EncodableMap{{"currentState", 1}, {"dwWin32ExitCode", 1066}})),
                  false, false},
        RetryCase{"ServiceStartPending",
                  error(PlatformException("vpn_service_start_failed", "x", EncodableMap{{"currentState", 2}})), true,
                  false},
        RetryCase{"ServiceStopPending",
                  error(PlatformException("vpn_service_start_failed", "x", EncodableMap{{"currentState", 3}})), true,
                  false},
        RetryCase{"RpcServerUnavailable",
                  error(PlatformException("vpn_service_start_failed", "x", EncodableMap{{"apiError", 1722}})), true,
                  false},
        RetryCase{"DatabaseLocked",
                  error(PlatformException("vpn_service_start_failed", "x", EncodableMap{{"apiError", 1055}})), true,
                  false},
        RetryCase{"StateAsText",
                  error(PlatformException("vpn_service_start_failed", "x", EncodableMap{{"currentState", "2"}})),
                  false, false},
        RetryCase{"ServiceStartFailedWithoutDetails", error(PlatformException("vpn_service_start_failed", "x")),
                  false, false},
        RetryCase{"ChannelError", error(PlatformException("channel-error", "lost")), true, false},
        RetryCase{"Unavailable", error(PlatformException("unavailable", "later")), true, false},
        RetryCase{"OtherPlatformError", error(PlatformException("NATIVE_START_FAILED", "no")), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VpnStartUserMessage, IsTheRepairPromptOrTheErrorsText) {
    EXPECT_EQ(windowsVpnStartUserMessage(error(PlatformException("vpn_service_not_installed", "missing"))),
              "The Windows VPN service is missing or incompatible. Please repair or reinstall Lumvale.");
    // Errors that no repair can help keep their own text, with code and message, so the cause is
    // not hidden behind the repair prompt.
    EXPECT_EQ(windowsVpnStartUserMessage(error(PlatformException("start_failed", "denied"))),
              "PlatformException(start_failed, denied)");
}

TEST(VpnStartOwnershipConflict, RecognisesTheThreeCodes) {
    EXPECT_TRUE(isVpnStartOwnershipConflict(error(PlatformException("vpn_service_already_active", ""))));
    EXPECT_TRUE(isVpnStartOwnershipConflict(error(PlatformException("VPN_TUNNEL_ALREADY_ACTIVE", ""))));
    // A suffix after the colon is accepted, so the code may name the other owner and still count
    // as a conflict.
    EXPECT_TRUE(isVpnStartOwnershipConflict(error(PlatformException("VPN_TUNNEL_ALREADY_ACTIVE:other-app", ""))));
    // The match is case-sensitive: this spelling is not one of the codes, although the upper-case
    // one is.
    EXPECT_FALSE(isVpnStartOwnershipConflict(error(PlatformException("vpn_tunnel_already_active", ""))));
    // Only the code of a PlatformException counts. Another exception whose text happens to equal
    // the code is no conflict.
    EXPECT_FALSE(isVpnStartOwnershipConflict(error(std::runtime_error("VPN_TUNNEL_ALREADY_ACTIVE"))));
}

// Scripts the outcome of each run and counts runs and repairs. The callbacks capture `this`, so
// the object must outlive the future that execute() returns.
struct RepairRun {
    std::vector<std::exception_ptr> failures;  // of each run in turn; none: success
    int runs = 0;
    int repairs = 0;

    base::Future<int> run() {
        // Zero-based and also the result of a successful run, so a result of 1 means that the
        // second run succeeded.
        const int attempt = runs++;
        // A null entry counts as success, like an index past the end. The throw happens inside the
        // coroutine and therefore surfaces through the future's result(), not at the call.
        if (attempt < static_cast<int>(failures.size()) && failures[attempt]) std::rethrow_exception(failures[attempt]);
        co_return attempt;
    }
    base::Future<void> repair() {
        ++repairs;
        co_return;
    }
    base::Future<int> execute() {
        return runWithWindowsVpnServiceRepair([this] { return run(); }, [this] { return repair(); });
    }
};

TEST(RunWithWindowsVpnServiceRepair, RepairsOnceAndRunsOnceMore) {
    base::FakeClock clock;
    const auto missing = error(PlatformException("vpn_service_not_installed", "missing"));

    // Run 0 fails, the repair follows, and run 1 finds no scripted failure and returns 1.
    RepairRun repaired{{missing}};
    auto first = repaired.execute();
    clock.flush();
    EXPECT_EQ(first.result(), 1);
    EXPECT_EQ(repaired.repairs, 1);

    // The same failure after the repair is final: two runs but one repair, so a service that
    // cannot be repaired does not cause an endless loop.
    RepairRun stillMissing{{missing, missing}};
    auto second = stillMissing.execute();
    clock.flush();
    EXPECT_THROW(second.result(), PlatformException);
    EXPECT_EQ(stillMissing.runs, 2);
    EXPECT_EQ(stillMissing.repairs, 1);

    // An error that is not repairable passes straight through, with no repair and no second run.
    RepairRun other{{error(std::runtime_error("boom"))}};
    auto third = other.execute();
    clock.flush();
    EXPECT_THROW(third.result(), std::runtime_error);
    EXPECT_EQ(other.runs, 1);
    EXPECT_EQ(other.repairs, 0);
}

}  // namespace
}  // namespace lumvale
