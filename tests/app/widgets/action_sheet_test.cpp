// The action sheet: its size, a click outside that runs nothing, and an item that runs
// only once the sheet has gone.
#include "app/widgets/theme/ox_action_sheet.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/run_loop.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// Opens sheets over the shell screen of the base class. The items record their index and whether a
// dialog was still on top when they ran, which lets the tests check the order of closing and
// running.
class ActionSheetTest : public ShellScreenTest {
protected:
    bool sheetOpen() const { return navigator.top() && navigator.top()->kind() == RouteKind::dialog; }
    std::vector<OxActionSheetItem> items(int count) {
        std::vector<OxActionSheetItem> made;
        for (int i = 0; i < count; ++i) {
            // The callback writes to members of the fixture, so it must not run after the fixture
            // is gone.
            made.push_back({QStringLiteral("Action %1").arg(i), [this, i] {
                                ran << i;
                                openWhenRun = sheetOpen();
                            }});
        }
        return made;
    }

    OxActionSheet sheets{navigator};
    QList<int> ran;
    // Starts as true, so an item that never ran cannot pass for one that ran after the sheet
    // closed.
    bool openWhenRun = true;
};

TEST_F(ActionSheetTest, ManyItemsScrollWithinFortyFivePercentOfTheHeight) {
    ASSERT_TRUE(loadShell());
    sheets.show(items(20), QStringLiteral("Share"));
    const QQuickItem* list = bench.item(QStringLiteral("sheetItems"));
    ASSERT_TRUE(list);
    // The window is 600 high, so the list stops at 270. Twenty rows need more than that, which is
    // why it must be interactive.
    EXPECT_EQ(list->height(), 600 * 0.45);
    EXPECT_TRUE(list->property("interactive").toBool());
    EXPECT_EQ(bench.item(QStringLiteral("sheetPanel"))->width(), 400 - 80);
    EXPECT_EQ(navigator.top()->barrierColor().rgba(), OxActionSheet::kBarrierColor);
    bench.grab(QStringLiteral("twenty_items"));
}

TEST_F(ActionSheetTest, AClickOutsideClosesTheSheetAndRunsNoItem) {
    ASSERT_TRUE(loadShell());
    const base::Future<QVariant> closed = sheets.show(items(2), QStringLiteral("Share"));
    // The point lies near the window's corner, outside the sheet's panel.
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(test::runUntilComplete(closed));
    // A null value tells the caller that the sheet was closed without a choice.
    EXPECT_TRUE(closed.result().isNull());
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(ActionSheetTest, AnItemRunsOnceTheSheetHasClosed) {
    ASSERT_TRUE(loadShell());
    const base::Future<QVariant> closed = sheets.show(items(3), QStringLiteral("Share"));
    // The list's rows are its content's children, not its QObject children.
    QQuickItem* item = nullptr;
    for (QQuickItem* row : bench.item(QStringLiteral("sheetItems"))->property("contentItem").value<QQuickItem*>()->childItems())
        if (row->objectName() == QStringLiteral("sheetItem1")) item = row;
    ASSERT_TRUE(item);
    bench.grab(QStringLiteral("three_items"));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(item));
    // Waits for the item itself, because it runs after the click has closed the sheet and not
    // within the click.
    ASSERT_TRUE(test::runUntil([&] { return !ran.isEmpty(); }));
    EXPECT_EQ(ran, QList<int>{1});
    EXPECT_FALSE(openWhenRun);
    // By the time the item has run, the future is already complete.
    EXPECT_TRUE(closed.isCompleted());
}

}  // namespace
}  // namespace lumvale
