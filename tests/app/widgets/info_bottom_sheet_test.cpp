// The help sheet: nothing without a route to show it over, its two layouts with their
// sizes, colours and texts, and the three ways to close it.
#include "app/widgets/info_bottom_sheet.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/run_loop.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using test::ScreenBench;

// Opens the help sheet over the loaded shell and checks its layout, then that it closes. The shell
// must be loaded first, since it gives the navigator the route that the sheet is shown over.
// show() hands back a future that stays open while the sheet is up, and the tests run the loop
// until it completes after a pop or a click. Positions are measured in scene coordinates, so that
// items with different parents can be compared.
class InfoBottomSheetTest : public ShellScreenTest {
protected:
    QQuickItem* named(const char* name) const { return bench.item(QString::fromLatin1(name)); }
    // The item has to exist, as it is used without a null check: the tests first assert that the
    // sheet is up.
    QRectF sceneRect(const char* name) const {
        const QQuickItem* item = named(name);
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    // A red square picture.
    QString picture() {
        // The file goes into the fixture's directory of views, and the sheet gets it as a file
        // URL. It is one flat red, so a single pixel from its middle tells whether the picture was
        // drawn.
        const QString path = views.filePath(QStringLiteral("picture.svg"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><rect width="100" height="100" fill="#ff0000"/></svg>)");
        file.close();
        return QUrl::fromLocalFile(path).toString();
    }
    // Widens the shell to `width`, so the panel meets its own limit rather than the window's.
    void widen(int width) {
        // Window and item are given the same width, or the sheet could be laid out in a space that
        // differs from the one on screen. The height stays 600.
        bench.window().resize(width, 600);
        bench.item(QString())->setWidth(width);
    }

    // Works on the fixture's own navigator, which belongs to the base class and so outlives it.
    InfoBottomSheet sheets{navigator};
};

TEST_F(InfoBottomSheetTest, WithoutARouteToShowOverItShowsNothingAndCompletesAtOnce) {
    // The shell is deliberately not loaded, which leaves the navigator without a route. The future
    // must be complete already when show() returns, or a caller waiting for the sheet to close
    // would wait forever.
    const base::Future<void> shown = sheets.show(QStringLiteral("Got it"), QStringLiteral("Text"), QString(), QStringLiteral("Help"));
    EXPECT_TRUE(shown.isCompleted());
    EXPECT_EQ(navigator.top(), nullptr);
}

TEST_F(InfoBottomSheetTest, TheStandardSheetHasTheTitleWithACloseIconTheTextThePictureAndTheButton) {
    ASSERT_TRUE(loadShell());
    widen(800);
    const base::Future<void> closed = sheets.show(QStringLiteral("Got it!"),
                                                  QStringLiteral("Open the device page and look under the QR code."),
                                                  picture(), QStringLiteral("How to add a device?"));
    // The panel is there as soon as show() returns, with no run of the loop between.
    ASSERT_TRUE(named("infoSheetPanel"));
    EXPECT_EQ(navigator.top()->barrierColor().rgba(), InfoBottomSheet::kBarrierColor);
    const QRectF panel = sceneRect("infoSheetPanel");
    EXPECT_EQ(panel.width(), 480);
    // Centred: (800 - 480) / 2 = 160, so the panel spans 160 to 640. Its content ends at 608 and
    // the close icon at 616.
    EXPECT_EQ(panel.x(), (800 - 480) / 2);
    EXPECT_EQ(named("infoSheetPanel")->property("radius").toDouble(), 16);
    EXPECT_TRUE(bench.hasText(QStringLiteral("infoTitle"), {QStringLiteral("How to add a device?"), 18, QFont::Bold, 0xE614171C}));
    EXPECT_EQ(named("infoTitle")->height(), 26);
    EXPECT_TRUE(bench.hasText(QStringLiteral("infoDescription"),
                              {QStringLiteral("Open the device page and look under the QR code."), 16, std::nullopt, 0x7314171C}));
    // The title row starts 32 in, the close icon ends 8 beyond the content's edge.
    EXPECT_EQ(sceneRect("infoTitle").topLeft(), panel.topLeft() + QPointF(32, 32));
    EXPECT_EQ(sceneRect("infoClose").right(), panel.right() - 32 + 8);
    EXPECT_EQ(named("infoClose")->findChild<QQuickItem*>(QStringLiteral("glyph"))->property("color").value<QColor>().rgba(),
              0xA614171Cu);
    EXPECT_EQ(named("infoImage")->height(), 220);
    const QRectF button = sceneRect("infoSheetButton");
    EXPECT_EQ(button.height(), 48);
    // The button fills the content's width: 480 less 32 on either side is 416.
    EXPECT_EQ(button.width(), 480 - 64);
    EXPECT_EQ(panel.bottom() - button.bottom(), 24);
    EXPECT_EQ(named("infoSheetButton")->property("radius").toDouble(), 14);
    EXPECT_TRUE(bench.hasText(QStringLiteral("buttonLabel"), {QStringLiteral("Got it!"), 16, QFont::Bold, 0xFFFFFFFF}));

    // The points are chosen clear of letters and rounded corners: the button's is 20 in and
    // halfway down its 48, the panel's is 16 in, within the margin of 32. In the window's corner
    // the barrier leaves 65 % of white: 255 * 0.65 is about 166, which is 0xA6.
    const QImage grab = bench.grab(QStringLiteral("standard"));
    EXPECT_TRUE(ScreenBench::hasPixel(grab, sceneRect("infoImage").center().toPoint(), 0xFFFF0000));
    EXPECT_TRUE(ScreenBench::hasPixel(grab, (button.topLeft() + QPointF(20, 24)).toPoint(), 0xFF5271EC));
    EXPECT_TRUE(ScreenBench::hasPixel(grab, (panel.topLeft() + QPointF(16, 40)).toPoint(), 0xFFFFFFFF));
    // White under the barrier's black at 35 %.
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(5, 5), 0xFFA6A6A6));
    // Here the test closes the sheet through the navigator, and the future completes for that as
    // well as for a click.
    navigator.pop();
    EXPECT_TRUE(test::runUntilComplete(closed));
}

TEST_F(InfoBottomSheetTest, TheAccessCodeSheetIsSmallerHasNoCloseIconAndScrollsWhenShort) {
    ASSERT_TRUE(loadShell());
    widen(800);
    // The sentence is repeated twenty times so that the description outgrows the panel once the
    // window is made short.
    const base::Future<void> closed = sheets.show(QStringLiteral("Got it"), QStringLiteral("Find the code on the device's page. ").repeated(20), QString(), QStringLiteral("Where is the Access Code"), 170.0, InfoBottomSheetVariant::accessCode260907);
    ASSERT_TRUE(named("access-code-info-sheet-content"));
    EXPECT_FALSE(named("infoClose"));
    const QRectF panel = sceneRect("infoSheetPanel");
    EXPECT_EQ(panel.width(), 373);
    EXPECT_EQ(named("infoSheetPanel")->property("radius").toDouble(), 24);
    EXPECT_TRUE(bench.hasText(QStringLiteral("infoTitle"), {QStringLiteral("Where is the Access Code"), 16, QFont::Bold, 0xE614171C}));
    const QQuickItem* description = named("infoDescription");
    EXPECT_EQ(description->property("font").value<QFont>().pixelSize(), 14);
    EXPECT_EQ(description->property("color").value<QColor>().rgba(), 0xA614171Cu);
    EXPECT_EQ(description->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
    // The height passed to show() above; the standard sheet, opened without one, has 220.
    EXPECT_EQ(named("infoImage")->height(), 170);
    EXPECT_EQ(sceneRect("infoTitle").top(), panel.top() + 12);
    EXPECT_EQ(panel.bottom() - sceneRect("infoSheetButton").bottom(), 16);
    EXPECT_EQ(named("infoSheetButton")->property("radius").toDouble(), 8);
    bench.grab(QStringLiteral("access_code_wide"));

    // A short window: the panel keeps to 75 % of its height and the middle scrolls.
    bench.window().resize(800, 400);
    bench.item(QString())->setHeight(400);
    // 400 * 0.75 = 300. The sheet is already open when the window shrinks, so its limit has to
    // follow the window and not be taken once at opening.
    EXPECT_EQ(sceneRect("infoSheetPanel").height(), 300);
    const QQuickItem* scroll = named("infoScroll");
    // Content higher than its viewport is what makes the middle scrollable.
    EXPECT_GT(scroll->property("contentHeight").toDouble(), scroll->height());
    bench.grab(QStringLiteral("access_code_short"));
    navigator.pop();
    EXPECT_TRUE(test::runUntilComplete(closed));
}

struct CloseCase {
    const char* name;
    // Where to click: on the item of that name, or outside the panel.
    const char* target;
};

class InfoBottomSheetCloseTest : public InfoBottomSheetTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(InfoBottomSheetCloseTest, ClosesTheSheetAndCompletes) {
    ASSERT_TRUE(loadShell());
    const base::Future<void> closed =
        sheets.show(QStringLiteral("Got it"), QStringLiteral("Text"), QString(), QStringLiteral("Help"));
    ASSERT_TRUE(named("infoSheetPanel"));
    // Still open before the click, so the completion below can only come from the click.
    EXPECT_FALSE(closed.isCompleted());
    // Without a target the click goes to the window's corner, which the panel does not reach, and
    // so lands on the barrier.
    const QPoint where = GetParam().target ? centreOf(named(GetParam().target)) : QPoint(3, 3);
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, where);
    ASSERT_TRUE(test::runUntilComplete(closed));
    // One route is left, the shell's own: the click closed the sheet and nothing beneath it.
    EXPECT_EQ(navigator.stack().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Closers, InfoBottomSheetCloseTest,
                         ::testing::Values(CloseCase{"barrier", nullptr}, CloseCase{"button", "infoSheetButton"},
                                           CloseCase{"close_icon", "infoClose"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
