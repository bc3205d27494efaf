/*
 * Drives a BoundedLogLines on a fake clock and checks how many lines a stream of events can
 * produce. The first kLines events of an interval are written as they come, and the rest are
 * folded into one count line, due at the interval's end or at a flush. The fixture's two callbacks
 * feed the same vector, so order and totals are both read from it.
 */
#include "app/utils/logan/bounded_log_lines.h"

#include "base/async/fake_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvale {
namespace {

constexpr int kLines = BoundedLogLines::kLinesPerInterval;
constexpr base::Duration kInterval = BoundedLogLines::kInterval;

class BoundedLogLinesTest : public testing::Test {
protected:
    base::FakeClock clock;
    std::vector<std::string> lines;
    // Declared last, so it is built after the clock and the vector its callback fills, and
    // destroyed before them.
    BoundedLogLines log{clock, [this](const std::string& line) { lines.push_back(line); },
                        [](int unlogged) { return std::to_string(unlogged) + " more"; }};

    void events(int times) {
        for (int i = 0; i < times; ++i) log.event("event #" + std::to_string(i));
    }
};

TEST_F(BoundedLogLinesTest, ABurstWritesItsFirstEventsAndThenOneCount) {
    events(2000);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
    EXPECT_EQ(lines.back(), "event #" + std::to_string(kLines - 1));

    clock.advance(kInterval - base::Duration(1));
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kLines)) << "the count waits for the interval's end";
    clock.advance(base::Duration(1));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines) + 1);
    EXPECT_EQ(lines.back(), std::to_string(2000 - kLines) + " more");

    // The next event opens a new interval; one with no more than the first few writes no count.
    events(kLines);
    // No count is due and no event follows, so three idle intervals add nothing: kLines + 1 from
    // the burst plus kLines now.
    clock.advance(kInterval * 3);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(2 * kLines) + 1);
}

TEST_F(BoundedLogLinesTest, ASteadyStreamOfEventsStaysWithinTheBoundOfEachInterval) {
    constexpr int kIntervals = 10;
    const int perInterval = static_cast<int>(kInterval / base::Duration(1000));
    for (int second = 0; second < kIntervals * perInterval; ++second) {
        events(1);
        clock.advance(base::Duration(1000));
    }
    // Each interval takes perInterval events, which become kLines event lines and one count of
    // perInterval - kLines.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kIntervals * (kLines + 1)));
    EXPECT_EQ(lines.back(), std::to_string(perInterval - kLines) + " more");
}

TEST_F(BoundedLogLinesTest, AFlushWritesTheOpenCountAtOnceAndStartsAfresh) {
    log.flush();
    EXPECT_TRUE(lines.empty()) << "nothing to count";

    events(kLines + 7);
    log.flush();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines) + 1);
    EXPECT_EQ(lines.back(), "7 more");
    // The flush closed the interval, so its former end finds no count left to write.
    clock.advance(kInterval);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kLines) + 1) << "that interval's count is not written twice";

    events(kLines + 1);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(2 * kLines) + 1) << "a new interval writes its first few again";
    clock.advance(kInterval);
    EXPECT_EQ(lines.back(), "1 more");
}

}  // namespace
}  // namespace lumvale
