/*
 * Feeds refusals to a RefusedStreamLog on a fake clock and checks which lines reach its callback.
 * Within one interval the first kLines refusals are written as they come; the rest are only
 * counted, and one summary line follows when the interval ends. Time moves only through
 * clock.advance, so the summary can be pinned to the exact tick.
 */
#include "app/awg/p2p/grpc/refused_stream_log.h"

#include "base/async/fake_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvale {
namespace {

constexpr int kLines = RefusedStreamLog::kLinesPerInterval;
constexpr base::Duration kInterval = RefusedStreamLog::kInterval;

class RefusedStreamLogTest : public testing::Test {
protected:
    base::FakeClock clock;
    std::vector<std::string> lines;
    // Declared after clock and lines because it uses both: members are built in declaration order
    // and destroyed in reverse.
    RefusedStreamLog log{clock, [this](const std::string& line) { lines.push_back(line); }};

    void refuse(int times) {
        for (int i = 0; i < times; ++i) log.refused("chat stream refused #" + std::to_string(i));
    }
};

TEST_F(RefusedStreamLogTest, ABurstWritesItsFirstRefusalsAndThenOneCount) {
    refuse(2000);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines));
    EXPECT_EQ(lines.back(), "chat stream refused #" + std::to_string(kLines - 1));

    // One tick short of the end, so a summary written early would show here.
    clock.advance(kInterval - base::Duration(1));
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kLines)) << "the count waits for the interval's end";
    clock.advance(base::Duration(1));
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLines) + 1);
    EXPECT_EQ(lines.back(), "chat stream refused " + std::to_string(2000 - kLines) + " more times within 60 s");

    // The next refusal opens a new interval; one with no more than the first few writes no count.
    refuse(kLines);
    clock.advance(kInterval * 3);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(2 * kLines) + 1);
}

TEST_F(RefusedStreamLogTest, ASteadyStreamOfRefusalsStaysWithinTheBoundOfEachInterval) {
    constexpr int kIntervals = 10;
    // One refusal a second makes perInterval refusals an interval, of which perInterval - kLines
    // are only counted.
    const int perInterval = static_cast<int>(kInterval / base::Duration(1000));
    for (int second = 0; second < kIntervals * perInterval; ++second) {
        refuse(1);
        clock.advance(base::Duration(1000));
    }
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kIntervals * (kLines + 1)));
    EXPECT_EQ(lines.back(), "chat stream refused " + std::to_string(perInterval - kLines) + " more times within 60 s");
}

}  // namespace
}  // namespace lumvale
