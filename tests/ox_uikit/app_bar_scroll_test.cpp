// The app bar's shadow and background as the content under it scrolls.
#include "ox_uikit/app_bar_scroll.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumvale {
namespace {

// What the bar must show after one scroll notification. For offsets from 0 to 50, progress is
// offset / 50 and shadowAlpha is 60 times that: 20 gives 0.4 and 24.
struct Step {
    double offset;
    double progress;
    int shadowAlpha;
    bool white;
};

// The steps run in turn on one AppBarScroll, since the outcome depends on what came before: 70
// after 40 stays at 0.8, while 70 straight after 10 reaches 1.0.
struct ScrollCase {
    const char* name;
    std::vector<Step> steps;
};

class AppBarScrollTest : public ::testing::TestWithParam<ScrollCase> {};

TEST_P(AppBarScrollTest, FollowsTheOffsetOfEachNotification) {
    AppBarScroll scroll;
    EXPECT_EQ(scroll.shadowAlpha(), 0);
    for (const Step& step : GetParam().steps) {
        scroll.scrolledTo(step.offset);
        EXPECT_DOUBLE_EQ(scroll.progress(), step.progress) << "offset " << step.offset;
        EXPECT_EQ(scroll.shadowAlpha(), step.shadowAlpha) << "offset " << step.offset;
        EXPECT_EQ(scroll.whiteBackground(), step.white) << "offset " << step.offset;
    }
}

// A pull past the start keeps its negative progress, -10 giving -0.2, but the alpha stops at 0.
INSTANTIATE_TEST_SUITE_P(
    Offsets, AppBarScrollTest,
    ::testing::Values(ScrollCase{"down_then_back", {{20, 0.4, 24, false}, {40, 0.8, 48, true}, {70, 0.8, 48, true},
                                                   {30, 0.6, 36, false}}},
                      ScrollCase{"jump_past_the_end", {{10, 0.2, 12, false}, {70, 1.0, 60, true}}},
                      ScrollCase{"pulled_past_the_start", {{-10, -0.2, 0, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// followed() moves the progress, with 120 capped at 1.0, yet turns on neither shadow nor white.
// The last call brings progress back to 0 while scrolled() stays true.
TEST(AppBarScrollFollowTest, TakesANewViewsOffsetWithoutShowingAShadowBeforeTheFirstNotification) {
    AppBarScroll scroll;
    scroll.followed(120);
    EXPECT_DOUBLE_EQ(scroll.progress(), 1.0);
    EXPECT_EQ(scroll.shadowAlpha(), 0);
    EXPECT_FALSE(scroll.whiteBackground());
    scroll.scrolledTo(60);
    EXPECT_EQ(scroll.shadowAlpha(), 60);
    scroll.followed(0, false);
    EXPECT_TRUE(scroll.scrolled());
    EXPECT_DOUBLE_EQ(scroll.progress(), 0.0);
}

}  // namespace
}  // namespace lumvale
