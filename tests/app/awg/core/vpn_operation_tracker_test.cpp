/*
 * Checks the tracker that numbers VPN operations and the log line written for one. Beginning an
 * operation makes it current and takes authority away from its predecessor; finishing or
 * cancelling it leaves none in authority until the next begin. Late work can therefore ask by
 * operation id whether its result still counts.
 */
#include "app/awg/core/vpn_operation_tracker.h"

#include "base/async/combinators.h"
#include "base/async/fake_clock.h"
#include "engine/platform_exception.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

TEST(VpnOperationTracker, NumbersAllKindsInOneSequenceAndOnlyTheNewestIsAuthoritative) {
    VpnOperationTracker tracker;
    const VpnOperationToken start = tracker.begin("start");
    EXPECT_EQ(start.operationId, "vpn-start-1");
    EXPECT_TRUE(tracker.isAuthoritative("vpn-start-1"));
    const VpnOperationToken stop = tracker.begin("stop");
    EXPECT_EQ(stop.operationId, "vpn-stop-2");
    EXPECT_FALSE(tracker.isAuthoritative("vpn-start-1"));
    // The throwing form of the same check, for code that must stop once a newer operation has
    // begun.
    EXPECT_THROW(tracker.throwIfStale("vpn-start-1"), StaleVpnOperationException);
    tracker.finish("vpn-start-1");  // not current: nothing changes
    EXPECT_TRUE(tracker.isAuthoritative("vpn-stop-2"));
    tracker.finish("vpn-stop-2");
    EXPECT_FALSE(tracker.current());
    // Finishing does not reset the counter: after start 1 and stop 2 this start gets 3, so a late
    // result of the first start cannot be taken for this one.
    EXPECT_EQ(tracker.begin("start").operationId, "vpn-start-3");
}

TEST(VpnOperationTracker, ACancelledOperationStopsBeingAuthoritativeUntilTheNextBegins) {
    base::FakeClock clock;
    VpnOperationTracker tracker;
    std::vector<std::string> cancelled;
    const auto cancel = [&](const std::string& id) -> base::Future<void> {
        cancelled.push_back(id);
        co_return;
    };
    auto nothing = tracker.cancelCurrent(cancel);  // no operation: nothing is cancelled
    // This begins after the first cancel call, so the list below must hold vpn-start-1 alone, and
    // once.
    tracker.begin("start");
    auto cancelling = tracker.cancelCurrent(cancel);
    clock.flush();
    EXPECT_EQ(cancelled, std::vector<std::string>{"vpn-start-1"});
    // Authority is gone although no newer operation has begun and finish was not called.
    EXPECT_FALSE(tracker.isAuthoritative("vpn-start-1"));
    tracker.begin("stop");
    EXPECT_TRUE(tracker.isAuthoritative("vpn-stop-2"));
    EXPECT_TRUE(nothing.isCompleted() && cancelling.isCompleted());
}

TEST(VpnOperationLogLine, KeepsTheWordOrderAndWritesOnlyGivenFields) {
    const VpnOperationToken token{"vpn-start-4", "start"};
    EXPECT_EQ(vpnOperationLogLine(token, "native_begin", {.queueWaitMs = 12}),
              "VPN operation platform=windows type=start operationId=vpn-start-4 phase=native_begin queueWaitMs=12");
    // The error is written as its type name without its message, and a field that is not given,
    // such as queueWaitMs here, leaves no empty key behind.
    EXPECT_EQ(vpnOperationLogLine(token, "terminal",
                                  {.nativeExecutionMs = 5000,
                                   .outcome = "failed",
                                   .error = std::make_exception_ptr(base::TimeoutException(base::Duration(5000)))}),
              "VPN operation platform=windows type=start operationId=vpn-start-4 phase=terminal "
              "nativeExecutionMs=5000 outcome=failed error=TimeoutException");
    EXPECT_EQ(vpnOperationLogLine(token, "stale",
                                  {.outcome = "suppressed",
                                   .error = std::make_exception_ptr(StaleVpnOperationException("vpn-start-4"))}),
              "VPN operation platform=windows type=start operationId=vpn-start-4 phase=stale outcome=suppressed "
              "error=StaleVpnOperationException");
}

}  // namespace
}  // namespace lumvale
