// The plain formatters and their chain: what text is kept and where the caret lands.
#include "app/utils/basic_text_input_formatters.h"
#include "app/utils/no_chinese_text_input_formatter.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// Carets count UTF-16 units: caret is the position in newText before formatting, keptCaret the one
// required in keptText.
struct ChainCase {
    const char* name;
    QString oldText;
    QString newText;
    int caret;
    QString keptText;
    int keptCaret;
};

class LimitedDigitsChainTest : public ::testing::TestWithParam<ChainCase> {};

// The code cells' chain: digits only, at most 6, no CJK.
TEST_P(LimitedDigitsChainTest, KeepsDigitsUpToTheLimitWithTheCaretOnWhatIsKept) {
    // Blanks and hyphens have to go before the limit counts: "12 34-56" cut to six first would be
    // "12 34-" and leave just four digits.
    const TextInputFormatters chain = NoChineseTextInputFormatter::append(
        TextInputFormatters{std::make_shared<const DigitsOnlyTextInputFormatter>(),
                            std::make_shared<const LengthLimitingTextInputFormatter>(6)});
    const ChainCase& c = GetParam();
    const QVariantMap result = formatCaretEdit(chain, c.oldText, static_cast<int>(c.oldText.size()), c.newText, c.caret);
    EXPECT_EQ(result.value("text").toString(), c.keptText);
    EXPECT_EQ(result.value("caret").toInt(), c.keptCaret);
}

// A dropped character in front of the caret pulls it back by one: in "1ab2" the caret at 3 loses a
// and b and lands at 1.
INSTANTIATE_TEST_SUITE_P(
    Edits, LimitedDigitsChainTest,
    ::testing::Values(ChainCase{"pasted_run_with_blank_and_hyphen", "", "12 34-56", 8, "123456", 6},
                      ChainCase{"letters_before_the_caret_move_it_back", "1", "1ab2", 3, "12", 1},
                      ChainCase{"cut_at_the_limit", "", "12345678", 8, "123456", 6},
                      ChainCase{"onto_a_full_field_nothing_changes", "123456", "1234567", 7, "123456", 6},
                      ChainCase{"full_width_digits_are_not_digits", "", QString::fromUtf8("１２3"), 3, "3", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LengthLimitingFormatter, NeverSplitsASurrogatePair) {
    // The emoji takes two units, so the text has four. A limit of 3 falls between its halves, so
    // the whole emoji goes and the caret moves from 4 to 2.
    const QString face = QString::fromUtf8("ab\U0001F600");
    const TextEditingValue result =
        LengthLimitingTextInputFormatter(3).formatEditUpdate({}, {.text = face, .selection = {4, 4}});
    EXPECT_EQ(result.text, QStringLiteral("ab"));
    EXPECT_EQ(result.selection, (TextSelection{2, 2}));
}

}  // namespace
}  // namespace lumvale
