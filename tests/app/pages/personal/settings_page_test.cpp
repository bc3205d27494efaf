// The settings page offscreen through the real navigator, over the real setting
// controller and store: the shown language name, the language dialog's radio buttons, a
// choice that is stored and re-translates what is on screen at once, and "Save" that
// does nothing. Grabs kept.
#include "app/controller/app_setting_controller.h"
#include "app/pages/personal/settings/setting_logic.h"
#include "app/provider/translation_library_port.h"
#include "app/routes/app_router.h"
#include "app/storage/stores/settings_store.h"
#include "tests/app/storage/storage_fakes.h"
#include "tests/app/pages/personal/personal_page_screen.h"
#include "tests/support/focus_mark.h"
#include "tests/support/run_loop.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// The stored language and the language on screen are separate here: show() writes the first, while
// the constructor sets the second to English whatever is stored. Tests that expect texts in
// another language must switch it themselves or choose it in the dialog.
class SettingsPageTest : public PersonalPageScreenTest {
protected:
    SettingsPageTest() { language.setLanguage(u"en"); }
    ~SettingsPageTest() override { clock.flush(); }

    // The order matters: the code is stored before the controller over that store is built, and
    // the controller must exist before the route is pushed, because the router's factory
    // dereferences `settings`.
    void show(const std::string& stored) {
        test::await(storage->settings().saveLanguage(stored));
        settings = std::make_unique<AppSettingController>(textPort, &storage->settings());
        showRoute(router, QStringLiteral("/settingsPage"), QStringLiteral("settingsPage"));
    }

    // A failed ASSERT in here ends this helper but not the test that called it.
    void openDialog() {
        click(QStringLiteral("settingsLanguageField"));
        ASSERT_TRUE(test::runUntil([&] { return bench.item(QStringLiteral("languageDialog")) != nullptr; }));
        // Finding the item shows that the dialog exists, not that its opening has finished; the
        // step moves the animations on before a test clicks or grabs.
        animations.step(300);
    }

    // Builds the object name from the language code, so "zh" reads "languageRadio_zh". The dialog
    // must be open, since the item is used without a null check.
    bool radioChecked(const char* value) const {
        return bench.item(QStringLiteral("languageRadio_") + QLatin1String(value))->property("checked").toBool();
    }

    // Declared before the controller, which is given a pointer into it. Members are destroyed in
    // reverse order, so the store outlives the controller.
    const std::shared_ptr<AppStorage> storage = storage_test::memoryAppStorage();
    TranslationLibraryPort textPort{texts};
    // Null until show() has run.
    std::unique_ptr<AppSettingController> settings;
    AppRouter router{navigator,
                     {{QStringLiteral("SettingLogic"),
                       [this](const QVariant&) { return std::make_unique<SettingLogic>(*settings, language, navigator); }}},
                     [] { return 1280.0; }};
};

// "auto" is neither of the two codes on offer, so the field reads "System" and both radio buttons
// stay clear. Cancelling must leave "auto" in place and not turn it into the language being shown.
TEST_F(SettingsPageTest, AutoReadsSystemWithNeitherRadioSet) {
    show("auto");
    QQuickItem* column = bench.item(QStringLiteral("settingsColumn"));
    EXPECT_DOUBLE_EQ(column->width(), 560);
    EXPECT_DOUBLE_EQ(bench.item(QStringLiteral("settingsLanguageField"))->height(), 48);
    EXPECT_TRUE(bench.hasText(QStringLiteral("settingsTitle"), {.text = QStringLiteral("Settings"), .weight = 700}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("settingsLanguageValue"), {.text = QStringLiteral("System")}));
    bench.grab(QStringLiteral("settings_auto"));
    openDialog();
    EXPECT_TRUE(bench.hasText(QStringLiteral("languageDialogTitle"), {.text = QStringLiteral("Language")}));
    EXPECT_FALSE(radioChecked("zh"));
    EXPECT_FALSE(radioChecked("en"));
    bench.grab(QStringLiteral("settings_dialog_auto"));
    // "Cancel" only closes it.
    click(QStringLiteral("languageDialogButtons"));
    ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/settingsPage"); }));
    EXPECT_EQ(settings->language(), "auto");
}

// One row of the dialog with the texts expected once it has been chosen.
struct ChoiceCase {
    const char* name;
    // The language code, used three ways: as the end of the row's object name, as the value
    // expected in the store and as the code of the language shown.
    const char* row;
    // The title and the field afterwards.
    const char* title;
    const char* field;
};

class LanguageChoice : public SettingsPageTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Starts from "en", so one case changes the language and the other picks the one already set; both
// must close the dialog. The texts are read from the settings page that was open underneath, which
// is not opened again.
TEST_P(LanguageChoice, IsStoredAndRetranslatesTheOpenScreenAtOnce) {
    show("en");
    openDialog();
    EXPECT_TRUE(radioChecked("en"));
    EXPECT_FALSE(radioChecked("zh"));
    click(QStringLiteral("languageRow_") + QLatin1String(GetParam().row));
    ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/settingsPage"); }));
    EXPECT_EQ(storage->settings().language(), GetParam().row);
    EXPECT_EQ(language.code(), QLatin1String(GetParam().row));
    EXPECT_TRUE(bench.hasText(QStringLiteral("settingsTitle"), {.text = QString::fromUtf8(GetParam().title)}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("settingsLanguageValue"), {.text = QString::fromUtf8(GetParam().field)}));
    bench.grab(QStringLiteral("settings_chosen_") + QLatin1String(GetParam().row));
}

// The Chinese texts are UTF-8 literals, hence the fromUtf8 where they are compared.
INSTANTIATE_TEST_SUITE_P(Rows, LanguageChoice,
                         ::testing::Values(ChoiceCase{"Chinese", "zh", "设置", "中文"},
                                           ChoiceCase{"EnglishAgain", "en", "Settings", "English"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tab reaches each language row in turn, and the row alone (its radio button is no second
// stop), its mark drawn whole although the dialog clips its rows edge to edge; Space
// applies the focused row. Grabs kept.
TEST_F(SettingsPageTest, KeysReachEachLanguageRowWithItsMarkWholeAndSpaceAppliesIt) {
    // Starting from "auto" means that the "en" found at the end can have come only from the Space
    // key.
    show("auto");
    openDialog();
    for (const char* row : {"languageRow_zh", "languageRow_en"}) {
        QTest::keyClick(&bench.window(), Qt::Key_Tab);
        const QQuickItem* focused = bench.window().activeFocusItem();
        // Compares the very item: focus on something inside the row, such as its radio button,
        // would fail here. It is an ASSERT because the mark check below needs a focused item.
        ASSERT_EQ(focused, bench.item(QLatin1String(row)));
        EXPECT_TRUE(test::focusMarkDrawnWhole(focused)) << row;
        bench.grab(QStringLiteral("language_keys_") + QLatin1String(row));
    }
    // The loop ends with the focus on "languageRow_en", so this is the row that Space applies.
    QTest::keyClick(&bench.window(), Qt::Key_Space);
    ASSERT_TRUE(test::runUntil([&] { return navigator.currentName() == QStringLiteral("/settingsPage"); }));
    EXPECT_EQ(settings->language(), "en");
}

TEST_F(SettingsPageTest, SaveDoesNothing) {
    show("zh");
    // show() does not change the language on screen, so it is switched here to match the stored
    // "zh"; the last check expects the Chinese name.
    language.setLanguage(u"zh");
    click(QStringLiteral("settingsSave"));
    // Nothing is expected to happen, so there is no condition to wait for. Waits and queued events
    // are run out first, so that a late effect would show in the checks.
    clock.flush();
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/settingsPage"));
    // The plain first page and the settings page: Save neither closed the page nor opened another.
    EXPECT_EQ(navigator.stack().size(), 2U);
    EXPECT_EQ(storage->settings().language(), "zh");
    EXPECT_TRUE(bench.hasText(QStringLiteral("settingsLanguageValue"), {.text = QStringLiteral("中文")}));
}

}  // namespace
}  // namespace lumvale
