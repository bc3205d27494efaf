// Keys over an open dialog: each kind of dialog (an alert, one that replaces any other, a
// notice, the name dialogs, the action and help sheets, a drawer over the page) opened by
// a key from a page whose field holds typed text. Tab and Shift+Tab then go round the
// dialog's own stops (its field first, then its buttons), never giving the focus to
// anything under it (the page's field and button, the window header's buttons), each stop's mark drawn whole where the panel clips, typed keys
// change nothing under it, and once it closes the keyboard is back where it was.
#include "app/pages/connection/hub/widgets/hub_network_dialogs.h"
#include "app/pages/device/device_detail/device_detail_dialogs.h"
#include "app/widgets/info_bottom_sheet.h"
#include "app/widgets/theme/modal_dialog_route.h"
#include "app/widgets/theme/ox_action_sheet.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "base/async/combinators.h"
#include "tests/app/widgets/shell_screen.h"
#include "tests/support/focus_mark.h"
#include "tests/support/run_loop.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// A page under the window header with a field, a button and a drawer it opens on request.
// Enter in the field and a press of the button both ask for the dialog.
constexpr QByteArrayView kPage = R"(Rectangle {
    id: page
    objectName: "testPage"
    color: "white"
    property bool drawerOpen: false
    signal ask()
    PcHeadrCommonWidget {}
    FormattedTextInput {
        objectName: "pageField"
        y: 64; width: 200; height: 30
        focus: true
        onAccepted: page.ask()
    }
    OxPressable {
        objectName: "pageButton"
        y: 124; width: 100; height: 30
        keyboardStop: true
        tapAction: () => page.ask()
    }
    Loader {
        anchors.fill: parent
        active: page.drawerOpen
        sourceComponent: CustomModalDrawer {
            objectName: "testDrawer"
            onClose: page.drawerOpen = false
            Column {
                FormattedTextInput { objectName: "drawerField"; width: 150; height: 30; focus: true }
                OxPressable { objectName: "drawerButton"; width: 100; height: 30; keyboardStop: true; tapAction: () => {} }
            }
        }
    }
})";

// Declared ahead because the two types need each other: a DialogKind's opener takes the fixture,
// and the fixture takes DialogKind as its parameter.
class DialogKeysTest;

// Which item of the page has the focus when Return is pressed, and so which one must have it again
// after the dialog closes.
enum class OpenedBy { enterInTheField, theButton };

struct DialogKind {
    // Names the test and its screenshots, so it keeps to letters, digits and underscores.
    const char* name;
    OpenedBy openedBy;
    // Called by the test once the page has asked for a dialog; the page's signal itself opens
    // nothing.
    std::function<void(DialogKeysTest&)> open;
    // An item of the dialog: its route's view or the drawer.
    const char* dialog;
    // Its stops in Tab order; a stop is the named item or the keyboard stop around it.
    std::vector<const char*> stops;
    // Closes it from whichever of its stops has the focus.
    Qt::Key close = Qt::Key_Escape;
    friend void PrintTo(const DialogKind& kind, std::ostream* out) { *out << kind.name; }
};

// The members are public, and navigator is made so, because the openers in the table are plain
// lambdas that reach them through a reference.
class DialogKeysTest : public ShellScreenTest, public ::testing::WithParamInterface<DialogKind> {
public:
    using ShellScreenTest::navigator;

    QQuickItem* named(const char* name) const { return bench.item(QString::fromLatin1(name)); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(&bench.window(), key, modifiers); }
    QQuickItem* focus() { return bench.window().activeFocusItem(); }
    // Sends one key click per character to the window, not to an item, so the text goes wherever
    // the focus really is.
    void type(const char* text) {
        for (const char* at = text; *at; ++at) QTest::keyClick(&bench.window(), *at);
    }

    // The stop of `stops` that holds the focus, or -1.
    int focusedStop() {
        const std::vector<const char*>& stops = GetParam().stops;
        for (std::size_t i = 0; i < stops.size(); ++i) {
            const QQuickItem* stop = named(stops[i]);
            // The focus counts for a stop when it is on the named item, or on an ancestor that Tab
            // can reach, such as the button around a named label. The activeFocusOnTab test keeps
            // a mere container out: the dialog's own focus scope is an ancestor of its stops and
            // would otherwise pass for the first one.
            if (stop && focus() && (focus() == stop || (focus()->activeFocusOnTab() && focus()->isAncestorOf(stop)))) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    // The route's view whose item `dialog` is, or the drawer itself.
    QQuickItem* dialogScope() const {
        // Climbs from the named item to the nearest focus scope, starting with the item itself.
        // The result is null when the dialog is not there or has no scope above it.
        QQuickItem* scope = named(GetParam().dialog);
        while (scope && !scope->isFocusScope()) scope = scope->parentItem();
        return scope;
    }
    bool focusInsideTheDialog() {
        // The scope itself counts as inside, since a dialog may hold the focus before one of its
        // stops does.
        const QQuickItem* scope = dialogScope();
        return scope && focus() && (focus() == scope || scope->isAncestorOf(focus()));
    }

    AlertOptions alert() const {
        return AlertOptions{.confirmText = QStringLiteral("base_confirm"),
                            .showCancel = true,
                            .title = QStringLiteral("Sure?"),
                            .contentText = QStringLiteral("It cannot be undone.")};
    }

    OxAlertDialog alerts{navigator, clock};
    // Built on alerts, so it must stay declared after it.
    OxTipDialog notices{alerts};
    OxActionSheet actions{navigator};
    InfoBottomSheet help{navigator};
};

TEST_P(DialogKeysTest, TabGoesRoundTheDialogsOwnStopsAndKeysChangeNothingUnderIt) {
    const DialogKind& kind = GetParam();
    ASSERT_TRUE(loadShell(QByteArray(kPage.data(), kPage.size())));
    QQuickItem* page = named("testPage");
    ASSERT_TRUE(page);
    // The string form of the signal is needed because ask() is declared in QML and has no C++
    // member to point to.
    QSignalSpy asked(page, SIGNAL(ask()));

    bench.tap(named("pageField"));
    // This text is the witness for later: if keys typed over the dialog leaked to the page's
    // field, it would no longer read "ab".
    type("ab");
    if (kind.openedBy == OpenedBy::theButton) {
        key(Qt::Key_Tab);
        ASSERT_EQ(focus(), named("pageButton"));
    }
    // The same key serves both openers: it is accepted by the field or presses the button, and
    // either way the page asks once.
    key(Qt::Key_Return);
    ASSERT_EQ(asked.count(), 1);
    kind.open(*this);
    // The item must exist, be visible and hold the focus before a key is sent; an earlier key
    // could still reach the page.
    ASSERT_TRUE(test::runUntil([&] { return named(kind.dialog) && named(kind.dialog)->isVisible() && focusInsideTheDialog(); }))
        << "the dialog opens and takes the focus";
    bench.grab(QString::fromLatin1(kind.name));

    const int count = static_cast<int>(kind.stops.size());
    // May be -1 when the dialog itself has the focus and none of its stops. The step below then
    // gives (-1 + 1) % count = 0, so the first Tab is expected to reach the first stop.
    int at = focusedStop();
    // Two full rounds and one press more, so the wrap from the last stop to the first is crossed
    // at least twice. With three stops and a start at -1 the seven presses reach 0, 1, 2, 0, 1, 2,
    // 0.
    for (int press = 1; press <= 2 * count + 1; ++press) {
        key(Qt::Key_Tab);
        at = (at + 1) % count;
        ASSERT_TRUE(focusInsideTheDialog()) << "Tab " << press << " left the dialog for " << focus();
        ASSERT_EQ(focusedStop(), at) << "Tab " << press << " should reach " << kind.stops[at];
        EXPECT_TRUE(test::focusMarkDrawnWhole(focus())) << kind.stops[at];
        // The first round alone is photographed; later ones would write the same stops again.
        if (press <= count) bench.grab(QStringLiteral("%1_%2").arg(QString::fromLatin1(kind.name), QString::fromLatin1(kind.stops[at])));
    }
    for (int press = 1; press <= 2 * count + 1; ++press) {
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so both are sent.
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        // Adding count before subtracting keeps the remainder from going negative: from stop 0 of
        // 3 it gives (0 + 3 - 1) % 3 = 2, the last stop.
        at = (at + count - 1) % count;
        ASSERT_TRUE(focusInsideTheDialog()) << "Shift+Tab " << press << " left the dialog for " << focus();
        ASSERT_EQ(focusedStop(), at) << "Shift+Tab " << press << " should reach " << kind.stops[at];
    }

    // The dialog's own field may take these letters; the checks below are about the page. The
    // button needs no text of its own, since a press would raise the count of asks.
    type("ZZ");
    EXPECT_TRUE(focusInsideTheDialog());
    EXPECT_EQ(named("pageField")->property("text").toString(), QStringLiteral("ab")) << "the page's field took keys";
    EXPECT_EQ(asked.count(), 1) << "a key reached the page's field or button";

    // After the rounds the focus is on the first stop or the last, depending on where it began, so
    // the key has to close the dialog from either. Space presses the focused button; Escape also
    // works from a text field.
    key(kind.close);
    ASSERT_TRUE(test::runUntil([&] {
        // Every check first moves the fixture on by 50, so that a closing transition can finish.
        // Closed means that the item no longer exists, not that it is hidden.
        advance(50);
        return !named(kind.dialog);
    })) << "the dialog closes";
    // Compared with the exact item that had the focus before; returning to the page in general is
    // not enough.
    const QQuickItem* opener = named(kind.openedBy == OpenedBy::theButton ? "pageButton" : "pageField");
    ASSERT_TRUE(test::runUntil([&] { return focus() == opener; })) << "the keyboard goes back to where it was";
}

// Each row gives an opener, an item to find the dialog by, and its stops in Tab order. The order
// is part of the test: adding or moving a button in a dialog means changing its row. Rows that
// name no key close with Escape.
INSTANTIATE_TEST_SUITE_P(
    Kinds, DialogKeysTest,
    ::testing::Values(
        DialogKind{"alert_from_a_button", OpenedBy::theButton,
                   [](DialogKeysTest& t) { (void)t.alerts.show(t.alert()); }, "dialogPanel",
                   {"cancelButton", "confirmButton"}, Qt::Key_Space},
        DialogKind{"replacing_alert_from_a_button", OpenedBy::theButton,
                   [](DialogKeysTest& t) {
                       // Spawned because nothing here awaits the answer; the test watches the
                       // dialog's items instead.
                       base::spawn(t.alerts.showReplacing(QStringLiteral("base_confirm"),
                                                          QStringLiteral("It cannot be undone."), {},
                                                          QStringLiteral("Sure?"), QStringLiteral("base_cancel"),
                                                          std::nullopt, {}, /*showCancel=*/true));
                   },
                   "dialogPanel", {"cancelButton", "confirmButton"}, Qt::Key_Space},
        DialogKind{"notice_from_a_fields_enter", OpenedBy::enterInTheField,
                   [](DialogKeysTest& t) { (void)t.notices.show(QStringLiteral("Please agree first."), {}); },
                   "dialogPanel", {"confirmButton"}, Qt::Key_Space},
        DialogKind{"edit_name_dialog", OpenedBy::theButton,
                   [](DialogKeysTest& t) {
                       // The unique_ptr hands the dialog's state to the route, while the state
                       // keeps working with the navigator it was given.
                       t.navigator.push(ModalDialogRoute::route(
                           QStringLiteral("/editName"), QStringLiteral("DeviceEditNameDialog"),
                           std::make_unique<DeviceNameDialogState>(t.navigator, QStringLiteral("Edit Name"),
                                                                   QStringLiteral("Home"))));
                   },
                   "device-edit-name-dialog", {"device-edit-name-input-text", "cancelButton", "confirmButton"}},
        DialogKind{"client_name_dialog", OpenedBy::enterInTheField,
                   [](DialogKeysTest& t) {
                       // Shares its state class with the edit dialog above but shows another QML
                       // component, whose field and buttons have names of their own; hence the
                       // different stops.
                       t.navigator.push(ModalDialogRoute::route(
                           QStringLiteral("/clientName"), QStringLiteral("DeviceClientNameDialog"),
                           std::make_unique<DeviceNameDialogState>(t.navigator, QStringLiteral("Add Client"),
                                                                   QString())));
                   },
                   "device-client-name-dialog",
                   {"device-client-name-input-text", "device-client-name-cancel", "device-client-name-confirm"}},
        DialogKind{"rename_network_dialog", OpenedBy::theButton,
                   [](DialogKeysTest& t) {
                       t.navigator.push(ModalDialogRoute::route(
                           QStringLiteral("/renameNetwork"), QStringLiteral("HubRenameNetworkDialog"),
                           std::make_unique<HubRenameNetworkDialogState>(t.navigator, QStringLiteral("Home"))));
                   },
                   "renameNetworkDialog", {"renameInput", "cancelButton", "confirmButton"}},
        DialogKind{"action_sheet", OpenedBy::enterInTheField,
                   [](DialogKeysTest& t) {
                       (void)t.actions.show({OxActionSheetItem{.label = QStringLiteral("Share")},
                                             OxActionSheetItem{.label = QStringLiteral("Copy")}},
                                            QString());
                   },
                   "sheetPanel", {"sheetItem0", "sheetItem1", "sheetCancel"}},
        DialogKind{"help_sheet", OpenedBy::theButton,
                   [](DialogKeysTest& t) {
                       (void)t.help.show(QStringLiteral("Got it!"), QStringLiteral("On the device's label."),
                                         QString(), QStringLiteral("Where it is"));
                   },
                   "infoSheetPanel", {"infoSheetButton"}},
        DialogKind{"drawer_over_the_page", OpenedBy::theButton,
                   [](DialogKeysTest& t) { t.named("testPage")->setProperty("drawerOpen", true); }, "testDrawer",
                   {"drawerField", "drawerButton"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
