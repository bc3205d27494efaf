// The kit's colours, text styles and button styles, resolved by state.
#include "app/theme/app_theme.h"
#include "ox_uikit/ui_button_styles.h"
#include "ox_uikit/ui_color.h"
#include "ox_uikit/ui_text_styles.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumvale {
namespace {

// Checks the kit's look from the bottom up: the scheme's colours, the text styles built from them,
// and the button looks resolved from a style and a set of states. A UIColorDefaultConfig feeds all
// three layers, so a changed scheme colour shows up in several tests at once. The parameterised
// test picks a style, resolves it for one set of states and compares the colours. The last test
// uses a theme with only two values set, to show which layer each part of a look comes from.
TEST(UIColorTest, GivesTheDefaultSchemeWithAlphaRoundedHalfAwayFromZero) {
    UIColorDefaultConfig config;
    UIColor colors(config);
    const std::vector<std::pair<QColor, QRgb>> table = {
        {colors.primary(), 0xFF36A6B3},           {colors.primaryText(), 0xE0000000},
        {colors.secondaryText(), 0xA6000000},     {colors.hint(), 0x40000000},
        {colors.itemBg(), 0xFFFFFFFF},            {colors.mainBg(), 0xFFF5F5F5},
        {colors.boder(), 0xFFEAEAEA},             {colors.config().shadow(), 0x66EAEAEA},
        {colors.config().successFont(), 0xFF00C8B5}, {colors.successBg(), 0xFFE6FFF8},
        {colors.warningFont(), 0xFFF5A623},       {colors.dangerFont(), 0xFFE04C7E},
        {colors.labelIcon(), 0x73000000},         {colors.primaryBgActive(), 0xFFE4F2F1},
        {colors.primaryFontActive(), 0xFF145866}, {colors.primaryFontDisable(), 0xFFD8E6E5},
        {UIColor::transparent(), 0x00000000},     {UIColor::white(), 0xFFFFFFFF},
    };
    // All the rows are checked even if one fails, and the row number tells which one it was.
    for (size_t i = 0; i < table.size(); ++i) EXPECT_EQ(table[i].first.rgba(), table[i].second) << "row " << i;
    EXPECT_EQ(colorWithAlpha(0xFF000000, 0.45).alpha(), 0x73);
    EXPECT_EQ(colorWithAlpha(0xFF000000, 0.88).alpha(), 0xE0);
    EXPECT_EQ(colorWithAlpha(0xFF000000, 0.5).alpha(), 0x80);  // 127.5 rounds up
}

TEST(UITextStylesTest, BuildsEachStyleFromTheScheme) {
    UIColorDefaultConfig config;
    UITextStyles styles(config);
    // The parentheses around the expected style are needed: without them the macro would split its
    // arguments at the commas inside the braces.
    EXPECT_EQ(styles.primaryText17(), (UITextStyle{config.primaryText(), 17, 500}));
    EXPECT_EQ(styles.rowItemTitle(), (UITextStyle{config.primaryText(), 17, 400}));
    EXPECT_EQ(styles.rowItemStatus(), (UITextStyle{config.hint(), 17, 400}));
    EXPECT_EQ(styles.rowItemDetail(), (UITextStyle{config.secondaryText(), 15, 400}));
    EXPECT_EQ(styles.tip(), (UITextStyle{config.secondaryText(), 13, 0}));
    EXPECT_EQ(styles.tipPrimary(), (UITextStyle{config.primary(), 13, 0}));
}

// The state sets of the tables below.
const ButtonStates kRest{};
// A flag that is not named keeps the value it has in kRest, so each set differs from rest only in
// what it names. Designated initialisers have to follow the order of the members.
const ButtonStates kPressed{.pressed = true};
const ButtonStates kHovered{.hovered = true};
const ButtonStates kSelected{.selected = true};
const ButtonStates kDisabled{.disabled = true};
// Two flags at once, to show which state wins when both have a colour.
const ButtonStates kPressedDisabled{.pressed = true, .disabled = true};
const ButtonStates kHoveredSelected{.hovered = true, .selected = true};

struct StyleCase {
    const char* name;
    // A function and not a finished style, because the table is built before the fixture's
    // UIButtonStyles exists.
    std::function<UIButtonStyle(const UIButtonStyles&)> style;
    ButtonStates states;
    QRgb background;
    QRgb foreground;
};

class ButtonStyleTest : public ::testing::TestWithParam<StyleCase> {
protected:
    // Has to stay above styles: members are initialised in the order of declaration, and styles is
    // constructed from config.
    UIColorDefaultConfig config;
    UIButtonStyles styles{config, AppTheme::textButtonStyle()};
};

TEST_P(ButtonStyleTest, ResolvesColoursByState) {
    // Kept in a local variable because resolve takes a pointer, which has to stay valid during the
    // call.
    const UIButtonStyle style = GetParam().style(styles);
    const UIButtonLook look = styles.resolve(&style, GetParam().states);
    EXPECT_EQ(look.backgroundColor.rgba(), GetParam().background);
    EXPECT_EQ(look.foregroundColor.rgba(), GetParam().foreground);
    // Expected for every row, hovered and pressed ones included: these styles show their state by
    // background and label colour, with no overlay on top.
    EXPECT_EQ(look.overlayColor.rgba(), 0x00000000u);
}

const auto kMain = [](const UIButtonStyles& s) { return s.mainStyle(); };
const auto kPrimary = [](const UIButtonStyles& s) { return s.primaryStyle(); };
const auto kRow = [](const UIButtonStyles& s) { return s.rowItemStyle(); };
// The empty first argument keeps the default background, so only the hover colour is replaced.
const auto kRowHover = [](const UIButtonStyles& s) { return s.rowItemStyle(std::nullopt, QColor::fromRgba(0xFF123456)); };
// A transparent colour is still a given value, unlike nullopt: the resting background becomes
// 0x00000000 and not the default white, while the hover colour stays the default.
const auto kRowTransparent = [](const UIButtonStyles& s) { return s.rowItemStyle(QColor::fromRgba(0x00000000)); };

// Order matters where states overlap. Pressed comes before disabled, so a primary button with both
// is 0xFF145866 and not 0xFFD8E6E5, and selected comes before hovered in a row. A disabled row
// keeps its resting background and mutes only the label.
INSTANTIATE_TEST_SUITE_P(
    States, ButtonStyleTest,
    ::testing::Values(StyleCase{"main_rest", kMain, kRest, 0x00000000, 0xFF36A6B3},
                      StyleCase{"main_hovered", kMain, kHovered, 0x00000000, 0xFF36A6B3},
                      StyleCase{"main_pressed", kMain, kPressed, 0x00000000, 0xFFD8E6E5},
                      StyleCase{"main_disabled", kMain, kDisabled, 0x00000000, 0xFFD8E6E5},
                      StyleCase{"primary_rest", kPrimary, kRest, 0xFF36A6B3, 0xFFFFFFFF},
                      StyleCase{"primary_pressed", kPrimary, kPressed, 0xFF145866, 0xFFFFFFFF},
                      StyleCase{"primary_disabled", kPrimary, kDisabled, 0xFFD8E6E5, 0xFFFFFFFF},
                      StyleCase{"primary_pressed_before_disabled", kPrimary, kPressedDisabled, 0xFF145866, 0xFFFFFFFF},
                      StyleCase{"row_rest", kRow, kRest, 0xFFFFFFFF, 0xFF36A6B3},
                      StyleCase{"row_hovered", kRow, kHovered, 0xFFF5F5F5, 0xFF36A6B3},
                      StyleCase{"row_pressed", kRow, kPressed, 0xFFE4F2F1, 0xFFD8E6E5},
                      StyleCase{"row_selected", kRow, kSelected, 0xFFE4F2F1, 0xFF36A6B3},
                      StyleCase{"row_selected_before_hovered", kRow, kHoveredSelected, 0xFFE4F2F1, 0xFF36A6B3},
                      StyleCase{"row_disabled", kRow, kDisabled, 0xFFFFFFFF, 0xFFD8E6E5},
                      StyleCase{"row_own_hover", kRowHover, kHovered, 0xFF123456, 0xFF36A6B3},
                      StyleCase{"row_transparent_rest", kRowTransparent, kRest, 0x00000000, 0xFF36A6B3},
                      StyleCase{"row_transparent_hovered", kRowTransparent, kHovered, 0xFFF5F5F5, 0xFF36A6B3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ButtonStyleResolutionTest, FallsBackToTheThemeThenToTheSquareMainStyle) {
    UIColorDefaultConfig config;
    // Only the overlay and the padding are set, to values the main style does not have. Whatever
    // else turns up in a resolved look must come from the button's own style or from the main
    // style.
    UIButtonStyle theme;
    theme.overlayColor = QColor::fromRgba(0x11223344);
    theme.padding = QMarginsF(1, 2, 3, 4);
    UIButtonStyles styles(config, theme);

    // A null pointer stands for a button without a style of its own.
    const UIButtonLook plain = styles.resolve(nullptr, kDisabled);
    EXPECT_EQ(plain.overlayColor.rgba(), 0x11223344u);
    // QMarginsF takes left, top, right, bottom, so four different numbers would reveal a swapped
    // side.
    EXPECT_EQ(plain.padding, QMarginsF(1, 2, 3, 4));
    EXPECT_EQ(plain.minimumSize, QSizeF(36, 36));
    EXPECT_EQ(plain.radius, 0);
    EXPECT_EQ(plain.cursorShape, Qt::ForbiddenCursor);
    EXPECT_EQ(plain.textStyle.size, 16);
    EXPECT_EQ(plain.textStyle.weight, 500);
    EXPECT_EQ(plain.animationDurationMs, 200);
    // The cursor depends on the states even without a style: the same null style gives the
    // forbidden cursor when disabled.
    EXPECT_EQ(styles.resolve(nullptr, kRest).cursorShape, Qt::PointingHandCursor);

    const UIButtonStyle icon = styles.iconStyle();
    const UIButtonLook iconLook = styles.resolve(&icon, kRest);
    // Zero padding counts as set, so the theme's (1, 2, 3, 4) does not replace it. The overlay is
    // left unset by the icon style and does come from the theme.
    EXPECT_EQ(iconLook.padding, QMarginsF(0, 0, 0, 0));
    EXPECT_EQ(iconLook.overlayColor.rgba(), 0x11223344u);

    const UIButtonStyle appBar = styles.appBarIconStyle();
    EXPECT_EQ(styles.resolve(&appBar, kRest).padding, QMarginsF(7, 0, 7, 0));

    const UIButtonStyle primary = styles.primaryStyle();
    const UIButtonLook primaryLook = styles.resolve(&primary, kRest);
    // An infinite minimum width makes the button take the whole width it is offered, while the
    // height stays finite at 55.
    EXPECT_TRUE(std::isinf(primaryLook.minimumSize.width()));
    EXPECT_EQ(primaryLook.minimumSize.height(), 55);
    EXPECT_EQ(primaryLook.radius, 10);
    // The primary style brings its own padding of 7, which goes before the theme's.
    EXPECT_EQ(primaryLook.padding, QMarginsF(7, 7, 7, 7));

    // The third argument is the corner radius. The two empty ones keep the default background and
    // hover colour.
    const UIButtonStyle row = styles.rowItemStyle(std::nullopt, std::nullopt, 6.0);
    const UIButtonLook rowLook = styles.resolve(&row, kRest);
    EXPECT_EQ(rowLook.minimumSize.height(), 44);
    EXPECT_EQ(rowLook.padding, QMarginsF(0, 0, 0, 0));
    EXPECT_EQ(rowLook.radius, 6);
}

}  // namespace
}  // namespace lumvale
