// The translation tables and their lookups.
#include "app/common/langs/current_language.h"
#include "app/common/langs/translation_library.h"
#include "app/theme/app_font.h"
#include "base/json.h"
#include "tests/support/source_paths.h"

#include <QFile>
#include <QGlyphRun>
#include <QRegularExpression>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace lumvale {
namespace {

// Reads from the source tree. A missing file throws with its name and malformed JSON throws in the
// parser, so a broken fixture cannot pass as an empty one.
base::Json readFixture(const char* name) {
    QFile file(test::sourcePath(QStringLiteral("tests/app/common/langs/") + QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(std::string("missing fixture ") + name);
    const QByteArray bytes = file.readAll();
    return base::Json::parse(bytes.begin(), bytes.end());
}

// Converts from UTF-8, in which the JSON library keeps its strings.
QString q(const std::string& utf8) { return QString::fromStdString(utf8); }

// The members depend on their order: the library refers to the language, and both tables are
// references into the library.
class TranslationTablesTest : public ::testing::Test {
protected:
    CurrentLanguage language;
    TranslationLibrary library{language};
    // at() throws when the language is missing, so the fixture fails instead of testing an empty
    // table.
    const TranslationTable& en = library.keys().at(QStringLiteral("en"));
    const TranslationTable& zh = library.keys().at(QStringLiteral("zh"));
};

// The fixture lists the keys by area, and both tables must hold exactly that set: a key too many
// fails just as one too few.
TEST_F(TranslationTablesTest, HoldExactlyTheKeysOfEveryAreaInBothLanguages) {
    ASSERT_EQ(library.keys().size(), 2u);
    const base::Json areas = readFixture("keys_by_area.json");
    EXPECT_EQ(areas.size(), 39u);
    std::set<QString> expected;
    for (const auto& [area, entry] : areas.items()) {
        // The count is written beside the list, so a key dropped from the fixture by accident is
        // noticed.
        EXPECT_EQ(entry["keys"].size(), entry["count"].get<size_t>()) << area;
        for (const auto& key : entry["keys"]) {
            const QString k = q(key.get<std::string>());
            EXPECT_TRUE(k.startsWith(q(area) + u'_')) << k.toStdString();
            expected.insert(k);
        }
    }
    // The set merges duplicates, so a key listed twice would make it smaller than 593.
    ASSERT_EQ(expected.size(), 593u);
    for (const TranslationTable* table : {&en, &zh}) {
        const auto keys = table->keys();
        EXPECT_EQ(std::set<QString>(keys.begin(), keys.end()), expected);
    }
    const auto longest = std::max_element(expected.begin(), expected.end(),
                                          [](const QString& a, const QString& b) { return a.size() < b.size(); });
    EXPECT_EQ(longest->size(), 46);
    // \z matches only at the very end, whereas $ would also accept a key with a trailing newline.
    static const QRegularExpression form(QStringLiteral("^[a-z][A-Za-z0-9_]*\\z"));
    for (const QString& key : expected) EXPECT_TRUE(form.match(key).hasMatch()) << key.toStdString();
}

// Compares UTF-8 bytes, so a changed quotation mark or space shows up. A missing key reads as an
// empty string and fails against any text that is not empty.
TEST_F(TranslationTablesTest, KeepTheFixedTextsByteForByte) {
    const base::Json fixed = readFixture("fixed_texts.json");
    ASSERT_EQ(fixed.size(), 131u);
    for (const auto& [key, texts] : fixed.items()) {
        EXPECT_EQ(en.value(q(key)).toStdString(), texts["en"].get<std::string>()) << key;
        EXPECT_EQ(zh.value(q(key)).toStdString(), texts["zh"].get<std::string>()) << key;
    }
}

// Placeholders and markers, which screens and lookups fill or cut at.
std::multiset<QString> tokensOf(const QString& text) {
    // The form with a closing @ comes first: tried later, "@name@" would be cut to "@name" and the
    // loss of the last sign would go unnoticed.
    static const QRegularExpression token(QStringLiteral("@[A-Za-z]+@|@[A-Za-z]+|\\{[A-Za-z]+\\}|\\$\\$\\$\\$|%T"));
    std::multiset<QString> tokens;
    // A multiset keeps repeats but not the order, because a translation may move its placeholders
    // but must not drop or double one.
    for (auto it = token.globalMatch(text); it.hasNext();) tokens.insert(it.next().captured());
    return tokens;
}

TEST_F(TranslationTablesTest, GiveEveryKeyARealTextWithTheSamePlaceholdersInBothLanguages) {
    // Names, written alike in every language.
    const std::set<QString> names = {
        QStringLiteral("app_title"),           QStringLiteral("about_providerValue"),
        QStringLiteral("about_exportLogsApp"), QStringLiteral("about_exportLogsDevice"),
        QStringLiteral("settings_language_chinese"), QStringLiteral("settings_language_english"),
    };
    for (auto it = en.constBegin(); it != en.constEnd(); ++it) {
        const QString& key = it.key();
        const QString& english = it.value();
        const QString chinese = zh.value(key);
        EXPECT_FALSE(english.trimmed().isEmpty()) << key.toStdString();
        EXPECT_FALSE(chinese.trimmed().isEmpty()) << key.toStdString();
        // A text equal to its key is one that nobody has filled in.
        EXPECT_NE(english, key) << key.toStdString();
        // Works both ways: a listed name must be the same in both languages, and every other text
        // must differ, which finds English left in the Chinese table.
        EXPECT_EQ(english == chinese, names.count(key) == 1) << key.toStdString();
        EXPECT_EQ(tokensOf(english), tokensOf(chinese)) << key.toStdString();
    }
    // Two markers enclose a part in the middle of the text; with only one, a screen could not cut
    // it out.
    EXPECT_EQ(tokensOf(en.value(QStringLiteral("permission_camera_tip"))).count(QStringLiteral("$$$$")), 2u);
    EXPECT_EQ(tokensOf(en.value(QStringLiteral("google_invalid_msg_format"))),
              std::multiset<QString>{QStringLiteral("{type}")});
}

// True when laying out `text` in the application's font needs a glyph that no font has.
bool hasMissingGlyph(QString text) {
    // QTextLayout breaks lines at the line separator. A plain newline would be laid out as a
    // character and could be reported as a missing glyph.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, appFont());
    layout.beginLayout();
    // Glyph runs exist only for text that has been put into lines, so lines are created until none
    // is left.
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    const auto runs = layout.glyphRuns();
    // Glyph index 0 is the one a font draws for a character it does not have.
    return std::any_of(runs.begin(), runs.end(), [](const QGlyphRun& run) { return run.glyphIndexes().contains(0); });
}

TEST_F(TranslationTablesTest, DrawEveryTextInTheApplicationFontWithoutMissingGlyphs) {
    // A private-use character has no glyph anywhere: the check can see a box.
    ASSERT_TRUE(hasMissingGlyph(QStringLiteral("a\uE000b")));
    for (const TranslationTable* table : {&en, &zh}) {
        for (auto it = table->constBegin(); it != table->constEnd(); ++it) {
            EXPECT_FALSE(hasMissingGlyph(it.value())) << it.key().toStdString();
        }
    }
}

// A language as the system may report it, a key, and the text expected for the two.
struct LookupCase {
    const char* name;
    const char* language;
    const char* key;
    const char* expected;
};

class TranslateTest : public ::testing::TestWithParam<LookupCase> {};

TEST_P(TranslateTest, UsesTheCurrentLanguageThenEnglishThenTheKey) {
    CurrentLanguage language;
    language.setLanguage(QString::fromUtf8(GetParam().language));
    TranslationLibrary library(language);
    EXPECT_EQ(library.translate(QString::fromUtf8(GetParam().key)).toStdString(), GetParam().expected);
}

// Regions and scripts are ignored: "zh_TW" and "zh-Hans-CN" both use the zh table. French has no
// table and gets English, and a key in neither table comes back unchanged. The signs in "(@ # $"
// are followed by a blank, not a name, so they are not taken for placeholders.
INSTANTIATE_TEST_SUITE_P(
    Lookup, TranslateTest,
    ::testing::Values(LookupCase{"chinese", "zh", "tray_open", "打开"},
                      LookupCase{"chinese_of_taiwan", "zh_TW", "tray_open", "打开"},
                      LookupCase{"chinese_with_script", "zh-Hans-CN", "tray_open", "打开"},
                      LookupCase{"english", "en", "tray_open", "Open"},
                      LookupCase{"french_falls_back_to_english", "fr", "tray_open", "Open"},
                      LookupCase{"unknown_key_in_chinese", "zh", "no_such_key_here", "no_such_key_here"},
                      LookupCase{"unknown_key_in_english", "en", "no_such_key_here", "no_such_key_here"},
                      LookupCase{"bare_at_signs_stay", "en", "auth_passwordRuleSymbols",
                                 "Use at least one special symbol (@ # $ % ^ &* ) _ +- = . | [ ] { } ' \" -"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TranslationLibraryTest, FillsParametersInEitherLanguageAndFollowsLanguageChanges) {
    CurrentLanguage language;
    TranslationLibrary library(language);
    const TranslationParams count = {{QStringLiteral("count"), QStringLiteral("3")}};
    EXPECT_EQ(library.translateWithParams(QStringLiteral("device_client"), count), QStringLiteral("Client(3)"));
    language.setLanguage(u"zh");
    // The same library object answers in Chinese now, so the language is looked up at each call
    // and not fixed at construction.
    EXPECT_EQ(library.translateWithParams(QStringLiteral("device_client"), count), QStringLiteral("客户端(3)"));
    // A parameter whose name is not in the text changes nothing; an unknown key stays itself.
    EXPECT_EQ(library.translateWithParams(QStringLiteral("tray_open"), count), QStringLiteral("打开"));
    EXPECT_EQ(library.translateWithParams(QStringLiteral("no_key"), count), QStringLiteral("no_key"));
    // A value may itself contain a placeholder: the description brings in "x @count", and the
    // count then fills it, which gives "x 2".
    EXPECT_EQ(library.translateWithParams(QStringLiteral("advanced_settings_lan_enabled_tip"),
                                          {{QStringLiteral("description"), QStringLiteral("x @count")},
                                           {QStringLiteral("count"), QStringLiteral("2")}}),
              QStringLiteral("开启时，x 2"));
    EXPECT_EQ(library.translateUtf8("tray_exitApp"), "退出");
}

// The title is the same with no locale given, with a regional one and with one that differs from
// the current language.
TEST(TranslationLibraryTest, ResolvesTheAppTitleForAnyLocale) {
    CurrentLanguage language;
    language.setLanguage(u"zh");
    TranslationLibrary library(language);
    EXPECT_EQ(library.resolveAppTitle(), QStringLiteral("Lumvale"));
    EXPECT_EQ(library.resolveAppTitle(u"zh_CN"), QStringLiteral("Lumvale"));
    EXPECT_EQ(library.resolveAppTitle(u"en"), QStringLiteral("Lumvale"));
}

// The code is reduced to its language part in lower case, and the signal compares that result, not
// the text passed in.
TEST(CurrentLanguageTest, KeepsTheLanguagePartAndSignalsOnlyChanges) {
    CurrentLanguage language;
    int changes = 0;
    QObject::connect(&language, &CurrentLanguage::changed, [&] { ++changes; });
    EXPECT_EQ(language.code(), QStringLiteral("en"));
    language.setLanguage(u"en_US");
    // "en_US" reduces to the "en" already set, so no signal is sent and no view is rebuilt for
    // nothing.
    EXPECT_EQ(changes, 0);
    // Upper case and a script part together: "ZH-Hant" becomes "zh", which is a real change and
    // signals once.
    language.setLanguage(u"ZH-Hant");
    EXPECT_EQ(language.code(), QStringLiteral("zh"));
    EXPECT_EQ(changes, 1);
}

}  // namespace
}  // namespace lumvale
