// The kit's one-line input row: its look, the clear button that follows the focus, and Enter.
#include "tests/ox_uikit/kit_screen.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using test::ScreenBench;

// Drives two stacked input rows with real mouse and key events and watches the first one. SetUp
// loads the page and takes the inner text field and the clear button out of the first row; the
// second row is there to take the focus away. Clicking the field gives it the focus that typeText
// relies on, and the clear button's visibility is expected to follow that focus.
class UISingletInputTest : public KitScreenTest {
protected:
    void SetUp() override {
        bench.window().resize(320, 120);
        ASSERT_TRUE(load(R"(
            Rectangle {
                width: 320; height: 120; color: "#f5f5f5"
                Column {
                    width: 300; x: 10; y: 10; spacing: 10
                    UISingletInput { objectName: "first"; placeholder: "Email" }
                    UISingletInput { objectName: "second"; placeholder: "Password" }
                }
            }
        )"));
        first = bench.item(QStringLiteral("first"));
        input = first->property("input").value<QQuickItem*>();
        // Searched from the first row, because the second row is of the same type and has a clear
        // button of its own.
        clear = first->findChild<QQuickItem*>(QStringLiteral("clear"));
        // A missing property or child gives a null pointer, so the test stops here before using
        // it.
        ASSERT_TRUE(input && clear);
    }
    void click(const QQuickItem* item) { QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(item)); }

    QQuickItem* first = nullptr;
    QQuickItem* input = nullptr;
    QQuickItem* clear = nullptr;
};

TEST_F(UISingletInputTest, ShowsTheHintInAWhiteRowWithoutClearButton) {
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("first"), QRectF(10, 10, 300, 44)));
    EXPECT_TRUE(bench.hasText(QStringLiteral("hint"), {QStringLiteral("Email"), 17, 400, 0x40000000}));
    EXPECT_FALSE(clear->isVisible());
    const QImage grab = bench.grab(QStringLiteral("hint"));
    // The row starts at x = 10: x = 15 lies inside it, while x = 5 is in the page's margin and
    // shows the page colour.
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(15, 30), 0xFFFFFFFF));
    EXPECT_TRUE(ScreenBench::hasPixel(grab, QPoint(5, 30), 0xFFF5F5F5));
}

TEST_F(UISingletInputTest, ClearButtonFollowsTheFocusAndEmptiesTheText) {
    click(input);
    ASSERT_TRUE(input->hasActiveFocus());
    EXPECT_TRUE(clear->isVisible());
    typeText(QStringLiteral("ann@example.com"));
    EXPECT_EQ(first->property("text").toString(), QStringLiteral("ann@example.com"));
    // The row ends at 10 + 300 = 310, and the button sits 13 inside that, so x = 261. It is
    // centred in the height: 10 + (44 - 36) / 2 = 14.
    EXPECT_TRUE(bench.hasGeometry(QStringLiteral("clear"), QRectF(310 - 13 - 36, 14, 36, 36)));
    bench.grab(QStringLiteral("focused_with_text"));

    click(clear);
    EXPECT_EQ(first->property("text").toString(), QString());
    // The click on the button must not move the focus, or the user would have to click the field
    // again to go on typing.
    EXPECT_TRUE(input->hasActiveFocus());

    // Leaving the field for the next one hides its clear button.
    click(bench.item(QStringLiteral("second"))->property("input").value<QQuickItem*>());
    EXPECT_FALSE(input->hasActiveFocus());
    EXPECT_FALSE(clear->isVisible());
}

TEST_F(UISingletInputTest, EnterGivesTheFocusUp) {
    click(input);
    typeText(QStringLiteral("x"));
    QTest::keyClick(&bench.window(), Qt::Key_Return);
    EXPECT_FALSE(input->hasActiveFocus());
    EXPECT_FALSE(clear->isVisible());
    // Enter neither clears the text nor adds a line break to it.
    EXPECT_EQ(first->property("text").toString(), QStringLiteral("x"));
}

}  // namespace
}  // namespace lumvale
