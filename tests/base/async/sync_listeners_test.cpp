/*
 * Pins two rules of a synchronous listener list: a listener that subscribes mid-delivery misses
 * the value being delivered, and an exception from one listener stops that delivery but not later
 * ones.
 */
#include "base/async/sync_listeners.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(SyncListeners, AListenerAddedDuringADeliveryHearsOnlyTheNextOne) {
    base::SyncListeners<int> listeners;
    std::vector<std::string> heard;
    base::StreamSubscription late;
    const auto first = listeners.listen([&](int value) {
        heard.push_back("first " + std::to_string(value));
        // Without this guard value 2 would subscribe again, replacing `late`.
        if (!late.isActive()) {
            late = listeners.listen([&](int later) { heard.push_back("late " + std::to_string(later)); });
        }
    });

    listeners.deliver(1);
    listeners.deliver(2);

    EXPECT_EQ(heard, (std::vector<std::string>{"first 1", "first 2", "late 2"}));
}

TEST(SyncListeners, AThrowingListenerEndsTheDeliveryAndReachesTheCaller) {
    base::SyncListeners<int> listeners;
    std::vector<int> after;
    const auto failing = listeners.listen([](int value) {
        if (value == 1) throw std::runtime_error("listener failed");
    });
    // Subscribed after the throwing listener, so value 1 never gets here and only 2 is recorded.
    const auto next = listeners.listen([&](int value) { after.push_back(value); });

    EXPECT_THROW(listeners.deliver(1), std::runtime_error);
    listeners.deliver(2);

    EXPECT_EQ(after, std::vector<int>{2});
}

}  // namespace
