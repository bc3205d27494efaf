// The theme mode from the stored index, the theme it applies, and the named colours.
#include "app/storage/backends/preferences_backend.h"
#include "app/storage/backends/preferences_file.h"
#include "app/storage/stores/settings_store.h"
#include "app/theme/base_color.h"
#include "app/theme/system_brightness.h"
#include "app/theme/theme_controller.h"
#include "tests/app/theme/fake_system_brightness.h"
#include "tests/support/run_loop.h"
#include "tests/support/screen_bench.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace lumvale {
namespace {

// A real settings store over a preferences file in a temporary folder.
class StoredSettings {
public:
    // The mode must be in the preferences before the store loads them. await() runs each step to
    // its end, so the write is finished when load() starts.
    explicit StoredSettings(std::optional<std::string> storedMode) {
        auto backend = std::make_shared<PreferencesBackend>(
            std::make_shared<PreferencesFile>(_dir.filePath(QStringLiteral("preferences.json"))));
        // With nullopt the key is not written at all, which is a different case from a stored text
        // that is no number.
        if (storedMode) test::await(backend->write("lumvale.v1.settings.theme_mode", *storedMode));
        store = std::make_unique<SettingsStore>(backend, "production");
        test::await(store->load());
    }
    std::unique_ptr<SettingsStore> store;

private:
    // Built before the constructor's body runs, so filePath() names a path inside an existing
    // folder. QTemporaryDir removes the folder when it is destroyed, so each StoredSettings starts
    // from empty preferences.
    QTemporaryDir _dir;
};

struct ModeCase {
    const char* name;
    std::optional<std::string> stored;
    ThemeController::Mode expected;
};

class ThemeModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ThemeModeTest, ComesFromTheStoredIndex) {
    StoredSettings settings(GetParam().stored);
    FakeSystemBrightness brightness;
    ThemeController controller(brightness);
    // Before onInit() the mode is light whatever is stored, so a case that expects system or dark
    // also proves that onInit() changed it.
    EXPECT_EQ(controller.mode(), ThemeController::Mode::light);
    controller.onInit(settings.store.get());
    EXPECT_EQ(controller.mode(), GetParam().expected);
    EXPECT_EQ(controller.isDarkMode(), GetParam().expected == ThemeController::Mode::dark);
}

// The indexes 0, 1 and 2 give system, light and dark. A number outside that range gives light,
// while a missing text or one that is no number gives system, so the two kinds of bad value end in
// different modes.
INSTANTIATE_TEST_SUITE_P(
    Stored, ThemeModeTest,
    ::testing::Values(ModeCase{"nothing_stored", std::nullopt, ThemeController::Mode::system},
                      ModeCase{"system", "0", ThemeController::Mode::system},
                      ModeCase{"light", "1", ThemeController::Mode::light},
                      ModeCase{"dark", "2", ThemeController::Mode::dark},
                      ModeCase{"above_the_range", "3", ThemeController::Mode::light},
                      ModeCase{"negative", "-1", ThemeController::Mode::light},
                      ModeCase{"not_a_number", "abc", ThemeController::Mode::system}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ThemeControllerTest, StaysLightWithoutStorage) {
    FakeSystemBrightness brightness;
    brightness.dark = true;
    ThemeController controller(brightness);
    controller.onInit(nullptr);
    EXPECT_EQ(controller.mode(), ThemeController::Mode::light);
    EXPECT_FALSE(controller.theme().isDark);
}

// Keeps two questions apart: theme().isDark follows the system in system mode, while isDarkMode()
// asks for the dark mode itself and stays false here.
TEST(ThemeControllerTest, FollowsADarkSystemInSystemModeWhileNotInDarkMode) {
    StoredSettings settings("0");
    FakeSystemBrightness brightness;
    ThemeController controller(brightness);
    controller.onInit(settings.store.get());
    EXPECT_FALSE(controller.theme().isDark);
    int themeChanges = 0;
    QObject::connect(&controller, &ThemeController::themeChanged, [&] { ++themeChanges; });
    // set() assigns the value before it emits changed(), so a receiver that asks isDark() gets
    // true. The checks follow with no event loop in between, so the theme must have changed by the
    // time set() returns.
    brightness.set(true);
    EXPECT_EQ(themeChanges, 1);
    EXPECT_TRUE(controller.theme().isDark);
    EXPECT_FALSE(controller.isDarkMode());
    EXPECT_EQ(controller.theme(), AppTheme::dark());
}

TEST(AppThemeTest, DarkKeepsTheLightPagesAndAWhiteSurfaceWithWhiteText) {
    const AppTheme light = AppTheme::light();
    const AppTheme dark = AppTheme::dark();
    // The colours both themes share. rgba() puts alpha first, so 0xFF5271EC is opaque and the
    // splash colour 0x00000000 is fully transparent.
    for (const AppTheme& theme : {light, dark}) {
        EXPECT_EQ(theme.scaffoldBackground.rgba(), 0xFFF5FAFDu);
        EXPECT_EQ(theme.primary.rgba(), 0xFF5271ECu);
        EXPECT_EQ(theme.focus.rgba(), 0xFF5271ECu);
        EXPECT_EQ(theme.splash.rgba(), 0x00000000u);
        EXPECT_EQ(theme.prefixIconFocused.rgba(), 0xFF5271ECu);
        EXPECT_EQ(theme.prefixIcon.rgba(), 0xFF000000u);
        EXPECT_EQ(theme.secondary.rgba(), 0xFF03DAC6u);
        EXPECT_EQ(theme.onSecondary.rgba(), 0xFF000000u);
        EXPECT_EQ(theme.error.rgba(), 0xFFE04C7Eu);
        EXPECT_EQ(theme.surface.rgba(), 0xFFFFFFFFu);
    }
    EXPECT_EQ(light.onError.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.onError.rgba(), 0xFF000000u);
    EXPECT_EQ(light.onSurface.rgba(), 0xFF000000u);
    EXPECT_EQ(dark.onSurface.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(light.background.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(dark.background.rgba(), 0xFF121212u);
    EXPECT_EQ(dark.onBackground.rgba(), 0xFFFFFFFFu);
    // The window role takes the light page colour of scaffoldBackground, not the dark theme's own
    // background 0xFF121212.
    EXPECT_EQ(dark.palette().color(QPalette::Window).rgba(), 0xFFF5FAFDu);
}

// Every named colour as a view reads it, in each mode.
TEST(BaseColorTest, GivesTheSameColoursInEveryModeAndReEvaluatesBindingsOncePerModeChange) {
    // Each value is alpha, red, green, blue. The alpha of primary45 is 0x73, which is 115 of 255
    // or about 45 %; primary18 has 0x2E, 46 of 255 or about 18 %.
    const std::vector<std::pair<const char*, QRgb>> table = {
        {"blactText", 0xE614171C},       {"blactText90", 0xE614171C},   {"blactSubText65", 0xA614171C},
        {"blactSubText", 0x7314171C},    {"circleGray1", 0x4014171C},   {"inputCodeCoclor", 0xE6E4F2F1},
        {"alertText", 0xD9000000},       {"primary", 0xFF5271EC},       {"error", 0xFFE04C7E},
        {"primaryTint", 0xFFF1F3FE},     {"lightGrey", 0xFFEEEEF0},     {"pageBackground", 0xFFF5FAFD},
        {"pageBackgroundCool", 0xFFF4F9FD}, {"divider", 0xFFE3E3E3},    {"darkText", 0xFF383C40},
        {"errorTint", 0xFFFFF0F2},       {"warning", 0xFFF5A623},       {"disabledGrey", 0xFFE0E1E5},
        {"primaryPale", 0xFFE8EEFD},     {"scrim", 0x4D000000},         {"success", 0xFF00C8B5},
        {"lineGrey", 0xFFE7E8EB},        {"greyText", 0xFF555557},      {"paleGrey", 0xFFF0F0F0},
        {"warningTint", 0xFFFFFCF0},     {"silver", 0xFFBFBFBF},        {"primary45", 0x735271EC},
        {"primary18", 0x2E5271EC},       {"primary06", 0x0F5271EC},
    };
    FakeSystemBrightness brightness;
    ThemeController controller(brightness);
    BaseColor colors(controller);
    test::ScreenBench bench(QSize(60, 40));
    provideQmlSingleton(bench.engine(), colors);
    QQuickItem* root = bench.load(R"(
        import QtQuick
        import Lumvale
        Rectangle {
            objectName: "swatch"
            width: 60; height: 40
            // Counted in an object the binding does not watch: a count the binding read
            // and wrote would be a binding loop.
            readonly property var counted: ({ evaluations: 0 })
            function note(c) { counted.evaluations += 1; return c }
            function evaluations() { return counted.evaluations }
            color: note(BaseColor.blactSubText)
            function read(name) { return BaseColor[name] }
        }
    )");
    ASSERT_TRUE(root);
    // Asks the scene how often its colour binding has run: note() adds one on each run and hands
    // the colour through unchanged.
    const auto evaluations = [&] {
        QVariant count;
        QMetaObject::invokeMethod(root, "evaluations", Q_RETURN_ARG(QVariant, count));
        return count.toInt();
    };
    EXPECT_EQ(evaluations(), 1);

    // The controller starts in light, so the order dark, system, light makes every round a change
    // of mode. The fake system is light, so the last round changes the mode but not the
    // brightness, and the binding must run again even so.
    for (const char* stored : {"2", "0", "1"}) {
        StoredSettings settings(stored);
        const int before = evaluations();
        controller.onInit(settings.store.get());
        EXPECT_EQ(evaluations(), before + 1) << stored;
        for (const auto& [name, argb] : table) {
            QVariant value;
            // The property is looked up by name at run time. A name BaseColor lacks would read as
            // undefined and turn into an invalid QColor, whose rgba() is 0xFF000000, a value no
            // row expects.
            QMetaObject::invokeMethod(root, "read", Q_RETURN_ARG(QVariant, value), Q_ARG(QVariant, QString::fromLatin1(name)));
            EXPECT_EQ(value.value<QColor>().rgba(), argb) << name << " in mode " << stored;
        }
    }
    bench.grab(QStringLiteral("tertiary_text_swatch"));
}

}  // namespace
}  // namespace lumvale
