#pragma once
// The kit's three icon fonts and the glyphs in use.
#include <QString>
#include <QStringList>

namespace lumvale {

// A glyph of an icon font: its code point and the font's family.
struct IconData {
    char32_t codePoint;
    const char* family;
};

struct UiKitIconFont {
    static constexpr IconData chevronLeft{0xE6E1, "UIKitFontIcon"};
    static constexpr IconData chevronRight{0xE6E2, "UIKitFontIcon"};
    // A circled cross: the clear action of an input.
    static constexpr IconData cancel{0xE6E3, "UIKitFontIcon"};
};

struct SolidIconFont {
    static constexpr IconData qrcode{0xE9EF, "FASolid"};
};

// The application's own glyphs; the screens that show them name them.
struct OxIcons {
    static constexpr IconData connecting{0xE653, "OxFontIcon"};
    static constexpr IconData camera{0xE65E, "OxFontIcon"};
    static constexpr IconData cameraBlocked{0xE6F4, "OxFontIcon"};
    static constexpr IconData minimiseWindow{0xE6A0, "OxFontIcon"};
    static constexpr IconData closeWindow{0xE6A1, "OxFontIcon"};
};

// The three fonts' families; each lies in "<family>.ttf".
inline constexpr const char* kIconFontFamilies[] = {"OxFontIcon", "UIKitFontIcon", "FASolid"};

// Adds the three fonts from `folder` (the assets beside the application) to the
// application's fonts; returns the families loaded, so a missing file shows as a missing
// family. Call once at start-up, on the UI thread.
QStringList loadIconFonts(const QString& folder);

}  // namespace lumvale
