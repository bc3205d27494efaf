// The input dialog's frame in its caller's route: its look, and buttons, back action and
// barrier that leave the closing to the caller.
#include "app/widgets/theme/ox_input_dialog.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/run_loop.h"

#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using test::ScreenBench;

// Pushes a dialog the way a caller does, with its own field inside the frame, and checks the look
// and that the frame never closes itself. The buttons only raise signals, which the pushed QML
// counts in its own properties. Closing is left to navigator.pop(), whose value arrives in the
// future that open() returned. The shell has to be loaded before open().
class InputDialogTest : public ShellScreenTest {
protected:
    QQuickItem* named(const char* name) const { return bench.item(QString::fromLatin1(name)); }
    // The caller's dialog: a name field in the frame, counting the buttons' signals.
    base::Future<QVariant> open() {
        return navigator.push(OxInputDialog::route(QStringLiteral("/editName"), viewUrl(R"(OxInputDialog {
            property int confirms: 0
            property int cancels: 0
            title: "Edit Name"
            onConfirm: ++confirms
            onCancel: ++cancels
            Rectangle {
                objectName: "nameField"; width: parent.width; height: 40; border.color: "#ffeaeaea"
                TextInput { anchors.fill: parent; anchors.margins: 8; text: "Gateway" }
            }
        })")));
    }
    // The counters are declared on the dialog's root, which is the item found as "inputDialog". A
    // misspelt property reads as 0, not as an error.
    int count(const char* property) const { return named("inputDialog")->property(property).toInt(); }
};

TEST_F(InputDialogTest, AWhiteCardWithTheTitleTheInputTenBelowAndTwoButtons) {
    ASSERT_TRUE(loadShell());
    open();
    const QQuickItem* panel = named("inputDialog");
    ASSERT_TRUE(panel);
    const QRectF rect = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    EXPECT_EQ(rect.width(), 300);
    // 50 on either side of 300 centres the card across a width of 400.
    EXPECT_EQ(rect.x(), 50);
    EXPECT_EQ(panel->property("radius").toDouble(), 10);
    EXPECT_TRUE(bench.hasText(QStringLiteral("inputTitle"), {QStringLiteral("Edit Name"), 18, QFont::Bold, 0xE0000000}));
    const QQuickItem* title = named("inputTitle");
    const QQuickItem* field = named("nameField");
    EXPECT_EQ(field->mapToScene(QPointF(0, 0)).y() - title->mapToScene(QPointF(0, title->height())).y(), 10);
    for (const char* button : {"cancelButton", "confirmButton"}) {
        EXPECT_EQ(named(button)->height(), 36) << button;
        // 300 less 32 of padding and 12 between the buttons leaves 256, so 128 each.
        EXPECT_EQ(named(button)->width(), (300 - 32 - 12) / 2.0) << button;
    }
    EXPECT_EQ(named("buttons")->height(), 44);
    EXPECT_EQ(named("cancelButton")->property("text").toString(), QStringLiteral("Cancel"));
    EXPECT_EQ(named("confirmButton")->property("text").toString(), QStringLiteral("Confirm"));
    const QImage grab = bench.grab(QStringLiteral("edit_name"));
    // The button reaches 64 either side of its centre, so 50 to the right is still inside it but
    // beyond the label.
    EXPECT_TRUE(ScreenBench::hasPixel(grab, centreOf(named("confirmButton")) + QPoint(50, 0), 0xFF5271EC));
    EXPECT_TRUE(ScreenBench::hasPixel(grab, (rect.topLeft() + QPointF(20, 8)).toPoint(), 0xFFFFFFFF));
}

TEST_F(InputDialogTest, ButtonsTellTheCallerAndOnlyTheCallerCloses) {
    ASSERT_TRUE(loadShell());
    const base::Future<QVariant> result = open();
    // Both buttons are clicked on the same dialog: the second click can only count if the first
    // left it open.
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(named("confirmButton")));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(named("cancelButton")));
    EXPECT_EQ(count("confirms"), 1);
    EXPECT_EQ(count("cancels"), 1);
    // Neither the back action nor a click outside closes it.
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    // The mouse's back button is a second way to ask for back, besides Escape. The left click
    // after it hits the barrier, as the card starts only at x 50.
    QTest::mouseClick(&bench.window(), Qt::BackButton, {}, QPoint(5, 5));
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/editName"));
    ASSERT_TRUE(named("inputDialog"));

    // The value given to pop() is the dialog's result, and it is read only once the future has
    // completed.
    navigator.pop(QStringLiteral("Gateway 2"));
    ASSERT_TRUE(test::runUntilComplete(result));
    EXPECT_EQ(result.result().toString(), QStringLiteral("Gateway 2"));
}

}  // namespace
}  // namespace lumvale
