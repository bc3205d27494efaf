// The icon fonts the build draws: their families, their glyphs with ink, and the icon view.
#include "ox_uikit/icon_fonts.h"
#include "tests/ox_uikit/kit_screen.h"
#include "tests/support/source_paths.h"

#include <QPainterPath>
#include <QRawFont>
#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

TEST(IconFontsTest, LoadUnderTheirFamiliesWithInkAtEveryCodePointInUse) {
    const QStringList families = loadIconFonts(test::iconFontDir());
    EXPECT_EQ(families, (QStringList{QStringLiteral("OxFontIcon"), QStringLiteral("UIKitFontIcon"), QStringLiteral("FASolid")}));
    // A folder that does not exist yields an empty list.
    EXPECT_TRUE(loadIconFonts(QStringLiteral("/nonexistent")).isEmpty());

    for (const IconData& icon : {UiKitIconFont::chevronLeft, UiKitIconFont::chevronRight, UiKitIconFont::cancel, SolidIconFont::qrcode, OxIcons::connecting, OxIcons::camera,
                                 OxIcons::cameraBlocked, OxIcons::minimiseWindow, OxIcons::closeWindow}) {
        // The font is opened by its path, so no installed font can supply a missing glyph. This
        // relies on each file being named after its family.
        const QRawFont font(test::iconFontDir() + u'/' + QLatin1String(icon.family) + QStringLiteral(".ttf"), 64);
        ASSERT_TRUE(font.isValid()) << icon.family;
        EXPECT_EQ(font.familyName(), QLatin1String(icon.family));
        const QString text = QString::fromUcs4(&icon.codePoint, 1);
        const QList<quint32> glyphs = font.glyphIndexesForString(text);
        ASSERT_EQ(glyphs.size(), 1);
        // Glyph 0 is a font's placeholder for a character it lacks. A mapped glyph can still be
        // blank, which the outline check after this catches.
        EXPECT_NE(glyphs[0], 0u) << std::hex << unsigned(icon.codePoint);
        EXPECT_FALSE(font.pathForGlyph(glyphs[0]).boundingRect().isEmpty()) << std::hex << unsigned(icon.codePoint);
    }
}

// One icon sets its own colour under an item with iconOpacity 0.5; the other sets none and takes
// iconColor from the rectangle around it. Half opacity becomes alpha 0x80, as 0.5 times 255 is
// 127.5, rounded up.
TEST_F(KitScreenTest, FontIconTakesTheSurroundingColourAndOpacity) {
    ASSERT_TRUE(load(R"(
        Rectangle {
            width: 320; height: 120; color: "black"
            property color iconColor: "#ff0000"
            Item {
                property real iconOpacity: 0.5
                OxFontIcon { objectName: "faded"; codePoint: 0xE6A0; family: "OxFontIcon"; size: 200; color: "#00ff00" }
            }
            OxFontIcon { objectName: "plain"; x: 160; codePoint: 0xE6A0; family: "OxFontIcon"; size: 200 }
        }
    )"));
    const QQuickItem* faded = bench.item(QStringLiteral("faded"));
    const QQuickItem* plain = bench.item(QStringLiteral("plain"));
    EXPECT_EQ(faded->property("drawnColor").value<QColor>().rgba(), 0x8000FF00u);
    EXPECT_EQ(plain->property("drawnColor").value<QColor>().rgba(), 0xFFFF0000u);
    // Inside the minimise bar (units 192..832 across, 352..416 up, on a 200 px em).
    const QImage grab = bench.grab(QStringLiteral("colour_and_opacity"));
    const QQuickItem* glyph = plain->findChild<QQuickItem*>(QStringLiteral("glyph"));
    const double baseline = glyph->property("baselineOffset").toDouble();
    // 384 is the middle of the bar's 352..416 units, so the point lies 384 * 200 / 1024 = 75 px
    // above the baseline. Scene y grows downwards, hence the subtraction.
    const int y = int(glyph->mapToScene(QPointF(0, baseline - 384.0 * 200 / 1024)).y());
    // 100 px across is 512 units, the middle of 192..832.
    const int x = int(glyph->mapToScene(QPointF(100, 0)).x());
    EXPECT_TRUE(test::ScreenBench::hasPixel(grab, QPoint(x, y), 0xFFFF0000));
    // The faded icon shows the same glyph 160 px to the left. Green at half opacity over black
    // leaves 0x80 in the green channel.
    EXPECT_TRUE(test::ScreenBench::hasPixel(grab, QPoint(x - 160, y), 0xFF008000));
}

// The QML sets neither size nor colour, so the 14 px and the blue come from Qrcode itself.
TEST_F(KitScreenTest, QrcodeIconIsTheSolidGlyphAtFourteenInThePrimaryBlue) {
    ASSERT_TRUE(load(R"(
        Rectangle { width: 320; height: 120; color: "white"; FASolidIcons.Qrcode { objectName: "qr"; x: 10; y: 10 } }
    )"));
    const QQuickItem* glyph = bench.item(QStringLiteral("qr"))->findChild<QQuickItem*>(QStringLiteral("glyph"));
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->property("text").toString(), QString(QChar(0xE9EF)));
    const QFont font = glyph->property("font").value<QFont>();
    EXPECT_EQ(font.family(), QStringLiteral("FASolid"));
    EXPECT_EQ(font.pixelSize(), 14);
    // The symbol's solid squares are drawn in the blue itself; its edges blend blue into white.
    const QImage grab = bench.grab(QStringLiteral("qrcode"));
    const QQuickItem* qr = bench.item(QStringLiteral("qr"));
    // Rounded outwards to whole pixels, so that edge pixels are included. QRect's bottom() and
    // right() are the last pixels inside, hence the <= in both loops.
    const QRect box = qr->mapRectToScene(QRectF(0, 0, qr->width(), qr->height())).toAlignedRect();
    int blue = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb pixel = grab.pixel(x, y);
            blue += pixel == 0xFF5271EC;
            // How far towards the blue, by red and by green: the same on the white-blue line.
            const double byRed = (255.0 - qRed(pixel)) / (255 - 0x52), byGreen = (255.0 - qGreen(pixel)) / (255 - 0x71);
            // White gives 0 on both scales and the full blue gives 1. One step of green is 1/142,
            // about 0.007, so 0.05 leaves room for rounding but not for a clearly different tint.
            EXPECT_NEAR(byRed, byGreen, 0.05) << x << "," << y;
        }
    }
    // A blank white box would pass the blend check with 0 and 0, so at least one pixel of full
    // blue is required.
    EXPECT_GT(blue, 0);
}

TEST_F(KitScreenTest, AppBarShowsTheBackArrowOnlyWhenThePageCanBePopped) {
    ASSERT_TRUE(load(R"(
        Column {
            width: 320
            property int backs: 0
            UIAppBar {
                objectName: "bar"; canPop: true; onBack: parent.backs += 1
                title: "A title far too long to fit between the two sides of this bar"
                UIIconButton { objectName: "action"; pressAction: () => {} }
            }
            UIAppBar { objectName: "first"; title: "Home" }
        }
    )"));
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("bar"), QRectF(0, 0, 320, 58)));
    // 44 px in a bar 58 px high leaves 7 px above and below.
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("back"), QRectF(9, 7, 44, 44)));
    const QQuickItem* title = bench.item(QStringLiteral("title"));
    EXPECT_TRUE(title->property("truncated").toBool());
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
    const QQuickItem* first = bench.item(QStringLiteral("first"));
    // Searched from `first` because both bars hold an item named back; in this one it exists but
    // is hidden.
    EXPECT_FALSE(first->findChild<QQuickItem*>(QStringLiteral("back"))->isVisible());
    const QQuickItem* chevron = bench.item(QStringLiteral("chevron"))->findChild<QQuickItem*>(QStringLiteral("glyph"));
    EXPECT_EQ(chevron->property("text").toString(), QString(QChar(0xE6E1)));
    EXPECT_EQ(chevron->property("color").value<QColor>().rgba(), 0xFF36A6B3u);
    EXPECT_EQ(chevron->property("font").value<QFont>().pixelSize(), 22);
    // The first bar ends at y 58, so y 90 samples the second one, near its right end.
    EXPECT_TRUE(test::ScreenBench::hasPixel(bench.grab(QStringLiteral("back_and_first")), QPoint(290, 90), 0xFFF5F5F5));

    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(bench.item(QStringLiteral("back"))));
    // onBack adds to the counter on the bar's parent, the Column, so the count is read there. One
    // click must count once.
    EXPECT_EQ(bench.item(QStringLiteral("bar"))->parentItem()->property("backs").toInt(), 1);
}

TEST_F(KitScreenTest, AppBarTurnsWhiteWithAShadowAsItsListScrolls) {
    ASSERT_TRUE(load(R"(
        Item {
            width: 320; height: 120
            Flickable {
                id: list; objectName: "list"
                y: 58; width: 320; height: 62; contentHeight: 1000
                Rectangle { width: 320; height: 1000; color: "white" }
            }
            UIAppBar { objectName: "bar"; title: "List"; scrollView: list; backgroundColor: "#123456" }
        }
    )"));
    QQuickItem* list = bench.item(QStringLiteral("list"));
    const QQuickItem* shadow = bench.item(QStringLiteral("shadow"));
    EXPECT_FALSE(shadow->isVisible());
    EXPECT_TRUE(test::ScreenBench::hasPixel(bench.grab(QStringLiteral("at_rest")), QPoint(160, 5), 0xFF123456));

    // Setting contentY takes the place of a user's scroll. Offset 20 is progress 0.4, so the alpha
    // is 60 * 0.4 = 24 and the bar keeps its own colour.
    list->setProperty("contentY", 20);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->property("color").value<QColor>().alpha(), 24);
    EXPECT_TRUE(test::ScreenBench::hasPixel(bench.grab(QStringLiteral("offset_20")), QPoint(160, 5), 0xFF123456));
    list->setProperty("contentY", 40);
    EXPECT_EQ(shadow->property("color").value<QColor>().alpha(), 48);
    // Kept in a variable because two pixels are read from it: one in the bar, now white at
    // progress 0.8, and one just below the bar.
    const QImage white = bench.grab(QStringLiteral("offset_40"));
    EXPECT_TRUE(test::ScreenBench::hasPixel(white, QPoint(160, 5), 0xFFFFFFFF));
    // The shadow darkens the page just below the bar.
    EXPECT_NE(white.pixel(160, 60), 0xFFFFFFFFu);
    // Scrolling back has to undo the change: at progress 0.6 the alpha falls to 36 and the bar's
    // own colour returns.
    list->setProperty("contentY", 30);
    EXPECT_EQ(shadow->property("color").value<QColor>().alpha(), 36);
    EXPECT_TRUE(test::ScreenBench::hasPixel(bench.grab(QStringLiteral("offset_30")), QPoint(160, 5), 0xFF123456));
}

}  // namespace
}  // namespace lumvale
