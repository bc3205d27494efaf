// The main window's start-up settings, in their order, through a recording plug-in.
#include "app/provider/main_window_settings.h"

#include "tests/support/recording_window_plugin.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

struct StateCase {
    const char* name;
    bool fullScreen;
    bool maximized;
    bool minimized;
    // The calls expected to undo the flags above, in order; empty when the window starts in none
    // of those states.
    std::vector<std::string> undone;
};

class MainWindowSettingsTest : public ::testing::TestWithParam<StateCase> {};

// The undoing calls belong between titleBarHidden and the size. A maximised window, for example,
// gives preventClose, titleBarHidden, unmaximize, size 800x620 and then the rest.
TEST_P(MainWindowSettingsTest, AppliesTheSettingsInOrderUndoingTheWindowsState) {
    test::RecordingWindowPlugin window;
    window.fullScreen = GetParam().fullScreen;
    window.maximized = GetParam().maximized;
    window.minimized = GetParam().minimized;
    MainWindowSettings::apply(window);

    std::vector<std::string> expected{"preventClose", "titleBarHidden"};
    expected.insert(expected.end(), GetParam().undone.begin(), GetParam().undone.end());
    // Minimum and maximum equal the size, which fixes the window at 800x620.
    for (const char* call : {"size 800x620", "center", "minimumSize 800x620", "maximumSize 800x620",
                             "background FFF4F9FD", "taskbar"}) {
        expected.push_back(call);
    }
    EXPECT_EQ(window.calls, expected);
    EXPECT_FALSE(window.visible) << "it shows only after the first frame";
}

// The last case sets two flags at once to pin their order: full screen is left before the window
// is unmaximised.
INSTANTIATE_TEST_SUITE_P(
    States, MainWindowSettingsTest,
    ::testing::Values(StateCase{"Normal", false, false, false, {}},
                      StateCase{"Maximised", false, true, false, {"unmaximize"}},
                      StateCase{"Minimised", false, false, true, {"restore"}},
                      StateCase{"FullScreenAndMaximised", true, true, false, {"leaveFullScreen", "unmaximize"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MainWindowSettingsShowTest, AfterTheFirstFrameTheWindowGetsItsButtonThenShowsThenTakesTheFocus) {
    test::RecordingWindowPlugin window;
    // Called on a fresh recorder without apply(), so the three calls checked come from this step
    // alone.
    MainWindowSettings::showAfterFirstFrame(window);
    EXPECT_EQ(window.calls, (std::vector<std::string>{"taskbar", "show", "focus"}));
}

}  // namespace
}  // namespace lumvale
