/*
 * Checks an optional flag that starts out unknown and tells its listeners when it changes.
 * Delivery happens inside update(): the expectations follow the calls directly, with no event loop
 * turned in between. Repeating the current value tells nobody.
 */
#include "app/network/physical_network_status.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using lumvale::PhysicalNetworkStatus;

TEST(PhysicalNetworkStatus, DeliversEachChangeInsideUpdateToEveryListener) {
    PhysicalNetworkStatus status;
    EXPECT_FALSE(status.available().has_value());
    std::vector<bool> first;
    std::vector<bool> second;
    // What a listener reads of the status while it is told.
    std::vector<bool> seenBySecond;
    const auto a = status.changes().listen([&](bool value) { first.push_back(value); });
    const auto b = status.changes().listen([&](bool value) {
        second.push_back(value);
        // The dereference needs the new value stored before any listener is told; otherwise the
        // first update would still read an empty optional here.
        seenBySecond.push_back(*status.available());
    });

    status.update(false);  // from unknown: a change
    EXPECT_EQ(first, std::vector<bool>{false});
    status.update(false);
    status.update(true);
    status.update(true);

    EXPECT_EQ(first, (std::vector<bool>{false, true}));
    EXPECT_EQ(second, first);
    EXPECT_EQ(seenBySecond, first);
    EXPECT_EQ(status.available(), true);
}

TEST(PhysicalNetworkStatus, AListenerThatCancelsItselfHearsNoMore) {
    PhysicalNetworkStatus status;
    std::vector<bool> heard;
    // Declared before listen() because the callback captures it by reference and cancels it during
    // its own delivery.
    base::StreamSubscription subscription;
    subscription = status.changes().listen([&](bool value) {
        heard.push_back(value);
        subscription.cancel();
    });
    std::vector<bool> other;
    const auto keep = status.changes().listen([&](bool value) { other.push_back(value); });

    status.update(true);
    status.update(false);

    EXPECT_EQ(heard, std::vector<bool>{true});
    EXPECT_EQ(other, (std::vector<bool>{true, false}));
}

}  // namespace
