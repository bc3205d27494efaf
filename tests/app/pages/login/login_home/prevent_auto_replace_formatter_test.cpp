// Undoing the platform's typographic replacements in the sign-in user name: the text and
// where the caret ends up.
#include "app/pages/login/login_home/prevent_auto_replace_formatter.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// Carets are offsets into the text on their own side: caret into text, expectedCaret into
// expectedText, which is longer when a replacement was undone.
struct ReplacementCase {
    const char* name;
    QString text;
    int caret;
    QString expectedText;
    int expectedCaret;
};

class PreventAutoReplaceTest : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P(PreventAutoReplaceTest, ReplacesAndMovesTheCaretByWhatWasInsertedBeforeIt) {
    const ReplacementCase& c = GetParam();
    const TextEditingValue value{.text = c.text, .selection = {c.caret, c.caret}, .composing = {0, 1}};
    // An empty value goes in as the first argument; the expected results follow from the second
    // alone.
    const TextEditingValue result = PreventIOSAutoReplaceFormatter().formatEditUpdate({}, value);
    EXPECT_EQ(result.text, c.expectedText);
    EXPECT_EQ(result.selection, (TextSelection{c.expectedCaret, c.expectedCaret}));
}

// In the second row the caret at 5 has the ellipsis (+2) and the en dash (+1) before it, giving 8,
// while the em dash after it adds nothing. In the third, 9 is first clamped to the text's length
// of 2, then moved by 1 to 3.
INSTANTIATE_TEST_SUITE_P(
    Edits, PreventAutoReplaceTest,
    ::testing::Values(
        ReplacementCase{"em_dash_caret_after", QStringLiteral("\u2014"), 1, QStringLiteral("---"), 3},
        ReplacementCase{"ellipsis_and_en_dash_before_caret_only_count", QStringLiteral("a\u2026b\u2013c\u2014"), 5,
                        QStringLiteral("a...b--c---"), 8},
        ReplacementCase{"caret_beyond_the_text_is_clamped", QStringLiteral("a\u2013"), 9, QStringLiteral("a--"), 3},
        ReplacementCase{"caret_before_every_replacement_stays", QStringLiteral("\u2026\u2026"), 0,
                        QStringLiteral("......"), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain hyphen and two dots resemble the replacements' output but must be left alone. Comparing
// the whole value also covers a selection that is a range.
TEST(PreventAutoReplace, TextWithoutThemPassesUnchangedSelectionAndComposingIncluded) {
    const TextEditingValue value{.text = QStringLiteral("ann-b..c"), .selection = {2, 5}, .composing = {1, 3}};
    EXPECT_EQ(PreventIOSAutoReplaceFormatter().formatEditUpdate({}, value), value);
}

}  // namespace
}  // namespace lumvale
