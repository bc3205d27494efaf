// The modal drawer over a page: its slide in and out on the animation clock, its panel
// by direction, and a close that runs `onClose` once, whatever asks for it.
#include "tests/app/widgets/shell_screen.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using test::ScreenBench;

class ModalDrawerTest : public ShellScreenTest {
protected:
    // A page that shows the drawer from `direction` while `open` is set, as its callers do;
    // its content is `contentHeight` high.
    QByteArray page(const char* direction, int contentHeight = 80) {
        return QByteArray(R"(Item {
            id: page
            objectName: "page"
            property bool open: true
            property int closes: 0
            Rectangle { anchors.fill: parent; color: "white" }
            Loader {
                anchors.fill: parent
                active: page.open
                sourceComponent: CustomModalDrawer {
                    direction: ModalDirection.)") + direction + R"(
                    onClose: { ++page.closes; page.open = false }
                    Rectangle { objectName: "drawerContent"; width: parent.width; height: )" +
               QByteArray::number(contentHeight) + R"(; color: "#ff00ff00" }
                }
            }
        })";
    }
    // Shows the page as a second route, so a back action that reached the navigator would pop it.
    void showPage(const QByteArray& body) {
        ASSERT_TRUE(loadShell());
        navigator.push(NewRoute{.name = QStringLiteral("/drawerPage"), .view = viewUrl(body)});
        // The page's slide is an animator, which moves on with the frames: render one per step.
        for (int elapsed = 0; elapsed < 300; elapsed += 50) {
            advance(50);
            bench.grab(QStringLiteral("page_shown"));
        }
        ASSERT_TRUE(drawer());
    }
    QQuickItem* drawer() const { return bench.item(QStringLiteral("modalDrawer")); }
    QRectF panel() const {
        const QQuickItem* item = bench.item(QStringLiteral("drawerPanel"));
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    int closes() const { return bench.item(QStringLiteral("page"))->property("closes").toInt(); }
};

TEST_F(ModalDrawerTest, SlidesInFromTheLeftOverThreeHundredFiftyMillisecondsBehindAHalfDarkBarrier) {
    // The route's own slide has run by now, and so has the drawer's opening: start afresh.
    ASSERT_TRUE(loadShell(page("Left")));
    ASSERT_TRUE(drawer());
    EXPECT_EQ(panel(), QRectF(-200, 0, 200, 600));
    advance(175);
    const QRectF halfway = panel();
    EXPECT_GT(halfway.x(), -100);  // ease-out: more than half the way at half the time
    EXPECT_LT(halfway.x(), 0);
    bench.grab(QStringLiteral("opening"));
    advance(175);
    EXPECT_EQ(panel(), QRectF(0, 0, 200, 600));
    const QImage grab = bench.grab(QStringLiteral("open"));
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(100, 300), 0xFFFFFFFF));
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(100, 40), 0xFF00FF00));
    // White under black at half alpha.
    EXPECT_NEAR(qRed(grab.pixel(390, 300)), 127.5, 1);
    EXPECT_EQ(qRed(grab.pixel(390, 300)), qBlue(grab.pixel(390, 300)));
    // Rounded on the side that faces the middle only.
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(0, 599), 0xFFFFFFFF));
    EXPECT_NE(grab.pixel(199, 599), 0xFFFFFFFFu);
}

struct PanelCase {
    const char* name;
    const char* direction;
    int contentHeight;
    QRectF expected;
};

class ModalDrawerPanelTest : public ModalDrawerTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(ModalDrawerPanelTest, RestsWhereItsDirectionSays) {
    ASSERT_TRUE(loadShell(page(GetParam().direction, GetParam().contentHeight)));
    advance(350);
    EXPECT_EQ(panel(), GetParam().expected);
    bench.grab(QString::fromLatin1(GetParam().name));
}

INSTANTIATE_TEST_SUITE_P(Directions, ModalDrawerPanelTest,
                         ::testing::Values(PanelCase{"left", "Left", 80, QRectF(0, 0, 200, 600)},
                                           PanelCase{"right", "Right", 80, QRectF(200, 0, 200, 600)},
                                           PanelCase{"bottom", "Bottom", 80, QRectF(0, 520, 400, 80)},
                                           PanelCase{"bottom_tall", "Bottom", 500, QRectF(0, 300, 400, 300)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModalDrawerTest, ClosingRunsBackwardsThenOnCloseOnceWhateverAsksAgain) {
    showPage(page("Right"));
    advance(350);
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(20, 300));
    advance(100);
    EXPECT_TRUE(drawer()->property("closing").toBool());
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(20, 300));
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    advance(249);
    EXPECT_EQ(closes(), 0);
    EXPECT_GT(panel().x(), 200);
    advance(1);
    EXPECT_EQ(closes(), 1);
    EXPECT_FALSE(bench.item(QStringLiteral("page"))->property("open").toBool());
    advance(350);
    EXPECT_EQ(closes(), 1);
    // Nothing reached the navigator.
    EXPECT_EQ(navigator.stack().size(), 2u);
}

TEST_F(ModalDrawerTest, TheBackActionClosesTheDrawerAndLeavesTheRoute) {
    showPage(page("Left"));
    advance(350);
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    advance(350);
    EXPECT_EQ(closes(), 1);
    EXPECT_EQ(navigator.stack().size(), 2u);

    bench.item(QStringLiteral("page"))->setProperty("open", true);
    advance(350);
    QTest::mouseClick(&bench.window(), Qt::BackButton, {}, QPoint(390, 300));
    advance(350);
    EXPECT_EQ(closes(), 2);
    EXPECT_EQ(navigator.stack().size(), 2u);
}

TEST_F(ModalDrawerTest, ADrawerRemovedWhileClosingDoesNotRunOnClose) {
    showPage(page("Left"));
    advance(350);
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(390, 300));
    advance(100);
    bench.item(QStringLiteral("page"))->setProperty("open", false);
    advance(350);
    EXPECT_EQ(closes(), 0);
}

}  // namespace
}  // namespace lumvale
