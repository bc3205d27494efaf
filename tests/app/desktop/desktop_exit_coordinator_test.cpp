/*
 * Runs the desktop exit against the tunnel runtime: the coordinator first stops the VPN, then
 * calls the exit action, and reports a failed stop to the log. The fixture counts exits and
 * captures the log, and the fake clock decides when pending work and the stop's time limit run.
 * The tests cover repeated requests, a stop that gets no answer and an exit with no tunnel up.
 */
#include "app/desktop/desktop_exit_coordinator.h"

#include "tests/app/awg/wireguard_util_harness.h"
#include "tests/app/utils/logan/logan_capture.h"

#include <gtest/gtest.h>

namespace test {
namespace {

using standin::ScriptedReply;

// Only the fixed start of the message; the error type and the stack follow it, so records are
// matched by prefix.
constexpr std::string_view kCleanupFailure = "desktop VPN cleanup failed errorType=";

// The tray's exit over the tunnel runtime and the plug-in stand-in.
class DesktopExit : public WireGuardUtilHarness {
protected:
    base::Future<void> requestExit() {
        // Three callbacks: the cleanup, the exit itself, and the handler for a cleanup that fails.
        // Only the exit is replaced by a counter; the stop and the logging are the real functions.
        return coordinator.runWithCleanup([this] { return stopVpnBeforeDesktopExit(util); },
                                          [this] {
                                              ++exits;
                                              return done();
                                          },
                                          DesktopExitCoordinator::logCleanupFailure);
    }
    void startTunnel() {
        util.setUserIntent(true);
        const auto started = util.startVpn(cloudConfig(), std::nullopt);
        // The start completes through the fake clock, so its result can be read only after this
        // flush.
        clock.flush();
        ASSERT_NO_THROW(started.result());
    }
    // Filters the captured log, so records unrelated to the cleanup do not disturb the tests that
    // expect none.
    std::vector<LoganRecord> cleanupFailures() const {
        std::vector<LoganRecord> found;
        for (const LoganRecord& record : log.records) {
            if (record.message.starts_with(kCleanupFailure)) found.push_back(record);
        }
        return found;
    }

    logan_test::LoganCapture log;
    DesktopExitCoordinator coordinator{clock};
    int exits = 0;
};

TEST_F(DesktopExit, TwoRequestsStopTheTunnelOnceAndExitOnce) {
    startTunnel();
    const auto first = requestExit();
    // Made before the clock is flushed, while the first request is still pending. It must share
    // that run, yet its own future has to complete too.
    const auto second = requestExit();
    clock.flush();
    EXPECT_TRUE(first.isCompleted());
    EXPECT_TRUE(second.isCompleted());
    EXPECT_EQ(callsOf("stop"), 1);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(*plugin.argumentsOf("stop").at(0).find("preserveUserIntent"), engine::EncodableValue(false))
        << "the wish to stay connected is not kept";
    EXPECT_TRUE(cleanupFailures().empty());
}

TEST_F(DesktopExit, AStopThatNeverAnswersLetsTheExitRunAfterThreeSeconds) {
    startTunnel();
    // The plug-in accepts the stop but never replies, so only the time limit can let the exit go
    // on.
    plugin.scriptReply("stop", ScriptedReply::noReply());
    const auto exited = requestExit();
    // One tick short of the limit the exit must still be waiting; the next tick releases it. This
    // pins the limit from both sides.
    clock.advance(DesktopExitCoordinator::kStopLimit - base::Duration(1));
    EXPECT_EQ(exits, 0);
    clock.advance(base::Duration(1));
    EXPECT_TRUE(exited.isCompleted());
    EXPECT_EQ(exits, 1);
    const std::vector<LoganRecord> failures = cleanupFailures();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].tag, "DesktopLifecycle");
    EXPECT_EQ(failures[0].type, LoganLogType::error);
    // The time-out is logged as the cleanup's failure and does not fail the exit, which has
    // already completed by now.
    EXPECT_TRUE(failures[0].message.starts_with(std::string(kCleanupFailure) + "TimeoutException stack="))
        << failures[0].message;
    plugin.forgetUnanswered();
}

// A flush without advancing the clock is enough, so with no tunnel the exit does not wait for the
// stop limit, and nothing is logged as a failure.
TEST_F(DesktopExit, WithNoTunnelTheExitFollowsAtOnce) {
    const auto exited = requestExit();
    clock.flush();
    EXPECT_TRUE(exited.isCompleted());
    EXPECT_EQ(exits, 1);
    EXPECT_TRUE(cleanupFailures().empty());
}

}  // namespace
}  // namespace test
