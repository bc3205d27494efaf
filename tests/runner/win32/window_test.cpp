/*
 * Tests window scaling, the title bar's reaction to the theme, and the lifetime of a COM
 * apartment. The theme test changes the real registry value of the current user and passes a
 * recording function in place of the one that would colour a window, then compares the recorded
 * calls. The COM test asks the thread itself which mode it is in.
 */
#include "runner/win32/com_apartment.h"
#include "runner/win32/title_bar_theme.h"
#include "runner/win32/window_messages.h"
#include "runner/win32/window_placement.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace runner::win32 {
namespace {

TEST(WindowPlacementTest, ScalesOriginAndSizeByDpiTruncatingTowardZero) {
    const struct {
        unsigned dpi;
        PhysicalRect rect;
    } cases[] = {
        {96, {10, 10, 1280, 720}},
        {120, {12, 12, 1600, 900}},  // 12.5 truncated
        {144, {15, 15, 1920, 1080}},
        {168, {17, 17, 2240, 1260}},
    };
    // At 168 dpi the origin is 10 * 168 / 96 = 17.5 and must become 17, where rounding would give
    // 18.
    for (const auto& c : cases) EXPECT_EQ(ScaleForDpi({10, 10}, {1280, 720}, c.dpi), c.rect) << c.dpi;
    EXPECT_GT(MonitorDpiAt({10, 10}), 0u);
}

// The theme setting of the current user, restored after each test.
class TitleBarThemeTest : public ::testing::Test {
protected:
    static constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    static constexpr wchar_t kValue[] = L"AppsUseLightTheme";

    // The value is saved before a test can write it, and the shared list is emptied because it
    // outlives the fixture.
    TitleBarThemeTest() : _saved(ReadAppsUseLightTheme()) { calls().clear(); }
    ~TitleBarThemeTest() override {
        if (_saved) {
            setTheme(*_saved);
        } else {
            // There was no value to begin with, so restoring means deleting the one the test
            // wrote.
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
        }
    }

    // ASSERT_EQ returns from the function it stands in, which a destructor does not allow; this
    // void helper makes it usable from there.
    static void setTheme(DWORD light) {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_DWORD, &light, sizeof light), ERROR_SUCCESS);
    }
    static std::vector<BOOL>& calls() {
        static std::vector<BOOL> recorded;
        return recorded;
    }
    static void record(HWND, BOOL dark) { calls().push_back(dark); }

private:
    std::optional<DWORD> _saved;
};

// One test: the theme is one registry value of the user, and ctest runs tests in parallel processes.
TEST_F(TitleBarThemeTest, FollowsTheAppThemeOnEachColourChangeAndLeavesAnUnreadableValueAlone) {
    int fontChanges = 0;
    const auto handle = [&](UINT message) {
        HandleHostWindowMessage(MSG{nullptr, message, 0, 0, 0, {}}, [&] { ++fontChanges; }, record);
    };
    // The registry value says light, the recorded flag says dark, so 0, 1, 0 must be recorded as
    // TRUE, FALSE, TRUE.
    setTheme(0);
    ApplyTitleBarTheme(nullptr, record);
    setTheme(1);
    handle(WM_DWMCOLORIZATIONCOLORCHANGED);
    setTheme(0);
    handle(WM_DWMCOLORIZATIONCOLORCHANGED);
    EXPECT_EQ(calls(), (std::vector<BOOL>{TRUE, FALSE, TRUE}));

    // The font message reaches only the font callback; size and paint messages reach neither.
    handle(WM_FONTCHANGE);
    handle(WM_SIZE);
    handle(WM_PAINT);
    EXPECT_EQ(fontChanges, 1);
    EXPECT_EQ(calls().size(), 3u);

    // First a value of the wrong type, then no value: neither may add a fourth call, so the title
    // bar keeps its last colour.
    const wchar_t text[] = L"0";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_SZ, text, sizeof text), ERROR_SUCCESS);
    handle(WM_DWMCOLORIZATIONCOLORCHANGED);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
    handle(WM_DWMCOLORIZATIONCOLORCHANGED);
    EXPECT_EQ(calls().size(), 3u);
}

TEST(ComApartmentTest, MakesTheThreadASingleThreadedApartmentForItsLifetime) {
    {
        const ComApartment apartment;
        ASSERT_TRUE(apartment.initialized());
        // Asking for the other mode fails only while the thread already has an apartment. A failed
        // call must not be paired with CoUninitialize.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    }
    // Succeeds only if the destructor has closed the apartment; this success does need its own
    // CoUninitialize.
    const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    EXPECT_TRUE(SUCCEEDED(again)) << std::hex << again;
    if (SUCCEEDED(again)) CoUninitialize();
}

}  // namespace
}  // namespace runner::win32
