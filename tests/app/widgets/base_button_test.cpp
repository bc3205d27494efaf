// The application's two pill button styles, resolved by state.
#include "app/theme/app_theme.h"
#include "app/widgets/base_button.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// Resolves the application's primary and secondary button styles through the kit and compares the
// looks at rest and while disabled. The tests build a style from VantoButtonStyle, then look()
// asks the kit for its values in the given states. The fixture's members build on each other, so
// they must stay declared in the order config, kit, styles.
class VantoButtonStyleTest : public ::testing::Test {
protected:
    UIButtonLook look(const UIButtonStyle& style, ButtonStates states) const { return kit.resolve(&style, states); }

    UIColorDefaultConfig config;
    UIButtonStyles kit{config, AppTheme::textButtonStyle()};
    VantoButtonStyle styles{kit, config};
};

TEST_F(VantoButtonStyleTest, PrimaryIsAFilledPillFadedWhileDisabled) {
    const UIButtonStyle primary = styles.primaryStyle();
    const UIButtonLook rest = look(primary, {});
    EXPECT_EQ(rest.backgroundColor.rgba(), 0xFF36A6B3u);
    EXPECT_EQ(rest.foregroundColor.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(rest.radius, 42);
    EXPECT_EQ(rest.minimumSize.width(), kFullWidth);
    EXPECT_EQ(rest.minimumSize.height(), 50);
    EXPECT_EQ(rest.textStyle.size, 16);
    EXPECT_EQ(rest.textStyle.weight, 500);
    EXPECT_EQ(rest.borderWidth, 0);
    // Disabling changes the alpha alone, from 0xFF to 0x64 (100 of 255); the colour bytes 36A6B3
    // stay. The custom colour below fades by the same rule.
    EXPECT_EQ(look(primary, {.disabled = true}).backgroundColor.rgba(), 0x6436A6B3u);

    const UIButtonLook custom = look(styles.primaryStyle(QColor(0xFF5271EC), 18, 44, 200), {.disabled = true});
    EXPECT_EQ(custom.backgroundColor.rgba(), 0x645271ECu);
    EXPECT_EQ(custom.minimumSize, QSizeF(200, 44));
    EXPECT_EQ(custom.textStyle.size, 18);
}

TEST_F(VantoButtonStyleTest, SecondaryIsAnOutlinedPillWhoseBorderMutesWhileDisabled) {
    const UIButtonStyle secondary = styles.secondaryStyle(15);
    const UIButtonLook rest = look(secondary, {});
    EXPECT_EQ(rest.backgroundColor.alpha(), 0);
    EXPECT_EQ(rest.foregroundColor.rgba(), 0xE0000000u);
    EXPECT_EQ(rest.borderColor.rgba(), 0xFFEAEAEAu);
    EXPECT_EQ(rest.borderWidth, 1);
    EXPECT_EQ(rest.radius, 42);
    EXPECT_EQ(rest.textStyle.size, 15);
    // The default border has a muted colour of its own for the disabled state.
    EXPECT_EQ(look(secondary, {.disabled = true}).borderColor.rgba(), 0xFFD8E6E5u);

    const UIButtonStyle custom = styles.secondaryStyle(15, QColor(0xFFE53935));
    EXPECT_EQ(look(custom, {}).borderColor.rgba(), 0xFFE53935u);
    // A border colour given by the caller is used in both states, so it does not mute.
    EXPECT_EQ(look(custom, {.disabled = true}).borderColor.rgba(), 0xFFE53935u);
}

}  // namespace
}  // namespace lumvale
