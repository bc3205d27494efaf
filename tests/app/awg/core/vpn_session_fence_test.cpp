/*
 * Checks the fence that runs an action on behalf of a VPN session. It asks whether the session is
 * current before the action starts and again after it ends, so a stale session either never starts
 * the action or loses its outcome. A fake clock lets the tests end the session between those two
 * checks.
 */
#include "app/awg/core/vpn_session_fence.h"

#include "base/async/combinators.h"
#include "base/async/fake_clock.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace lumvale {
namespace {

using std::chrono::seconds;

struct FenceCase {
    const char* name;
    bool withPermissionCheck;
    bool actionFails;
    const char* expected;  // the text of the error run ends with
};

class VpnSessionFenceRuns : public ::testing::TestWithParam<FenceCase> {};

// The session ends while the action runs: the fence's error wins over the
// action's result and over the action's own error.
TEST_P(VpnSessionFenceRuns, ASessionThatEndsDuringTheActionDropsItsOutcome) {
    base::FakeClock clock;
    bool current = true;
    const bool failing = GetParam().actionFails;
    // A check that returns true selects the VPN_NOT_AUTHORIZED error; with a null check the fence
    // reports a stale operation instead.
    VpnSessionFence fence([&] { return current; },
                          GetParam().withPermissionCheck ? std::function<bool()>([] { return true; }) : nullptr);
    bool finished = false;
    auto run = fence.run([&]() -> base::Future<std::string> {
        co_await base::delay(seconds(1), clock);
        finished = true;
        if (failing) throw std::runtime_error("action failed");
        co_return "result";
    });
    // Runs the action up to its delay while the session is still current. Ending the session
    // before this would keep the action from starting at all.
    clock.flush();
    current = false;
    clock.advance(seconds(1));
    // The fence does not cut the action short: it runs to its end, and only then is its outcome
    // replaced.
    EXPECT_TRUE(finished);
    try {
        run.result();
        ADD_FAILURE() << "the fenced run succeeded";
    } catch (const TunnelRuntimeError& error) {
        // Both kinds of error are caught as TunnelRuntimeError, so the text is what tells them
        // apart.
        EXPECT_STREQ(error.what(), GetParam().expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, VpnSessionFenceRuns,
    ::testing::Values(
        FenceCase{"Stale", false, false, "VPN operation vpn-session-cancelled is no longer authoritative."},
        FenceCase{"StaleOverTheActionsError", false, true,
                  "VPN operation vpn-session-cancelled is no longer authoritative."},
        FenceCase{"PermissionDenied", true, false, "Bad state: VPN_NOT_AUTHORIZED"},
        FenceCase{"PermissionDeniedOverTheActionsError", true, true, "Bad state: VPN_NOT_AUTHORIZED"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VpnSessionFence, ACurrentSessionPassesTheActionsOutcomeAndAStaleOneNeverStartsIt) {
    base::FakeClock clock;
    bool current = true;
    VpnSessionFence fence([&] { return current; });
    auto value = fence.run([]() -> base::Future<int> { co_return 7; });
    auto failure = fence.run([]() -> base::Future<void> {
        throw std::runtime_error("native start failed");
        // The unreached co_return makes the lambda a coroutine, so the exception is stored in its
        // future instead of leaving the call directly.
        co_return;
    });
    clock.flush();
    EXPECT_EQ(value.result(), 7);
    EXPECT_THROW(failure.result(), std::runtime_error);

    current = false;
    bool started = false;
    auto stale = fence.run([&]() -> base::Future<void> {
        started = true;
        co_return;
    });
    clock.flush();
    EXPECT_THROW(stale.result(), StaleVpnOperationException);
    EXPECT_FALSE(started);
}

}  // namespace
}  // namespace lumvale
