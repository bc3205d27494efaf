// The update screens' text helpers: the release notes in the user's language,
// their lines, the version as shown and the button texts.
#include "app/update/update_util.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace lumvale;

namespace {

// The value is a plain field, so a test can switch the language after an UpdateUtil has been built
// on this object.
struct Setting : AppLanguageSetting {
    std::string value = "en";
    std::string languageSetting() const override { return value; }
};

// An unknown key comes back as itself, so a wrong key in the util shows up in the failure message
// as the raw key instead of an empty text.
struct UpdateButtonTexts : TranslationPort {
    std::string translate(std::string_view key) const override {
        static const std::map<std::string, std::string, std::less<>> texts = {
            {"update_button", "Update Now"}, {"update_downloading", "Downloading..."}};
        const auto it = texts.find(key);
        return it == texts.end() ? std::string(key) : it->second;
    }
    std::string translate(std::string_view key, const Params&) const override { return translate(key); }
};

// descriptionEnglish gets a text that no expected list contains, so a case fails as soon as the
// util takes its notes from that field.
HistoryVersion notes(std::optional<std::string> english, std::optional<std::string> chinese) {
    HistoryVersion entry;
    entry.description = std::move(english);
    entry.descriptionChinese = std::move(chinese);
    entry.descriptionEnglish = "never shown";
    return entry;
}

struct DescriptionCase {
    const char* name;
    const char* setting;
    HistoryVersion entry;
    std::vector<std::string> lines;
};

// Any setting here other than "en" takes the Chinese notes and falls back to the description when
// they are null. An empty Chinese text counts as present: "zh" with "fixes" and "" gives no lines,
// not "fixes". In "first\n\n   \n  fourth" the second and third lines are dropped, while the
// fourth keeps its two leading blanks. The bytes C2 A0 are a no-break space in UTF-8, and a line
// holding just that is blank too.
const DescriptionCase kDescriptions[] = {
    {"EnglishShowsDescription", "en", notes("fixes", "xiufu"), {"fixes"}},
    {"ChineseShowsChineseNotes", "zh", notes("fixes", "xiufu"), {"xiufu"}},
    {"AutoShowsChineseNotes", "auto", notes("fixes", "xiufu"), {"xiufu"}},
    {"ChineseFallsBackToDescription", "zh", notes("fixes", std::nullopt), {"fixes"}},
    {"AutoFallsBackToDescription", "auto", notes("fixes", std::nullopt), {"fixes"}},
    {"EnglishNeverShowsChinese", "en", notes(std::nullopt, "xiufu"), {}},
    {"EmptyChineseIsNotAFallback", "zh", notes("fixes", ""), {}},
    {"BlankAndEmptyLinesDropped", "en", notes("first\n\n   \n  fourth", std::nullopt), {"first", "  fourth"}},
    {"TrailingBlanksKept", "en", notes("a  \n\t\n\xC2\xA0\nb", std::nullopt), {"a  ", "b"}},
    {"NoNotes", "en", notes(std::nullopt, std::nullopt), {}},
};

class ReleaseNotes : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(ReleaseNotes, FollowTheLanguageSettingAndKeepNonBlankLinesUnchanged) {
    Setting setting;
    setting.value = GetParam().setting;
    UpdateButtonTexts texts;
    const UpdateUtil util(setting, texts);
    EXPECT_EQ(util.getUpdateDescription(GetParam().entry), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Settings, ReleaseNotes, ::testing::ValuesIn(kDescriptions),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateTexts, VersionAndButtonTexts) {
    Setting setting;
    UpdateButtonTexts texts;
    const UpdateUtil util(setting, texts);
    EXPECT_EQ(UpdateUtil::formatVersionDisplay("1.2.0"), "V 1.2.0");
    EXPECT_EQ(util.storeUpdateButtonText(), "Update Now");
    EXPECT_EQ(util.desktopUpdateButtonText(false), "Update Now");
    EXPECT_EQ(util.desktopUpdateButtonText(true), "Downloading...");
    // The util was built while the setting was "en", so this passes only if isLanguageEn asks the
    // setting again on each call. "EN" shows that the comparison is case-sensitive.
    for (const char* value : {"zh", "auto", "EN", ""}) {
        setting.value = value;
        EXPECT_FALSE(util.isLanguageEn()) << value;
    }
}

}  // namespace
