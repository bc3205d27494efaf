// Texts that QML views bind with qsTrId follow the current language.
#include "app/common/langs/current_language.h"
#include "app/common/langs/qml_translations.h"
#include "app/common/langs/translation_library.h"
#include "app/common/qml_engine.h"
#include "tests/support/screen_bench.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// The view is loaded once and never reloaded, so new texts after the switch prove that the
// existing bindings were evaluated again.
TEST(QmlTranslationsTest, RebuildsTextsWhenTheLanguageChanges) {
    CurrentLanguage language;
    TranslationLibrary library(language);
    test::ScreenBench bench(QSize(200, 80));
    provideQmlSingleton(bench.engine(), language);
    QmlTranslations translations(bench.engine(), library, language);
    ASSERT_TRUE(bench.load(R"(
        import QtQuick
        import Lumvale
        Column {
            Text { objectName: "open"; text: qsTrId("tray_open"); font.pixelSize: 20 }
            Text { objectName: "unknown"; text: qsTrId("no_such_key") }
            Text { objectName: "code"; text: AppLanguage.code }
        }
    )"));
    EXPECT_TRUE(bench.hasText(QStringLiteral("open"), {QStringLiteral("Open"), 20}));
    // An id without a translation shows as the id itself, which makes a missing text visible on
    // the screen instead of leaving a gap.
    EXPECT_TRUE(bench.hasText(QStringLiteral("unknown"), {QStringLiteral("no_such_key")}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("code"), {QStringLiteral("en")}));
    bench.grab(QStringLiteral("english"));

    // Both kinds of binding must follow: qsTrId has no property to watch and needs a
    // retranslation, while AppLanguage.code changes through its own property.
    language.setLanguage(u"zh");
    EXPECT_TRUE(bench.hasText(QStringLiteral("open"), {QStringLiteral("打开"), 20}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("code"), {QStringLiteral("zh")}));
    bench.grab(QStringLiteral("chinese"));
}

// Lookups by id come with a null or empty context, and only those are answered.
TEST(QmlTranslationsTest, LeavesTextsWithAContextAlone) {
    CurrentLanguage language;
    TranslationLibrary library(language);
    IdTranslator translator(library);
    EXPECT_EQ(translator.translate(nullptr, "tray_open", nullptr, -1), QStringLiteral("Open"));
    EXPECT_EQ(translator.translate("", "tray_open", nullptr, -1), QStringLiteral("Open"));
    // A null string tells Qt that this translator has no answer, so texts with a context can still
    // be found elsewhere or fall back to their source.
    EXPECT_TRUE(translator.translate("Dialog", "tray_open", nullptr, -1).isNull());
    EXPECT_TRUE(translator.translate(nullptr, "no_such_key", nullptr, -1).isNull());
}

}  // namespace
}  // namespace lumvale
