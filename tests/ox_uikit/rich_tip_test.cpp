// Splitting a tip text at its keys.
#include "ox_uikit/rich_tip.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

const UITextStyle kBold{QColor(0xFF, 0, 0), 13, 700};
const TipKeys kDollars = {{QStringLiteral("$$$$"), KeyInfo{kBold}}};

TipInfo normal(const char* text) { return {QString::fromUtf8(text), std::nullopt, false}; }
TipInfo marked(const char* text, std::optional<UITextStyle> style = kBold) { return {QString::fromUtf8(text), style, true}; }

struct SplitCase {
    const char* name;
    const char* text;
    TipKeys keys;
    std::vector<TipInfo> parts;
};

class SplitTipTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTipTextTest, CutsAtPairsOfKeys) {
    EXPECT_EQ(splitTipText(QString::fromUtf8(GetParam().text), GetParam().keys), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitTipTextTest,
    ::testing::Values(
        SplitCase{"middle_word", "one $$$$two$$$$ three", kDollars, {normal("one "), marked("two"), normal(" three")}},
        SplitCase{"both_ends", "$$$$one$$$$ and $$$$two$$$$", kDollars, {marked("one"), normal(" and "), marked("two")}},
        SplitCase{"key_once", "one $$$$two", kDollars, {normal("one $$$$two")}},
        SplitCase{"no_keys", "one $$$$two$$$$", {}, {normal("one $$$$two$$$$")}},
        SplitCase{"key_without_style", "a **b** c", {{QStringLiteral("**"), KeyInfo{}}},
                  {normal("a "), marked("b", std::nullopt), normal(" c")}},
        SplitCase{"two_keys_in_order_of_place", "[x] **y** [z]",
                  {{QStringLiteral("**"), KeyInfo{}}, {QStringLiteral("|"), KeyInfo{}}},
                  {normal("[x] "), marked("y", std::nullopt), normal(" [z]")}},
        SplitCase{"camera_tip", "应用需要访问你的 $$$$ 相机 $$$$ 才能扫码连接。", kDollars,
                  {normal("应用需要访问你的 "), marked(" 相机 "), normal(" 才能扫码连接。")}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
