/*
 * Checks an input formatter that strips CJK characters from edited text. The static removal is
 * tested first on plain strings, then formatEditUpdate on whole editing values, where selection
 * offsets must follow the shortened text. The last test covers how the formatter is added to a
 * list that may be absent.
 */
#include "app/utils/no_chinese_text_input_formatter.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

TEST(NoChineseTextInputFormatter, RemovesTheCjkRanges) {
    const struct {
        const char* input;
        const char* kept;
    } cases[] = {
        {"hello\u4F60\u597D", "hello"},
        {"\uFF21\uFF22\uFF23\uFF11abc\uFFEF", "abc"},  // full- and half-width forms
        {"a\U00020000b\U0002EBEFc", "abc"},            // supplementary ideographs, pairs removed whole
        {"\U0002EBF0", "\U0002EBF0"},                  // just past the last range
        {"\u3000\u3002\u303F\u3040", "\u3040"},        // CJK punctuation up to U+303F
        {"\u33FF\u3400\u4DBF\u4DC0", "\u33FF\u4DC0"},  // extension A bounds
        {"\uF8FF\uF900\uFAFF\uFB00", "\uF8FF\uFB00"},  // compatibility ideographs bounds
        {"\uAC00\U0001F600", "\uAC00\U0001F600"},      // outside every range
        {"", ""},
    };
    // The bounds are tested on both sides: U+3400 and U+4DBF go, while their neighbours U+33FF and
    // U+4DC0 stay.
    for (const auto& c : cases) EXPECT_EQ(NoChineseTextInputFormatter::removeChineseText(u(c.input)), u(c.kept)) << c.input;

    // A lone surrogate is a code point of its own and is kept.
    const QString lone = QString(QChar(0xD840)) + u("\u4E2Dx");
    // 0xD840 is also the high half of U+20000, so judging by that unit alone would wrongly drop it
    // here, where no low half follows.
    EXPECT_EQ(NoChineseTextInputFormatter::removeChineseText(lone), QString(QChar(0xD840)) + u("x"));
}

TEST(NoChineseTextInputFormatter, MapsTheSelectionOntoTheCleanedText) {
    // Offsets count UTF-16 units. "a", U+20000 and "b" take four units, so a caret at 3 has one
    // kept unit before it and maps to 1. Offset 2, between the halves of the removed pair, maps to
    // 1 as well, and 4 maps to 2.
    const struct {
        const char* text;
        TextSelection selection;
        const char* cleaned;
        TextSelection mapped;
        const char* what;
    } cases[] = {
        {"word\u4E2D\u6587", {6, 6}, "word", {4, 4}, "caret after the Chinese characters"},
        {"a\u4E2Db", {0, 3}, "ab", {0, 2}, "selection across a removed character"},
        {"a\U00020000b", {3, 3}, "ab", {1, 1}, "caret after a removed pair"},
        {"a\U00020000b", {2, 4}, "ab", {1, 2}, "offset inside a removed pair"},
        {"\U0001F600\u4E2D", {1, 3}, "\U0001F600", {1, 2}, "offset inside a kept pair"},
        {"ab\u4E2D", {1, 99}, "ab", {1, 2}, "offset past the end is clamped"},
        {"ab\u4E2D", {-1, 2}, "ab", {-1, -1}, "negative offset empties the selection"},
        {"ab\u4E2D", {3, 0}, "ab", {2, 0}, "reversed selection keeps its direction"},
    };
    const NoChineseTextInputFormatter formatter;
    for (const auto& c : cases) {
        // The composing range is set on purpose, to show that it is dropped once text has been
        // removed.
        const TextEditingValue edited{u(c.text), c.selection, TextRange{0, 1}};
        const TextEditingValue result = formatter.formatEditUpdate(TextEditingValue{}, edited);
        EXPECT_EQ(result.text, u(c.cleaned)) << c.what;
        EXPECT_EQ(result.selection, c.mapped) << c.what;
        EXPECT_EQ(result.composing, TextRange{}) << c.what;
    }
}

TEST(NoChineseTextInputFormatter, KeepsAnEditWithoutCjkUnchanged) {
    // With nothing removed, the selection and the composing range must both survive, so the whole
    // value is compared.
    const TextEditingValue edited{u("plain"), {2, 5}, {0, 5}};
    EXPECT_EQ(NoChineseTextInputFormatter().formatEditUpdate(TextEditingValue{}, edited), edited);
}

TEST(NoChineseTextInputFormatter, AppendsItselfAfterTheGivenFormatters) {
    const auto first = std::make_shared<const NoChineseTextInputFormatter>();
    const TextInputFormatters appended = NoChineseTextInputFormatter::append(TextInputFormatters{first});
    ASSERT_EQ(appended.size(), 2u);
    // The caller's formatter keeps its place and identity: the same pointer, not a copy.
    EXPECT_EQ(appended[0], first);
    EXPECT_NE(dynamic_cast<const NoChineseTextInputFormatter*>(appended[1].get()), nullptr);

    // No list at all still gives a usable list with this one formatter in it.
    const TextInputFormatters alone = NoChineseTextInputFormatter::append(std::nullopt);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_NE(dynamic_cast<const NoChineseTextInputFormatter*>(alone[0].get()), nullptr);
}

}  // namespace
