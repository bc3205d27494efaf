// The access-code panel offscreen over a stand-in of the hub's controller: real key
// clicks and the paste shortcut into the cells, the code page per code status (tips,
// their heights, the cells' colours, My Networks, the already-in-network buttons,
// Cancel) and the add-network sheet's body, with grabs.
#include "app/pages/connection/hub/widgets/hub_access_code_info_sheet.h"
#include "app/pages/connection/hub/services/hub_start_controller.h"
#include "app/pages/connection/hub/widgets/hub_access_code_panel_logic.h"
#include "app/provider/translation_library_port.h"
#include "app/widgets/info_bottom_sheet.h"
#include "app/widgets/view_clipboard.h"
#include "tests/app/pages/connection/hub/access_code_host_stand_in.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/focus_mark.h"
#include "tests/support/run_loop.h"

#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using test::FakeAccessCodeHost;
using test::FixedClipboard;
using test::ScreenBench;
using C = ChatCodeStatus;

class AccessCodePanelScreenTest : public ShellScreenTest {
protected:
    // The same size as the Item that showPanel loads, so the page fills the window.
    AccessCodePanelScreenTest() { bench.window().resize(375, 700); }

    // The panel in a 375 column over the stand-in, recording the host's actions.
    QQuickItem* showPanel(bool sheet = false, bool myNetworks = true) {
        // The singletons and `hubHost` have to be in place before load, because the QML body names
        // them, directly or through the panel, while its items are created.
        provideQmlSingleton(bench.engine(), language);
        provideQmlSingleton(bench.engine(), viewClock);
        provideQmlSingleton(bench.engine(), viewClipboard);
        provideQmlSingleton(bench.engine(), infoSheet);
        bench.engine().rootContext()->setContextProperty(QStringLiteral("hubHost"), &host);
        // The places take height, topSpacing, embeddedInAddNetworkSheet and showMyNetworksAction:
        // 700, 0 and true for the sheet; 0, 48 and false for the code page; the last follows
        // `myNetworks`. The three actions only append to the root Item's `calls`, for example
        // "submit AB12CD34;", which calls() reads back.
        const QByteArray body = QStringLiteral(R"(Item {
            width: 375; height: 700
            property string calls: ""
            function record(call) { calls += call + ";" }
            HubAccessCodePanel {
                objectName: "panel"
                width: 375
                height: %1
                logic: hubHost
                topSpacing: %2
                embeddedInAddNetworkSheet: %3
                showMyNetworksAction: %4
                submitAction: code => parent.record("submit " + code)
                openMyNetworksAction: () => parent.record("my networks")
                closeAction: () => parent.record("close")
            }
        })")
                                   .arg(sheet ? QStringLiteral("700") : QStringLiteral("0"))
                                   .arg(sheet ? 0 : 48)
                                   .arg(sheet ? QStringLiteral("true") : QStringLiteral("false"))
                                   .arg(myNetworks ? QStringLiteral("true") : QStringLiteral("false"))
                                   .toUtf8();
        QQuickItem* root = load(body);
        settle();
        return root;
    }
    // Runs what waits for a frame: draws one and runs the turns after it.
    void settle() {
        // Several rounds, because work done in one can leave more for the next: drawing may post
        // events, and handling those may leave something for the clock or for another frame.
        for (int turn = 0; turn < 3; ++turn) {
            bench.window().grabWindow();
            QCoreApplication::processEvents();
            clock.flush();
        }
    }
    QQuickItem* named(const QString& name) const { return bench.item(name); }
    QQuickItem* cell(int index) const { return named(QStringLiteral("hub-access-code-cell-%1").arg(index)); }
    QQuickItem* box(int index) const { return named(QStringLiteral("hub-access-code-box-%1").arg(index)); }
    // The record is kept on the root Item, which is the panel's parent. Each entry ends in ";", so
    // the empty part after the last one has to be skipped: "my networks;close;" gives two entries,
    // and an empty record gives an empty list.
    QStringList calls() const {
        return bench.item(QStringLiteral("panel"))->parentItem()->property("calls").toString().split(u';', Qt::SkipEmptyParts);
    }
    // Settles afterwards, so a test can check the effect of the click on its next line.
    void click(QQuickItem* item) {
        QTest::mouseClick(&bench.window(), Qt::LeftButton, {}, centreOf(item));
        settle();
    }
    // A colour property of `item`, grouped ones ("border.color") included.
    QColor color(QQuickItem* item, const char* property) const {
        // QObject::property does not resolve a dotted name such as "border.color"; QQmlProperty
        // does. A name that cannot be read ends as an invalid QColor, which fails the comparison
        // instead of stopping the test.
        return QQmlProperty::read(item, QString::fromLatin1(property)).value<QColor>();
    }
    // The row's mark of the keyboard lies over cell `index`, in the accent colour.
    bool marks(int index) const {
        // Positions are compared in scene coordinates, so the mark and the box may have different
        // parents. Position and width must both agree, otherwise a mark left over a neighbouring
        // cell or still on its way would pass.
        QQuickItem* mark = named(QStringLiteral("hub-access-code-mark"));
        const QQuickItem* frame = box(index);
        return mark->isVisible() && mark->mapToScene({0, 0}) == frame->mapToScene({0, 0}) && mark->width() == frame->width() &&
               color(mark, "border.color").rgba() == 0xFF5271ECu;
    }
    double height(const char* name) const { return named(QString::fromLatin1(name))->height(); }

    // The order of these members matters: viewClipboard is built from clipboard, and infoSheet
    // from sheets and textPort. Members are constructed in the order of declaration and destroyed
    // in reverse, so each one outlives those that were built from it.
    FixedClipboard clipboard;
    ViewClipboard viewClipboard{clipboard};
    InfoBottomSheet sheets{navigator};
    TranslationLibraryPort textPort{texts};
    HubAccessCodeInfoSheet infoSheet{sheets, textPort};
    FakeAccessCodeHost host;
};

TEST_F(AccessCodePanelScreenTest, TheStandInOffersOnlyWhatTheControllerOffersViews) {
    const QMetaObject* standIn = host.metaObject();
    for (int i = standIn->propertyOffset(); i < standIn->propertyCount(); ++i) {
        EXPECT_GE(HubStartController::staticMetaObject.indexOfProperty(standIn->property(i).name()), 0)
            << standIn->property(i).name();
    }
    for (int i = standIn->methodOffset(); i < standIn->methodCount(); ++i) {
        EXPECT_GE(HubStartController::staticMetaObject.indexOfMethod(standIn->method(i).methodSignature()), 0)
            << standIn->method(i).methodSignature().constData();
    }
}

// Ten keys go in and eight characters count: "#" and the blank add nothing, so "ab#12 cd34"
// becomes AB12CD34 and the "4" ends in cell 7.
TEST_F(AccessCodePanelScreenTest, KeyClicksIntoTheCellsSubmitTheCodeOnce) {
    ASSERT_TRUE(showPanel());
    click(box(0));
    EXPECT_TRUE(cell(0)->hasActiveFocus());
    EXPECT_EQ(host.focusedCodeCell(), 0);
    for (const char c : QByteArrayLiteral("ab#12 cd34")) {
        if (c == 0) break;
        QTest::keyClick(&bench.window(), c);
        settle();
    }
    // A further second passes on the clock, so that a second, delayed submission would show up in
    // calls().
    advance(1000);
    settle();
    EXPECT_EQ(calls(), QStringList{QStringLiteral("submit AB12CD34")});
    // kSubmittedCell is not the index of a cell, so the keyboard must have left all eight of them.
    EXPECT_EQ(host.focusedCodeCell(), HubAccessCodePanelLogic::kSubmittedCell);
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(cell(i)->hasActiveFocus()) << i;
    EXPECT_EQ(cell(7)->property("text").toString(), QStringLiteral("4"));
}

// Pastes the same text twice. From cell 3 only five of the eight characters fit, nothing is
// submitted and the focus goes to cell 0. From cell 0 the whole code fits and is submitted after
// the delay.
TEST_F(AccessCodePanelScreenTest, ThePasteShortcutInACellSubmitsTheCodeOnceAfter100Ms) {
    ASSERT_TRUE(showPanel());
    click(box(3));
    clipboard.text = QStringLiteral("wxyz-5678");
    QTest::keyClick(&bench.window(), Qt::Key_V, Qt::ControlModifier);
    settle();
    // "_" stands for an empty cell: the expected text has cells 0 to 2 empty, W in cell 3 and 5 in
    // cell 7. The remaining 678 has no cell left and is dropped.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(cell(i)->property("text").toString(), QString(QChar(u"___WXYZ5"[i])).remove(u'_')) << i;
    EXPECT_TRUE(cell(0)->hasActiveFocus());
    click(box(0));
    clipboard.text = QStringLiteral("wxyz-5678");
    QTest::keyClick(&bench.window(), Qt::Key_V, Qt::ControlModifier);
    settle();
    // 99 ms and then 1 ms hold the delay from both sides: nothing may be submitted before 100 ms,
    // and the code must be out at 100 ms.
    advance(99);
    settle();
    EXPECT_TRUE(calls().isEmpty());
    advance(1);
    settle();
    EXPECT_EQ(calls(), QStringList{QStringLiteral("submit WXYZ5678")});
}

// "ab" fills cells 0 and 1. Backspace in the empty cell 5 passes over the empty cells 4 to 2,
// empties cell 1 and moves the focus there, which leaves "A" as the typed code.
TEST_F(AccessCodePanelScreenTest, BackspaceCrossesToTheFilledCellBefore) {
    ASSERT_TRUE(showPanel());
    click(box(0));
    typeText(QStringLiteral("ab"));
    settle();
    click(box(5));
    QTest::keyClick(&bench.window(), Qt::Key_Backspace);
    settle();
    EXPECT_TRUE(cell(1)->hasActiveFocus());
    EXPECT_EQ(cell(1)->property("text").toString(), QString());
    EXPECT_EQ(host.typedAccessCode(), QStringLiteral("A"));
}

// The code page for a code status: its tip, the tip area's height and the cells' colours.
struct StatusCase {
    // Serves as the suffix of the test's name and as the name of the grab.
    const char* name;
    C status;
    // The tip's text; none: no text tip.
    const char* tip;
    // A lower bound for the area's height. It is the exact height only in a case with neither
    // spinner nor text.
    double tipArea;
    bool spinner;
};

// Takes the parameter through WithParamInterface, because the fixture already derives from the
// test base class; TestWithParam would bring in that base a second time.
class AccessCodePanelStatusTest : public AccessCodePanelScreenTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(AccessCodePanelStatusTest, ShowsTheTipOfTheStatus) {
    const StatusCase& c = GetParam();
    // Only the rate-limited tip shows the time; 65 seconds make it "1:05".
    host.setCountdown(65);
    ASSERT_TRUE(showPanel());
    // Set after the panel has loaded, so the page has to follow the change notification and not
    // merely start out right.
    host.setStatus(c.status);
    settle();
    EXPECT_EQ(named(QStringLiteral("hub-access-code-spinner"))->isVisible(), c.spinner);
    if (c.spinner) {
        EXPECT_EQ(named(QStringLiteral("hub-access-code-spinner"))->width(), 20);
        EXPECT_EQ(named(QStringLiteral("hub-access-code-spinner"))->property("period").toInt(), 1200);
        EXPECT_EQ(named(QStringLiteral("hub-access-code-spinner"))->y(), 6);
    }
    // `*c.tip` is the first character of the text. For "" that is the terminating zero, so an
    // empty tip expects the item to be hidden.
    EXPECT_EQ(named(QStringLiteral("hub-access-code-tip"))->isVisible(), *c.tip != 0);
    if (*c.tip) {
        EXPECT_TRUE(bench.hasText(QStringLiteral("hub-access-code-tip"), {QString::fromUtf8(c.tip), 14}));
        EXPECT_EQ(named(QStringLiteral("hub-access-code-tip"))->y(), 16);
    }
    // A long tip may make the area taller than its minimum, so text and spinner cases are checked
    // with "at least". With nothing to show the height must match exactly: a Normal page that
    // reserved 24 would pass this line and fail the next one.
    EXPECT_GE(height("hub-access-code-tip-area"), c.tipArea);
    if (!c.spinner && !*c.tip) { EXPECT_EQ(height("hub-access-code-tip-area"), c.tipArea); }
    EXPECT_TRUE(named(QStringLiteral("hub-access-code-separator")));
    bench.grab(QString::fromLatin1(c.name));
}

// The names become part of the test names, where GoogleTest takes only letters, digits and
// underscores, so they are written without blanks and must differ from each other.
INSTANTIATE_TEST_SUITE_P(
    Statuses, AccessCodePanelStatusTest,
    ::testing::Values(StatusCase{"Normal", C::normal, "", 0, false},
                      StatusCase{"Verifying", C::verifying, "", 24, true},
                      StatusCase{"Failed", C::failed, "Verification failed.", 60, false},
                      StatusCase{"NetworkError", C::networkError, "Network error.\nPlease check your network connection.", 60, false},
                      StatusCase{"RateLimited", C::rateLimited, "Please try again in 1:05", 44, false},
                      StatusCase{"AlreadyInNetwork", C::alreadyInNetwork, "This device has already joined your network list.", 60, false}),
    [](const ::testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

// The status is set once and only the countdown changes afterwards. formattedTime() is a method
// and has no notification of its own, so the tip has to be read again on countdownSecondsChanged;
// otherwise it would stay at 1:05.
TEST_F(AccessCodePanelScreenTest, TheRateLimitedTipFollowsTheCountdown) {
    host.setCountdown(65);
    ASSERT_TRUE(showPanel());
    host.setStatus(C::rateLimited);
    settle();
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-access-code-tip"), {QStringLiteral("Please try again in 1:05"), 14, std::nullopt, 0xFFE04C7E}));
    host.setCountdown(64);
    settle();
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-access-code-tip"), {QStringLiteral("Please try again in 1:04")}));
}

// Takes one panel through focused, verifying and failed. A box carries the border and the fill,
// while the cell inside carries the text and its colour.
TEST_F(AccessCodePanelScreenTest, TheCellsTakeTheColoursOfTheCodesState) {
    ASSERT_TRUE(showPanel());
    click(box(2));
    EXPECT_TRUE(marks(2)) << "focused";
    // The focused box keeps its ordinary border colour; the accent belongs to the separate mark
    // lying over it. Without the mark, a focused cell would look like the others.
    EXPECT_EQ(color(box(2), "border.color"), baseColor.inputCodeCoclor()) << "under the mark";
    EXPECT_EQ(color(box(3), "color").rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(color(box(3), "border.color"), baseColor.inputCodeCoclor());

    // The focus is still in cell 2 from the click above, so six characters fill cells 2 to 7. The
    // click on cell 0 and "gh" then fill the first two, and the eight cells read GHABCDEF.
    typeText(QStringLiteral("abcdef"));
    click(box(0));
    typeText(QStringLiteral("gh"));
    settle();
    host.setStatus(C::verifying);
    settle();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(color(box(i), "border.color").rgba(), 0xFFF1F3FEu) << i;
        EXPECT_EQ(color(box(i), "color").rgba(), 0xFFF5FAFDu) << i;
    }
    bench.grab(QStringLiteral("complete"));

    host.setStatus(C::failed);
    settle();
    // Now the text changes colour too, not just the frame, so three colours are read for each
    // cell.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(color(box(i), "border.color").rgba(), 0xFFE04C7Eu) << i;
        EXPECT_EQ(color(box(i), "color").rgba(), 0xFFFFF0F2u) << i;
        EXPECT_EQ(color(cell(i), "color").rgba(), 0xFFE04C7Eu) << i;
    }
    // The focus returns to the last cell although no cell was clicked: the change of status alone
    // brings it back.
    EXPECT_TRUE(cell(7)->hasActiveFocus()) << "the refused code's last cell";
    EXPECT_TRUE(marks(7)) << "the mark shows over the error's border";
    bench.grab(QStringLiteral("rejected"));
}

// Clicks the button once while it is enabled and once while an operation runs. The record must
// hold the same single entry after both, which shows that the second click had no effect.
TEST_F(AccessCodePanelScreenTest, MyNetworksIsDimmedAndInertWhileAnOperationRuns) {
    ASSERT_TRUE(showPanel());
    EXPECT_EQ(height("hub-access-code-feedback"), 200);
    click(named(QStringLiteral("hub-my-networks-button")));
    EXPECT_EQ(calls(), QStringList{QStringLiteral("my networks")});
    EXPECT_EQ(color(named(QStringLiteral("hub-my-networks-frame")), "color").rgba(), 0xFFFFFFFFu);

    host.setOperationRunning(true);
    settle();
    EXPECT_EQ(color(named(QStringLiteral("hub-my-networks-frame")), "color").rgba(), 0xFFF5FAFDu);
    EXPECT_EQ(color(named(QStringLiteral("hub-my-networks-frame")), "border.color").rgba(), 0xFFE3E3E3u);
    click(named(QStringLiteral("hub-my-networks-button")));
    EXPECT_EQ(calls(), QStringList{QStringLiteral("my networks")});
    bench.grab(QStringLiteral("operation-running"));
}

// The button exists but is hidden, so it can be looked up and asked for its visibility. The
// feedback area has to give up the row's space as well: 200 with the row, 144 without it, 56 less.
TEST_F(AccessCodePanelScreenTest, WithoutSavedNetworksThereIsNoMyNetworksRow) {
    ASSERT_TRUE(showPanel(false, false));
    EXPECT_FALSE(named(QStringLiteral("hub-my-networks-button"))->isVisible());
    EXPECT_EQ(height("hub-access-code-feedback"), 144);
}

TEST_F(AccessCodePanelScreenTest, AlreadyInNetworkOffersResumeAndLeaveInsteadOfMyNetworks) {
    ASSERT_TRUE(showPanel());
    host.setStatus(C::alreadyInNetwork);
    settle();
    EXPECT_FALSE(named(QStringLiteral("hub-my-networks-button"))->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-resume-existing-network-label"),
                              {QStringLiteral("Resume connection"), std::nullopt, std::nullopt, 0xE614171C}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-leave-existing-network-label"),
                              {QStringLiteral("Leave current network"), std::nullopt, std::nullopt, 0xFF5271EC}));
    click(named(QStringLiteral("hub-resume-existing-network")));
    click(named(QStringLiteral("hub-leave-existing-network")));
    // `host.calls` lists what the panel asked of the controller, whereas calls() lists what it
    // passed to its QML actions. The extra parentheses keep the macro from splitting its argument
    // at the comma inside the braces.
    EXPECT_EQ(host.calls, (QStringList{QStringLiteral("resume"), QStringLiteral("leave")}));
    bench.grab(QStringLiteral("already-in-network"));
}

TEST_F(AccessCodePanelScreenTest, TheAddNetworkFlowHasItsTitleAndCancel) {
    ASSERT_TRUE(showPanel());
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-access-code-title"), {QStringLiteral("Connect to \nYour Network"), 30, QFont::Bold}));
    EXPECT_FALSE(named(QStringLiteral("hub-add-network-cancel"))->isVisible());
    host.setAdding(true);
    settle();
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-access-code-title"), {QStringLiteral("Add a Network")}));
    click(named(QStringLiteral("hub-add-network-cancel")));
    EXPECT_EQ(host.calls, QStringList{QStringLiteral("cancel add")});
}

TEST_F(AccessCodePanelScreenTest, TheHelpLinkClearsAFailureAndOpensTheAccessCodeHelp) {
    // A route for the help to open over.
    (void)navigator.push(NewRoute{.name = QStringLiteral("/homePage")});
    ASSERT_TRUE(showPanel());
    host.setStatus(C::failed);
    settle();
    click(named(QStringLiteral("hub-access-code-help-link")));
    EXPECT_EQ(host.chatStatus(), C::normal);
    ASSERT_TRUE(navigator.top());
    // The cast gives null when the top route has some other controller, and the assertion then
    // ends the test before the model is read.
    const auto* model = qobject_cast<InfoSheetModel*>(navigator.top()->controller());
    ASSERT_TRUE(model);
    EXPECT_EQ(model->title(), QStringLiteral("Where is the Access Code"));
    EXPECT_EQ(model->buttonText(), QStringLiteral("Got it!"));
    EXPECT_EQ(model->imageHeight(), 170);
    EXPECT_TRUE(model->accessCodeLayout());
    EXPECT_EQ(model->image(), QStringLiteral("qrc:/asset/svg/device_access_code.svg"));
}

// Unlike the hidden items of the code page, the items checked for absence here must not exist at
// all in the sheet: the lookup itself has to come back empty.
TEST_F(AccessCodePanelScreenTest, TheSheetBodyHasItsHeaderCellsTipAndHelp) {
    ASSERT_TRUE(showPanel(true));
    EXPECT_TRUE(named(QStringLiteral("hub-add-network-sheet-content")));
    EXPECT_TRUE(named(QStringLiteral("hub-add-network-code-separator")));
    EXPECT_FALSE(named(QStringLiteral("hub-access-code-separator")));
    EXPECT_FALSE(named(QStringLiteral("hub-my-networks-button")));
    EXPECT_FALSE(named(QStringLiteral("hub-access-code-help-link")));
    // The status is normal and there is no tip, yet the sheet keeps 24 free, where the code page
    // has a height of 0 for the same status.
    EXPECT_EQ(height("hub-access-code-tip-area"), 24);
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-add-network-title"), {QStringLiteral("Connect to Your Network")}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-add-network-help-title"), {QStringLiteral("Where is the Access Code")}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("hub-add-network-help-steps"),
                              {QString::fromUtf8("Click on the \"Add\" button in the device management page on the Vex Dongle\u2019s "
                                                 "screen to generate access code.")}));
    EXPECT_EQ(height("hub-add-network-help-picture"), 180);
    click(named(QStringLiteral("hub-add-network-dialog-close")));
    EXPECT_EQ(calls(), QStringList{QStringLiteral("close")});
    bench.grab(QStringLiteral("sheet"));
}

// The sheet body is walked by the keys as the code page is: its close button and the cells
// (one stop, which hands the keyboard to the first empty cell) go round, typing reaches the
// cells, and Space on the close button closes as a tap does.
TEST_F(AccessCodePanelScreenTest, TheSheetBodyIsWalkedByTheKeys) {
    ASSERT_TRUE(showPanel(true));
    // Waits for the focus instead of checking once, since it may take more than one frame to
    // arrive. The focus item is fetched anew in each round and may be null while no item has the
    // keyboard.
    const auto reaches = [&](const QString& name) {
        return test::runUntil([&] {
            settle();
            const QQuickItem* focused = bench.window().activeFocusItem();
            return focused && focused->objectName() == name;
        });
    };
    const QString close = QStringLiteral("hub-add-network-dialog-close");
    // Nothing has been clicked before, so this also fixes the first stop of a freshly shown sheet:
    // the close button.
    QTest::keyClick(&bench.window(), Qt::Key_Tab);
    ASSERT_TRUE(reaches(close));
    QTest::keyClick(&bench.window(), Qt::Key_Tab);
    ASSERT_TRUE(reaches(QStringLiteral("hub-access-code-cell-0")));
    typeText(QStringLiteral("ab"));
    ASSERT_TRUE(reaches(QStringLiteral("hub-access-code-cell-2")));
    // The focus is in cell 2 with empty cells after it, yet Tab goes to the close button and not
    // to cell 3, which shows that the cells count as a single stop.
    QTest::keyClick(&bench.window(), Qt::Key_Tab);
    ASSERT_TRUE(reaches(close)) << "the stops go round";
    EXPECT_TRUE(test::focusMarkDrawnWhole(named(close)));
    QTest::keyClick(&bench.window(), Qt::Key_Space);
    EXPECT_EQ(calls(), QStringList{QStringLiteral("close")});
}

// The body keeps 20 from the panel's edges, as the My Networks sheet does: the header,
// the label, the cells and the help stay clear of the rounded corners.
TEST_F(AccessCodePanelScreenTest, TheSheetBodyKeepsItsContentTwentyInsideThePanel) {
    ASSERT_TRUE(showPanel(true));
    QQuickItem* panelItem = named(QStringLiteral("panel"));
    // Maps an item's rectangle into the panel's coordinates, so the numbers below are distances
    // from the panel's edges however deeply the item is nested. With a width of 375, a right edge
    // at 355 leaves 20.
    const auto frame = [&](const QQuickItem* item) {
        return item->mapRectToItem(panelItem, QRectF(0, 0, item->width(), item->height()));
    };
    const QRectF close = frame(named(QStringLiteral("hub-add-network-dialog-close")));
    EXPECT_EQ(close.right(), 355);
    // Checked on the button's parent, because the header is what starts at 20; the button may sit
    // lower inside it.
    EXPECT_EQ(frame(named(QStringLiteral("hub-add-network-dialog-close"))->parentItem()).top(), 20) << "the header";
    for (const char* name : {"hub-add-network-label", "hub-add-network-help-title", "hub-add-network-help-steps"}) {
        const QRectF text = frame(named(QString::fromLatin1(name)));
        EXPECT_EQ(text.left(), 20) << name;
        EXPECT_EQ(text.right(), 355) << name;
    }
    EXPECT_EQ(frame(box(0)).left(), 20);
    EXPECT_EQ(frame(box(7)).right(), 355);
    const QQuickItem* content = named(QStringLiteral("hub-add-network-sheet-content"));
    // Measured against the content's height and not the panel's 700, since the body may be longer
    // than the panel. The picture's bottom is in panel coordinates, so the difference is
    // meaningful while the content is not scrolled.
    EXPECT_EQ(content->property("contentHeight").toReal() - frame(named(QStringLiteral("hub-add-network-help-picture"))).bottom(),
              20);
    bench.grab(QStringLiteral("sheet_padding"));
}

}  // namespace
}  // namespace lumvale
