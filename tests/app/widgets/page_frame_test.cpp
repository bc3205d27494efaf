// The page frame pieces: background, top navigation bar, window header (also by keys
// alone), side-sheet header and the animated ellipsis, checked offscreen with kept grabs.
#include "app/widgets/base_text_style.h"
#include "app/widgets/window_manager.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/recording_window_plugin.h"
#include "tests/support/tab_walk.h"

#include <QFontMetricsF>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvale {
namespace {

// Pages are loaded through the shell, so back actions work on its real navigator, while window
// actions end in a plugin that only records their names. Tests find items by object name, act on
// them with mouse or keys, and then check geometry, pixels, the route or the recorded calls.
class PageFrameTest : public ShellScreenTest {
protected:
    // The singletons are provided before the shell loads, because the page's QML may use them as
    // soon as it is created. The result is null when the load fails or when no item is named
    // "page".
    QQuickItem* loadPage(const QByteArray& page) {
        provideQmlSingleton(bench.engine(), windowManager);
        provideQmlSingleton(bench.engine(), pageTextStyles);
        return loadShell(page) ? named("page") : nullptr;
    }
    QQuickItem* named(const char* name) const { return bench.item(QString::fromLatin1(name)); }
    // Searches below one named item only. It is needed where a page holds several bars, since
    // their inner parts share the same object names. The parent must exist, as it is dereferenced
    // at once.
    QQuickItem* under(const char* parent, const char* name) const {
        return named(parent)->findChild<QQuickItem*>(QString::fromLatin1(name));
    }
    // Shows `body` as a second route, so going back one route shows "/first" again.
    void showSecondRoute(const QByteArray& body) {
        ASSERT_TRUE(loadPage(R"(Item { objectName: "page" })"));
        navigator.push(NewRoute{.name = QStringLiteral("/second"), .view = viewUrl(body)});
        // The page's slide is an animator, which moves on with the frames: render one per
        // step until the stack takes input again.
        for (int frames = 0; frames < 40 && named("pageStack")->property("busy").toBool(); ++frames) {
            // Clock and frames have to move together here. Forty passes of 50 ms bound the wait at
            // 2000 ms, so a slide that never ends fails the check after the loop and does not
            // hang.
            advance(50);
            bench.grab(QStringLiteral("second_route"));
        }
        // A busy stack takes no input, so a later click would be lost without a clear reason.
        ASSERT_FALSE(named("pageStack")->property("busy").toBool());
    }
    QRectF sceneRect(const QQuickItem* item) const {
        // Only the origin is mapped and the size is the item's own, so the result holds for items
        // that are neither scaled nor rotated.
        return QRectF(item->mapToScene(QPointF(0, 0)), item->size());
    }

    // The window manager keeps a pointer to the plugin, so the plugin is declared first and
    // destroyed last.
    test::RecordingWindowPlugin plugin;
    WindowManager windowManager{&plugin};
    BaseTextStyle pageTextStyles{config};
};

TEST_F(PageFrameTest, ABackgroundShowsItsColourOrElseTheGradientFromPaleBlueToWhite) {
    ASSERT_TRUE(loadPage(R"(Item {
        objectName: "page"
        PageBackground { objectName: "coloured"; width: 200; height: 600; color: "#ff336699" }
        PageBackground { objectName: "plain"; x: 200; width: 200; height: 600 }
    })"));
    // The two layers exclude each other: a given colour hides the gradient, and without one the
    // colour layer is hidden.
    EXPECT_FALSE(under("coloured", "pageGradient")->isVisible());
    EXPECT_TRUE(under("plain", "pageGradient")->isVisible());
    EXPECT_FALSE(under("plain", "pageColor")->isVisible());
    const QImage grab = bench.grab(QStringLiteral("colour_and_gradient"));
    // Samples near the top and near the bottom show one flat colour over the whole height, where a
    // gradient would differ.
    EXPECT_TRUE(test::ScreenBench::hasPixel(grab, {100, 10}, 0xFF336699));
    EXPECT_TRUE(test::ScreenBench::hasPixel(grab, {100, 590}, 0xFF336699));
    // Row 0 and row 599 are the first and last of the 600 px background, so the gradient must
    // reach its end colours exactly at the edges.
    EXPECT_TRUE(test::ScreenBench::hasPixel(grab, {300, 0}, 0xFFF4F9FD));
    EXPECT_TRUE(test::ScreenBench::hasPixel(grab, {300, 599}, 0xFFFFFFFF));
}

TEST_F(PageFrameTest, ACollapsedBarHasNoRightButtonAndANarrowExpandedOneLeavesItNoRoom) {
    ASSERT_TRUE(loadPage(R"(Item {
        objectName: "page"
        TopNavigationWidgt { objectName: "collapsedBar"; width: 400; title: "Devices"; rightText: "Edit"; collapsed: true }
        Item {
            y: 100; width: 60; height: 60
            TopNavigationWidgt { objectName: "narrowBar"; title: "Devices" }
        }
        TopNavigationWidgt { objectName: "wideBar"; y: 200; width: 400; title: "Devices" }
    })"));
    // A null result means the button does not exist at all in a collapsed bar, rather than being
    // hidden.
    EXPECT_FALSE(under("collapsedBar", "top-navigation-right-button")) << "no right button, though rightText is given";
    // The bar sits in a 60 px wide item while its back button alone takes 80, so the room left
    // would be negative; the limit is expected to stop at 0.
    EXPECT_EQ(under("narrowBar", "top-navigation-right-button")->property("maximumWidth").toDouble(), 0);
    EXPECT_EQ(under("narrowBar", "top-navigation-right-button")->width(), 0);
    // Without a right text the button reads "Other Ways", in 14 px at weight 400 in the accent.
    const QQuickItem* label = under("wideBar", "topNavigationRightLabel");
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("Other Ways"));
    EXPECT_EQ(label->property("color").value<QColor>().rgba(), 0xFF5271ECu);
    EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), 14);
    EXPECT_EQ(under("wideBar", "topNavigationBar")->height(), 48);
    EXPECT_EQ(under("wideBar", "topNavigationBack")->width(), 80);
    const QQuickItem* icon = under("wideBar", "topNavigationBackIcon");
    EXPECT_EQ(icon->size(), QSizeF(16, 12));
    // 1 is Image.Ready in QML; a path that does not resolve would give another status.
    EXPECT_EQ(icon->property("status").toInt(), 1) << "the back picture loads";
    // The collapsed title stays 16 clear of both edges.
    const QQuickItem* collapsedTitle = under("collapsedBar", "topNavigationTitle");
    // The title's box is 400 - 2 × 16 = 368 wide and spans the bar's full height of 48.
    EXPECT_EQ(sceneRect(collapsedTitle), QRectF(16, 0, 400 - 32, 48));
    bench.grab(QStringLiteral("bars"));
}

TEST_F(PageFrameTest, TheBackButtonRunsItsActionWhenGivenAndElsePopsOneRoute) {
    // Two bars on one route, one with its own action and one without. The bar with the action is
    // clicked first, because the other click leaves the route.
    showSecondRoute(R"(Item {
        objectName: "second"; property int backs: 0
        TopNavigationWidgt { objectName: "ownBack"; width: 400; backAction: () => ++parent.backs }
        TopNavigationWidgt { objectName: "popBack"; y: 100; width: 400 }
    })");
    const QQuickItem* second = named("second");
    ASSERT_TRUE(second);
    const QQuickItem* own = second->findChild<QQuickItem*>(QStringLiteral("ownBack"))
                                ->findChild<QQuickItem*>(QStringLiteral("topNavigationBack"));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(own));
    EXPECT_EQ(second->property("backs").toInt(), 1);
    // The own action replaces the pop, so the route must not have changed yet.
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/second"));

    const QQuickItem* popping = second->findChild<QQuickItem*>(QStringLiteral("popBack"))
                                    ->findChild<QQuickItem*>(QStringLiteral("topNavigationBack"));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(popping));
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/first"));
}

TEST_F(PageFrameTest, TheWindowHeaderDrawsItsButtonsAndPassesThemToThePlugin) {
    ASSERT_TRUE(loadPage(R"(Item { objectName: "page"; PcHeadrCommonWidget { objectName: "header" } })"));
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("header"), QRectF(0, 0, 400, 44)));
    const QQuickItem* minimise = named("windowMinimise");
    const QQuickItem* close = named("windowClose");
    // The close button ends 16 before the right edge: x = 400 - 16 - 24 = 360. Its y of 10 centres
    // 24 px in the header's 44.
    EXPECT_EQ(sceneRect(close), QRectF(400 - 16 - 24, 10, 24, 24));
    // The minimise button stands 28 to the left of the close button: x = 360 - 28 - 24 = 308.
    EXPECT_EQ(sceneRect(minimise), QRectF(400 - 16 - 24 - 28 - 24, 10, 24, 24));
    for (const char* name : {"minimiseGlyph", "closeGlyph"}) {
        // Both buttons call their inner text "glyph", so it is looked up below each button's own
        // item.
        const QQuickItem* glyph = named(name)->findChild<QQuickItem*>(QStringLiteral("glyph"));
        // Colours read as 0xAARRGGBB: black at alpha 0x73, which is 115 of 255 or about 45 %.
        EXPECT_EQ(glyph->property("color").value<QColor>().rgba(), 0x73000000u) << name;
        EXPECT_EQ(glyph->property("font").value<QFont>().pixelSize(), 24) << name;
        EXPECT_EQ(glyph->property("font").value<QFont>().family(), QStringLiteral("OxFontIcon")) << name;
    }
    EXPECT_EQ(named("minimiseGlyph")->property("codePoint").toInt(), 59040);
    EXPECT_EQ(named("closeGlyph")->property("codePoint").toInt(), 59041);
    bench.grab(QStringLiteral("at_rest"));

    QTest::mouseMove(&bench.window(), centreOf(close));
    // Gives the hover colour time to settle before the picture is taken.
    advance(400);
    const QImage hovered = bench.grab(QStringLiteral("close_hovered"));
    // One pixel in from the corner lies on the button's background, clear of the glyph in the
    // middle.
    EXPECT_TRUE(test::ScreenBench::hasPixel(hovered, (sceneRect(close).topLeft() + QPointF(1, 1)).toPoint(), 0xFFE04C7E));

    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(minimise));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(close));
    // The recorded list keeps the order of the clicks, so swapped buttons would fail as well as a
    // missing call.
    EXPECT_EQ(plugin.calls, (std::vector<std::string>{"minimize", "close"}));
    // Only the keyboard marks a button: a click leaves no ring.
    EXPECT_FALSE(minimise->hasActiveFocus() || close->hasActiveFocus());
}

// Keys alone: the window buttons come in reading order, after the header's leading view
// and before the page's own stops, Shift+Tab walking back; each ring lies whole inside
// the window and clear of its glyph, and Space, Enter or Return press the button as a
// click does (close still hides the window through the window manager).
TEST_F(PageFrameTest, TheWindowButtonsAreTabStopsInReadingOrderThatTheKeysPress) {
    ASSERT_TRUE(loadPage(R"(Item {
        objectName: "page"
        PcHeadrCommonWidget {
            leading: Component {
                KeyboardStopButton { objectName: "leadingStop"; boxWidth: 48; boxHeight: 24; pressAction: () => {} }
            }
        }
        KeyboardStopButton { objectName: "pageStop"; x: 16; y: 100; boxWidth: 48; boxHeight: 24; pressAction: () => {} }
    })"));
    QQuickItem* minimise = named("windowMinimise");
    QQuickItem* close = named("windowClose");
    ASSERT_TRUE(minimise && close);
    // Stops the test when the order is wrong, since every key press below relies on where Tab
    // leads.
    ASSERT_TRUE(test::tabsWalk(bench.window(), {named("leadingStop"), minimise, close, named("pageStop")}));
    // Keys go to the window, which hands them to whichever item has the focus, so the focus is
    // asserted before a button is pressed.
    const auto press = [&](Qt::Key key) { QTest::keyClick(&bench.window(), key); };
    press(Qt::Key_Tab);
    ASSERT_EQ(bench.window().activeFocusItem(), minimise);
    EXPECT_TRUE(test::focusMarkDrawnWhole(minimise, /*atRest=*/true));
    bench.grab(QStringLiteral("keys_minimise"));
    // Space acts on the minimise button; the Tab after it shows that pressing a button leaves the
    // focus where it was.
    press(Qt::Key_Space);
    press(Qt::Key_Tab);
    ASSERT_EQ(bench.window().activeFocusItem(), close);
    EXPECT_TRUE(test::focusMarkDrawnWhole(close, /*atRest=*/true));
    bench.grab(QStringLiteral("keys_close"));
    // Qt has separate codes for the main Return key and the keypad's Enter, so each is tried. Both
    // act on the close button, which gives the two "close" entries after the one "minimize".
    press(Qt::Key_Return);
    press(Qt::Key_Enter);
    EXPECT_EQ(plugin.calls, (std::vector<std::string>{"minimize", "close", "close"}));
}

TEST_F(PageFrameTest, PressingTheHeadersEmptyAreaStartsADrag) {
    ASSERT_TRUE(loadPage(R"(Item { objectName: "page"; PcHeadrCommonWidget { objectName: "header" } })"));
    // (150, 20) is inside the 44 px high header and left of the minimise button, which starts at
    // 308. The pointer does not move between press and release, so no movement is needed to start
    // the drag.
    QTest::mousePress(&bench.window(), Qt::LeftButton, {}, QPoint(150, 20));
    QTest::mouseRelease(&bench.window(), Qt::LeftButton, {}, QPoint(150, 20));
    EXPECT_EQ(plugin.calls, (std::vector<std::string>{"startDragging"}));
}

TEST_F(PageFrameTest, TheSideSheetHeaderIsPaleAndItsCloseGlyphGoesBack) {
    // The sheet is shown as a second route so that its close glyph has a route to go back to.
    showSecondRoute(R"(Item { objectName: "side"; PcHeaderSidePageWidget { width: 400 } })");
    ASSERT_TRUE(named("sideHeaderBar"));
    EXPECT_EQ(named("sideHeaderBar")->property("color").value<QColor>().rgba(), 0xFFF5FAFDu);
    // The shadow item exists in this header but must stay invisible.
    EXPECT_FALSE(named("sideHeaderBar")->findChild<QQuickItem*>(QStringLiteral("shadow"))->isVisible());
    EXPECT_EQ(named("sideHeaderBar")->findChild<QQuickItem*>(QStringLiteral("title"))->property("text").toString(),
              QStringLiteral("Join Network"));
    bench.grab(QStringLiteral("side_header"));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(named("sideHeaderClose")));
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/first"));
}

TEST_F(PageFrameTest, TheSharedTextStylesFollowTheKitsColours) {
    // The colours are compared with the config's own values, not with literals, so a changed
    // palette does not break the test, while the sizes are fixed.
    const UITextStyle primary = pageTextStyles.primaryText();
    const UITextStyle secondary = pageTextStyles.secondaryText();
    EXPECT_EQ(primary.color, config.primaryText());
    EXPECT_EQ(primary.size, 17);
    EXPECT_EQ(secondary.color, config.secondaryText());
    EXPECT_EQ(secondary.size, 15);
}

TEST_F(PageFrameTest, TheEllipsisCyclesOnTheClockInABoxAsWideAsThreeDots) {
    ASSERT_TRUE(loadPage(R"(Item {
        objectName: "page"
        AnimatedEllipsisSuffixText {
            objectName: "ellipsis"; width: 300; height: 40; text: "Connecting"; interval: 500
            style: ({ color: "#ff000000", size: 16, weight: 400 })
        }
    })"));
    QQuickItem* ellipsis = named("ellipsis");
    // The expected width is measured here from the dots' own font, independently of the width the
    // item worked out for itself.
    const double threeDots = QFontMetricsF(named("ellipsisDots")->property("font").value<QFont>()).horizontalAdvance("...");
    // Taken while a single dot shows; if the box grew with the dots, the text in front could move
    // away from this position.
    const double textX = sceneRect(named("ellipsisText")).x();
    std::vector<QString> shown;
    for (int tick = 0; tick < 4; ++tick) {
        // The dots are read at the start of each pass, before the clock moves. Four passes
        // therefore see the start state and the result of three ticks: one, two and three dots,
        // then one again.
        shown.push_back(named("ellipsisDots")->property("text").toString());
        EXPECT_DOUBLE_EQ(named("ellipsisBox")->width(), threeDots) << tick;
        EXPECT_EQ(sceneRect(named("ellipsisText")).x(), textX) << tick;
        if (tick == 2) bench.grab(QStringLiteral("three_dots"));
        // 499 ms must change nothing and the next 1 ms completes the interval of 500, so each pass
        // checks the exact moment of the tick.
        advance(499);
        EXPECT_EQ(named("ellipsisDots")->property("text").toString(), shown.back()) << "not before the interval";
        advance(1);
    }
    EXPECT_EQ(shown, (std::vector<QString>{".", "..", "...", "."}));
    EXPECT_EQ(ellipsis->property("measurements").toInt(), 1) << "measured once, not per tick";

    // A new object with the same three values: styles must be compared by content, since comparing
    // identity would measure again.
    ellipsis->setProperty("style", bench.engine().evaluate("({ color: '#ff000000', size: 16, weight: 400 })").toVariant());
    EXPECT_EQ(ellipsis->property("measurements").toInt(), 1) << "an equal style is not measured again";
    ellipsis->setProperty("style", bench.engine().evaluate("({ color: '#ff000000', size: 28, weight: 400 })").toVariant());
    EXPECT_EQ(ellipsis->property("measurements").toInt(), 2);
    // `threeDots` still holds the width at size 16, so the box must have grown for size 28.
    EXPECT_GT(named("ellipsisBox")->width(), threeDots);
}

}  // namespace
}  // namespace lumvale
