/*
 * Covers the gate that tells recoveries about network changes, and the runner that repeats a
 * recovery when the network changed under it. The gate keeps a revision, which grows with changes,
 * and a session epoch, which grows when a session is cancelled. The runner waits until the network
 * is available, hands the current revision to the operation and compares it again at the end. A
 * result or an error counts only if the revision is still the same.
 */
#include "app/awg/core/recovery_network_gate.h"

#include "base/async/combinators.h"
#include "base/async/fake_clock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace lumvale {
namespace {

using std::chrono::seconds;

// Setting the availability it already has is no change, so the revision stays 0. Cancelling the
// session raises the revision and the epoch together but does not make the network available.
TEST(RecoveryNetworkGate, CountsRevisionsAndEpochs) {
    RecoveryNetworkGate gate;
    gate.setAvailable(true);
    EXPECT_EQ(gate.networkRevision(), 0);
    gate.setAvailable(false);
    EXPECT_EQ(gate.networkRevision(), 1);
    gate.invalidateNetwork();
    EXPECT_EQ(gate.networkRevision(), 2);
    gate.cancelSession();
    EXPECT_EQ(gate.networkRevision(), 3);
    EXPECT_EQ(gate.sessionEpoch(), 1);
    EXPECT_FALSE(gate.available());
}

TEST(RecoveryNetworkGate, EveryWaiterWakesOnAvailabilityOrOnACancelledSession) {
    base::FakeClock clock;
    RecoveryNetworkGate gate;
    gate.setAvailable(false);
    auto first = gate.waitUntilAvailable(0);
    auto second = gate.waitUntilAvailable(0);
    gate.invalidateNetwork();  // a change that leaves the network unavailable: they keep waiting
    clock.flush();
    EXPECT_FALSE(first.isCompleted());
    gate.setAvailable(true);
    clock.flush();
    EXPECT_TRUE(first.result());
    EXPECT_TRUE(second.result());

    gate.setAvailable(false);
    auto stale = gate.waitUntilAvailable(0);
    gate.cancelSession();
    clock.flush();
    EXPECT_FALSE(stale.result());
    gate.setAvailable(true);
    // The network is available here, yet the wait answers false: epoch 0 ended with the cancelled
    // session, and a stale epoch outweighs availability.
    auto oldEpoch = gate.waitUntilAvailable(0);
    clock.flush();
    EXPECT_FALSE(oldEpoch.result());
}

class NetworkAwareRecoveryTest : public ::testing::Test {
protected:
    // The result is ten times the revision, so a test can tell from the answer which pass produced
    // it.
    base::Future<std::optional<int>> run() {
        return runNetworkAwareRecovery<int>(
            [this](int revision) -> base::Future<int> {
                revisions.push_back(revision);
                co_await base::delay(seconds(1), clock);
                if (failWith) throw std::runtime_error("recovery step failed");
                co_return revision * 10;
            },
            gate, [this] { return active; }, [this] { ++waits; });
    }

    base::FakeClock clock;
    RecoveryNetworkGate gate;
    std::vector<int> revisions;
    bool active = true;
    bool failWith = false;
    int waits = 0;
};

// Going down and up again leaves the network available but moves the revision from 0 to 2. The
// first pass ends at 1 s under an old revision and its 0 is dropped; the second ends at 2 s and
// answers 20.
TEST_F(NetworkAwareRecoveryTest, AFlapWhileTheOperationRunsRunsItAgainUnderTheNewRevision) {
    auto recovery = run();
    clock.flush();
    gate.setAvailable(false);
    gate.setAvailable(true);
    clock.advance(seconds(2));
    EXPECT_EQ(revisions, (std::vector<int>{0, 2}));
    EXPECT_EQ(recovery.result(), 20);
    EXPECT_EQ(waits, 0);
}

// The operation must not start while the network is down, and the wait is reported once, not
// repeatedly, during the 5 s. Down and up are revisions 1 and 2, hence the answer 20.
TEST_F(NetworkAwareRecoveryTest, WaitsForTheNetworkAndGivesUpWithItsSession) {
    gate.setAvailable(false);
    auto recovery = run();
    clock.advance(seconds(5));
    EXPECT_EQ(waits, 1);
    EXPECT_TRUE(revisions.empty());
    gate.setAvailable(true);
    clock.advance(seconds(1));
    EXPECT_EQ(recovery.result(), 20);

    gate.setAvailable(false);
    auto cancelled = run();
    gate.cancelSession();
    clock.flush();
    EXPECT_EQ(cancelled.result(), std::nullopt);
}

// The first pass fails at 1 s, after the revision moved to 1, so its error is dropped. The second
// fails at 2 s with the revision unchanged, and that error reaches the caller.
TEST_F(NetworkAwareRecoveryTest, AnErrorPassesOnlyWhenTheNetworkStayedAsItWas) {
    failWith = true;
    auto failing = run();
    clock.flush();
    gate.invalidateNetwork();
    clock.advance(seconds(1));  // failed under a changed revision: runs again
    EXPECT_FALSE(failing.isCompleted());
    clock.advance(seconds(1));
    EXPECT_THROW(failing.result(), std::runtime_error);
    EXPECT_EQ(revisions, (std::vector<int>{0, 1}));

    // The operation still fails and the network stays as it was, but the owner is no longer
    // active: the run ends with no value instead of the error.
    auto inactive = run();
    clock.flush();
    active = false;
    clock.advance(seconds(1));
    EXPECT_EQ(inactive.result(), std::nullopt);
}

}  // namespace
}  // namespace lumvale
