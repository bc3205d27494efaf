// The alert and notice dialogs as routes: their look, the values they close with, the
// back and barrier rules, and the replacing alert with its showing flag.
#include "app/widgets/theme/ox_alert_dialog.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/run_loop.h"

#include <QTest>

#include <vector>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using test::ScreenBench;

// Adds lookup and clicking by object name to the shell screen. The alerts share the base class's
// navigator, so dialogOpen sees what they open, and its clock, so a test moves their delay on by
// hand.
class AlertDialogTest : public ShellScreenTest {
protected:
    QQuickItem* named(const char* name) const { return bench.item(QString::fromLatin1(name)); }
    // Sends a real mouse click through the window, so an item that is covered or disabled would
    // not react as it should.
    void click(const char* name) { QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(named(name))); }
    bool dialogOpen() const { return navigator.top() && navigator.top()->kind() == RouteKind::dialog; }

    OxAlertDialog alerts{navigator, clock};
};

TEST_F(AlertDialogTest, AnAlertIsAWhiteCentredCardWithABoldTitleAndTwoButtons) {
    ASSERT_TRUE(loadShell());
    alerts.show(AlertOptions{.confirmText = QStringLiteral("base_confirm"),
                             .showCancel = true,
                             .title = QStringLiteral("Unbind device"),
                             .contentText = QStringLiteral("The device leaves your network.")});
    const QQuickItem* panel = named("dialogPanel");
    ASSERT_TRUE(panel);
    // The panel's own position is relative to its parent, so it is mapped to the scene before the
    // card's place in the window is checked.
    const QRectF rect = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    EXPECT_EQ(rect.width(), 300);
    // A card 300 wide in a window of 400 leaves 50 on each side when it is centred.
    EXPECT_EQ(rect.x(), 50);
    EXPECT_EQ(panel->property("radius").toDouble(), 10);
    // The colour is ARGB: black with alpha 0xE0, or 224 of 255.
    EXPECT_TRUE(bench.hasText(QStringLiteral("title"), {QStringLiteral("Unbind device"), 18, QFont::Bold, 0xE0000000}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("bodyText"), {QStringLiteral("The device leaves your network."), 15}));
    for (const char* button : {"cancelButton", "confirmButton"}) {
        EXPECT_EQ(named(button)->height(), 36) << button;
        // The card's 300 less 32 for the edges and 12 for the gap leaves 256, so each button gets
        // 128.
        EXPECT_EQ(named(button)->width(), (300 - 32 - 12) / 2.0) << button;
    }
    EXPECT_TRUE(bench.hasText(QStringLiteral("label"), {QStringLiteral("Cancel"), 17}));
    const QImage grab = bench.grab(QStringLiteral("alert"));
    // Taken 20 in and 8 down from the card's corner, clear of the rounding of radius 10, so the
    // card's own colour is read.
    EXPECT_TRUE(ScreenBench::hasPixel(grab, (rect.topLeft() + QPointF(20, 8)).toPoint(), 0xFFFFFFFF));
    // The button is 128 wide, so 50 to the right of its centre is still 14 inside the edge and
    // away from the middle of the label.
    EXPECT_TRUE(ScreenBench::hasPixel(grab, centreOf(named("confirmButton")) + QPoint(50, 0), 0xFF5271EC));
}

TEST_F(AlertDialogTest, ConfirmAloneFillsTheRowAndNoTextMeansNoBody) {
    ASSERT_TRUE(loadShell());
    alerts.show(AlertOptions{.confirmText = QStringLiteral("Got it"), .title = QStringLiteral("Done"), .contentText = QString()});
    // It is the cancel button's parent whose visibility is checked. With it hidden, confirm takes
    // the full 300 - 32 = 268.
    EXPECT_FALSE(named("cancelButton")->parentItem()->isVisible());
    EXPECT_EQ(named("confirmButton")->width(), 300 - 32);
    EXPECT_FALSE(named("body")->isVisible());
    // The label's text is still found although the button is hidden, so a match here does not
    // prove that a text is on screen.
    EXPECT_TRUE(bench.hasText(QStringLiteral("label"), {QStringLiteral("Cancel")}));
    bench.grab(QStringLiteral("confirm_alone"));
}

// One way to close an alert and the value its future must give. The keys have a default, so rows
// that click can leave them out.
struct PopCase {
    const char* name;
    const char* button;
    QVariant confirmValue;
    QVariant cancelValue;
    QVariant expected;
    // Pressed instead of a click on the button, when given.
    std::vector<Qt::Key> keys = {};
};

// Joins the alert fixture to the parameter interface, so these cases use the same helpers as the
// plain tests.
class AlertPopValueTest : public AlertDialogTest, public ::testing::WithParamInterface<PopCase> {};

TEST_P(AlertPopValueTest, ClosesWithTheButtonsValueThenRunsItsCallback) {
    const PopCase& c = GetParam();
    ASSERT_TRUE(loadShell());
    QStringList ran;
    // Starts as true, so it turns false only if a callback ran when no dialog was on top.
    bool openWhenRun = true;
    // The callbacks hold references to locals of this test, so it waits for the result before it
    // ends.
    const base::Future<QVariant> result = alerts.show(AlertOptions{
        .confirmText = QStringLiteral("base_confirm"),
        .showCancel = true,
        .title = QStringLiteral("Sure?"),
        .cancelPopValue = c.cancelValue,
        .confirmPopValue = c.confirmValue,
        .onCancel = [&] { ran << "cancel"; openWhenRun = dialogOpen(); },
        .onConfirm = [&] { ran << "confirm"; openWhenRun = dialogOpen(); }});
    if (c.keys.empty()) click(c.button);
    // Keys go to the alert once it has taken the focus, a turn after it opened.
    if (!c.keys.empty()) {
        // The focus is taken by the panel's parent. Keys sent earlier would go to whatever held
        // the focus before the alert.
        ASSERT_TRUE(test::runUntil([&] { return named("dialogPanel")->parentItem()->hasActiveFocus(); }));
    }
    for (const Qt::Key key : c.keys) QTest::keyClick(&bench.window(), key);
    ASSERT_TRUE(test::runUntilComplete(result));
    EXPECT_EQ(result.result(), c.expected);
    // Cutting the six letters of "Button" turns "confirmButton" into "confirm". The whole list is
    // compared, so a second callback or a repeated one fails too.
    EXPECT_EQ(ran, QStringList{QString::fromLatin1(c.button).chopped(6)});
    EXPECT_FALSE(openWhenRun);
}

// Without values both buttons close with a null QVariant, so the caller can then tell them apart
// only by the callback. The names become part of the test names, which Google Test limits to
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Buttons, AlertPopValueTest,
    ::testing::Values(PopCase{"ConfirmWithValues", "confirmButton", true, false, true},
                      PopCase{"CancelWithValues", "cancelButton", true, false, false},
                      PopCase{"ConfirmWithout", "confirmButton", {}, {}, {}},
                      PopCase{"CancelWithout", "cancelButton", {}, {}, {}},
                      // A keyboard alone reaches both buttons: Tab goes to Cancel, then OK.
                      PopCase{"ConfirmByTabAndReturn", "confirmButton", true, false, true, {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return}},
                      PopCase{"CancelByTabAndSpace", "cancelButton", true, false, false, {Qt::Key_Tab, Qt::Key_Space}}),
    [](const ::testing::TestParamInfo<PopCase>& info) { return std::string(info.param.name); });

TEST_F(AlertDialogTest, BackAndABarrierClickLeaveAnAlertOpen) {
    ASSERT_TRUE(loadShell());
    alerts.show(AlertOptions{.confirmText = QStringLiteral("base_ok"), .title = QStringLiteral("Hold on")});
    // Three ways out are tried in turn: the Escape key, a click on the barrier and the mouse's
    // back button.
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(&bench.window(), Qt::BackButton, {}, QPoint(5, 5));
    // Lets queued events run first, so that a close which was merely posted would show up in the
    // next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialogOpen());
    EXPECT_EQ(navigator.top()->barrierColor().rgba(), OxAlertDialog::kBarrierColor);
}

// Follows two alerts through one replacement. The first closes as soon as the second is asked for,
// the second opens after a pause on the clock, and dismiss then closes it. No callback may run at
// any step, since the user pressed nothing.
TEST_F(AlertDialogTest, AReplacingAlertClosesTheFirstWithoutItsCallbacksAndDismissClosesTheSecond) {
    ASSERT_TRUE(loadShell());
    QStringList ran;
    const base::Future<void> first = alerts.showReplacing(QStringLiteral("base_ok"), QStringLiteral("First"),
                                                          [&] { ran << "first confirm"; }, QStringLiteral("One"),
                                                          QStringLiteral("base_cancel"), std::nullopt,
                                                          [&] { ran << "first cancel"; }, true);
    EXPECT_TRUE(alerts.showing());
    const base::Future<void> second = alerts.showReplacing(QStringLiteral("base_ok"), QStringLiteral("Second"),
                                                           [&] { ran << "second confirm"; }, QStringLiteral("Two"));
    // The second alert is not up yet: the first has gone, and the pause before the next has just
    // begun.
    EXPECT_FALSE(dialogOpen());
    // The pause is 50 on the test's clock: at 49 nothing is open, and one more opens the second
    // alert.
    clock.advance(base::Duration(49));
    EXPECT_FALSE(dialogOpen());
    clock.advance(base::Duration(1));
    ASSERT_TRUE(dialogOpen());
    // Items of the closed alert may still await deletion. Flushing them leaves the second alert's
    // title as the one to be found by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(bench.hasText(QStringLiteral("title"), {QStringLiteral("Two")}));
    // A replaced alert still completes its future, so code waiting on it does not hang.
    EXPECT_TRUE(first.isCompleted());
    EXPECT_TRUE(alerts.showing());

    alerts.dismiss();
    EXPECT_FALSE(dialogOpen());
    EXPECT_FALSE(alerts.showing());
    EXPECT_TRUE(test::runUntilComplete(second));
    EXPECT_TRUE(ran.isEmpty());
    // Dismissing takes away the dialog alone; the page beneath is current again.
    EXPECT_EQ(navigator.currentName(), QStringLiteral("/first"));
}

TEST_F(AlertDialogTest, DismissLeavesAnAlertOpenedByShow) {
    ASSERT_TRUE(loadShell());
    alerts.show(AlertOptions{.confirmText = QStringLiteral("base_ok"), .title = QStringLiteral("Plain")});
    // Dismiss acts on alerts opened by showReplacing; one opened by show is left for its own
    // buttons to close.
    alerts.dismiss();
    EXPECT_TRUE(dialogOpen());
}

TEST_F(AlertDialogTest, AReplacingAlertForAViewThatIsGoneShowsNothingAndLeavesTheKeyboard) {
    // The field holds the focus beforehand, so an alert that opened even briefly and took the
    // keyboard could be noticed at the end.
    ASSERT_TRUE(loadShell("TextInput { objectName: \"field\"; focus: true; width: 200; height: 30 }"));
    ASSERT_TRUE(named("field")->hasActiveFocus());
    auto* gone = new QQuickItem;
    // A QPointer turns null when its object is deleted. The call therefore receives a view that
    // was given and has gone, which is not the same as passing no view at all.
    QPointer<QQuickItem> context(gone);
    delete gone;
    const base::Future<void> done = alerts.showReplacing(QStringLiteral("base_ok"), QStringLiteral("Late"), {},
                                                         QStringLiteral("Late"), QStringLiteral("base_cancel"),
                                                         std::nullopt, {}, false, context);
    // The future completes even though nothing was shown, so the caller can go on.
    EXPECT_TRUE(test::runUntilComplete(done));
    EXPECT_FALSE(dialogOpen());
    EXPECT_FALSE(alerts.showing());
    EXPECT_TRUE(named("field")->hasActiveFocus()) << "the field beneath keeps the keyboard";
}

TEST_F(AlertDialogTest, ABlankNoticeShowsOnlyItsTitleAndOk) {
    ASSERT_TRUE(loadShell());
    OxTipDialog tips(alerts);
    bool confirmed = false;
    // Called through the interface, as code that knows just the port would do it.
    TipDialogPort& port = tips;
    // Two spaces count as no text, so the body must stay hidden as it would for an empty message.
    const base::Future<void> closed = port.show("  ", [&] { confirmed = true; });
    EXPECT_TRUE(bench.hasText(QStringLiteral("title"), {QStringLiteral("Notice"), 18, QFont::Bold}));
    EXPECT_FALSE(named("body")->isVisible());
    EXPECT_FALSE(named("cancelButton")->parentItem()->isVisible());
    EXPECT_EQ(named("confirmButton")->height(), 44);
    EXPECT_EQ(named("buttons")->height(), 48);
    // Searched inside the button, because other buttons have a child named "label" too.
    const QQuickItem* label = named("confirmButton")->findChild<QQuickItem*>(QStringLiteral("label"));
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("OK"));
    bench.grab(QStringLiteral("notice"));
    // A notice obeys the same rule as an alert: Escape leaves it open, and its button is what
    // closes it.
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    EXPECT_TRUE(dialogOpen());
    click("confirmButton");
    EXPECT_TRUE(test::runUntilComplete(closed));
    EXPECT_TRUE(confirmed);
}

}  // namespace
}  // namespace lumvale
