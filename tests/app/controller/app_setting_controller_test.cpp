/*
 * Checks how the language setting becomes a locale, how it is stored and which name each value
 * has. A choice passes through setLanguage, which is awaited before the result is read back from
 * the controller or the store. The controllers get either no store, where a choice lives in the
 * controller alone, or one in memory, which supplies the starting language.
 */
#include "app/controller/app_setting_controller.h"

#include "app/storage/stores/settings_store.h"
#include "tests/app/network/_dio/lumvale/control_plane_fixture.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using control_plane_test::EnglishTexts;

// The language is the setting, the system is the locale the machine reports, and an empty expected
// locale means that the controller names none. The name becomes part of the test's name, so it
// must be unique and without spaces.
struct LocaleCase {
    const char* name;
    std::string language;
    const char* system;
    std::optional<QString> locale;
};

class Locales : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(Locales, FollowTheChoiceOrTheSystemsEnglishOrChinese) {
    EnglishTexts texts;
    // The third argument supplies the system locale, so the result does not depend on the machine
    // that runs the test.
    AppSettingController controller(texts, nullptr, [] { return QLocale(QString::fromUtf8(GetParam().system)); });
    test::await(controller.setLanguage(GetParam().language));
    const std::optional<QLocale> locale = controller.locale();
    // Asserted first, since the expected value is dereferenced below and may be empty.
    ASSERT_EQ(locale.has_value(), GetParam().locale.has_value());
    if (locale) {
        // Only the language is compared, so zh_CN and zh_TW both count as "zh".
        EXPECT_EQ(QLocale::languageToCode(locale->language()), *GetParam().locale);
    }
}

// "auto" on fr_FR gives no locale, as French is neither of the two languages, while an explicit
// "zh" on the same system gives "zh". An empty setting behaves like "auto".
INSTANTIATE_TEST_SUITE_P(Table, Locales,
                         ::testing::Values(LocaleCase{"AutoOnAFrenchSystem", "auto", "fr_FR", std::nullopt},
                                           LocaleCase{"AutoOnAChineseSystem", "auto", "zh_CN", QString("zh")},
                                           LocaleCase{"AutoOnATaiwaneseSystem", "auto", "zh_TW", QString("zh")},
                                           LocaleCase{"EmptyFollowsTheSystem", "", "en_GB", QString("en")},
                                           LocaleCase{"ChosenEnglishOnAChineseSystem", "en", "zh_CN", QString("en")},
                                           LocaleCase{"ChosenChineseOnAFrenchSystem", "zh", "fr_FR", QString("zh")}),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

TEST(AppSettingController, WithoutStorageTheDefaultHoldsAndAChoiceIsOnlyShown) {
    EnglishTexts texts;
    AppSettingController controller(texts, nullptr);
    EXPECT_EQ(controller.language(), "en");
    bool told = false;
    QObject::connect(&controller, &AppSettingController::changed, [&] { told = true; });
    test::await(controller.setLanguage("zh"));
    EXPECT_EQ(controller.language(), "zh");
    EXPECT_TRUE(told);
}

TEST(AppSettingController, StartsWithTheStoredLanguageAndStoresAChoice) {
    EnglishTexts texts;
    const auto storage = storage_test::memoryAppStorage();
    // This controller is gone by the end of the line, before anything is saved, so it shows the
    // default over an empty store.
    EXPECT_EQ(AppSettingController(texts, &storage->settings()).language(), "en") << "nothing stored";
    test::await(storage->settings().saveLanguage("zh"));
    AppSettingController controller(texts, &storage->settings());
    EXPECT_EQ(controller.language(), "zh");
    test::await(controller.setLanguage("auto"));
    // The store holds the choice as it was made, "auto", not the language it resolves to.
    EXPECT_EQ(storage->settings().language(), "auto");
}

TEST(AppSettingController, NamesTheThreeLanguageValues) {
    EnglishTexts texts;
    const AppSettingController controller(texts, nullptr);
    const std::pair<const char*, const char*> cases[] = {
        {"auto", "appSettings_languageBySystem"},
        {"zh", "settings_language_chinese"},
        {"en", "settings_language_english"},
        {"fr", ""},
    };
    // A value outside the three, such as "fr", has an empty name rather than an error.
    for (const auto& [value, name] : cases) EXPECT_EQ(controller.localeName(value), name) << value;
}

}  // namespace
