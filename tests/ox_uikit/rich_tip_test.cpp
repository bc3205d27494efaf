// Splitting a tip text at its keys.
#include "ox_uikit/rich_tip.h"
#include "tests/ox_uikit/kit_screen.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// Follows a tip text on its way to rich text. splitTipText cuts it at paired keys,
// resolveTipStyles gives a style to the parts that lack one, and richTipHtml writes the parts as
// markup. The table covers the cutting alone, the UIRichTip test reads the finished markup from
// the QML item, and the last test chains the functions directly. A part carries its text, an
// optional style and a flag that tells whether it stood between keys.
const UITextStyle kBold{QColor(0xFF, 0, 0), 13, 700};
const TipKeys kDollars = {{QStringLiteral("$$$$"), KeyInfo{kBold}}};

TipInfo normal(const char* text) { return {QString::fromUtf8(text), std::nullopt, false}; }
// The flag is separate from the style: a marked part may have no style yet, and the flag is then
// what sends it to the highlight style and not to the normal one.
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

// Keys are matched as plain text and only in pairs: "one $$$$two" has a single key and stays one
// part with the key still in it. No empty parts appear when a key opens or closes the text, as in
// both_ends, and a key that does not occur, such as "|", changes nothing. Spaces next to a key
// stay with their part.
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

TEST_F(KitScreenTest, RichTipMarksTheKeyedWordsInsideItsDefaultPadding) {
    ASSERT_TRUE(load(R"(
        Rectangle {
            width: 320; height: 120; color: "white"
            UIRichTip {
                objectName: "tip"; width: 320
                autoText: "The application needs to access your $$$$ Camera $$$$ to scan the QR code."
                keysMap: ({"$$$$": {}})
            }
        }
    )"));
    const QQuickItem* tip = bench.item(QStringLiteral("tip"));
    EXPECT_EQ(tip->property("leftPadding").toDouble(), 13);
    EXPECT_EQ(tip->property("topPadding").toDouble(), 5);
    EXPECT_EQ(tip->property("rightPadding").toDouble(), 13);
    EXPECT_EQ(tip->property("bottomPadding").toDouble(), 0);
    const QString html = tip->property("text").toString();
    EXPECT_TRUE(html.contains(QStringLiteral(">The application needs to access your </span>"))) << html.toStdString();
    // The empty object in keysMap gives the key no style, so the link takes the highlight colour,
    // written as #aarrggbb. The spaces inside the keys stay inside the link.
    EXPECT_TRUE(html.contains(QStringLiteral("color:#ff36a6b3;font-size:13px;\"> Camera </a>"))) << html.toStdString();
    bench.grab(QStringLiteral("camera_tip"));
}

// Parts without a style of their own take the tip's: UITextStyles::tip for normal
// words, tipPrimary for marked ones.
TEST(RichTipStylesTest, PartsWithoutStyleTakeTheTipsNormalOrHighlightStyle) {
    const UIColorDefaultConfig config;
    const UITextStyles styles(config);
    const auto parts = resolveTipStyles(splitTipText(QStringLiteral("a **b** $$$$c$$$$"),
                                                     {{QStringLiteral("**"), KeyInfo{}}, {QStringLiteral("$$$$"), KeyInfo{kBold}}}),
                                        styles.tip(), styles.tipPrimary());
    // The text splits into "a ", "b", " " and "c". The lone space between the two marked words is
    // a part of its own, and nothing follows the last key.
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[0].style, styles.tip());
    EXPECT_EQ(parts[1].style, styles.tipPrimary());
    EXPECT_EQ(parts[2].style, styles.tip());
    // A style that comes with the key wins over the tip's highlight style.
    EXPECT_EQ(parts[3].style, kBold);
    // Fixed colours are needed too: the comparisons above would still pass if both tip styles were
    // the same.
    EXPECT_EQ(styles.tip().color.rgba(), 0xA6000000u);
    EXPECT_EQ(styles.tipPrimary().color.rgba(), 0xFF36A6B3u);

    // Outside words never turn into markup; marked words become links.
    const QString html = richTipHtml(resolveTipStyles({normal("<b>x</b>\n"), marked("y", std::nullopt)}, styles.tip(), styles.tipPrimary()));
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;<br/>"))) << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"1\" style=\"text-decoration:none;color:#ff36a6b3;font-size:13px;\">y</a>")))
        << html.toStdString();
}

}  // namespace
}  // namespace lumvale
