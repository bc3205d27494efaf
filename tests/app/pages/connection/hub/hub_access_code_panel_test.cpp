// The access-code panel's logic over a stand-in of the hub's controller: typing,
// overflow, Backspace across cells, the paste shortcut and its timers, invitations, the
// lock, the failure reset and codes from outside; and the cells' edit filter.
#include "app/pages/connection/hub/widgets/hub_access_code_cell_validator.h"
#include "app/pages/connection/hub/widgets/hub_access_code_panel_logic.h"
#include "base/async/combinators.h"
#include "base/async/fake_clock.h"
#include "tests/app/pages/connection/hub/access_code_host_stand_in.h"

#include <QCoreApplication>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace lumvale {
namespace {

using C = ChatCodeStatus;
using test::FakeAccessCodeHost;
using test::FixedClipboard;

// The code stands among words, line breaks and another number ("30 mins"). Taken character by
// character the text would fill the cells with "INVITEYO"; the tests expect WXYZ6789, so the code
// has to be picked out of the text.
const QString kInvitation = QStringLiteral(
    "Invite you to join the Home network.\n\n#Access Code: WXYZ-6789\n (expires in 30 mins) \n\nDownload the app.");

// The panel over the stand-in as a hub page shows it, on a fake clock, with no window:
// its next frame is the next turn of the event loop.
class PanelBench {
public:
    // The host, the clock and the clipboard are set before componentComplete, the order in which
    // QML completes an element after its initial properties. The settle at the end runs the work
    // of the first frame, so a test starts from a panel at rest.
    PanelBench() {
        panel.setHost(&host);
        panel.setProperty("clock", QVariant::fromValue(&viewClock));
        panel.setProperty("clipboard", QVariant::fromValue(&viewClipboard));
        panel.componentComplete();
        settle();
    }

    // Runs the queued work and the frames that follow it.
    void settle() {
        // A turn of the event loop can leave work on the clock, and that work can queue another
        // turn, hence several rounds. No fake time passes here; only advance moves the clock.
        for (int turn = 0; turn < 5; ++turn) {
            QCoreApplication::processEvents();
            clock.flush();
        }
    }
    void advance(int ms) {
        clock.advance(base::Duration(ms));
        settle();
    }
    // Types `text` one character at a time into the focused cell, the caret at its end,
    // as the cell's field does: its edit filter first, no edit when nothing changes.
    void type(const QString& text) {
        // The focused cell is looked up anew for each character, because the panel may move the
        // focus after the one before. A failed assertion leaves only this function: the rest of
        // the text is dropped and the calling test goes on.
        for (const QChar c : text) {
            const int cell = panel.focusedCell();
            ASSERT_GE(cell, 0) << "no cell has the focus";
            const QString before = editor(cell);
            // The filter gets the cell's old text plus the new character. In a cell with "B", "z"
            // gives "BZ", an edit of two characters that the panel has to spread; "#" gives "B"
            // again, so nothing is reported.
            const QString after = HubAccessCodeCellValidator::filter(before + c);
            if (after != before) edit(cell, after);
            settle();
        }
    }
    // The cell's field takes a text (typed, pasted by its own menu, an input method's commit).
    void edit(int cell, const QString& text) {
        // Reports the changed text first and the user's edit second. A case that calls only the
        // first of these plays a change that no edit accounts for.
        panel.cellTextChanged(cell, text);
        panel.textEdited(cell, text);
        settle();
    }
    // Backspace in cell `cell`; unless the panel takes it, the field deletes a character.
    void backspace(int cell) {
        // keyPressed returns true when the panel has dealt with the key itself. Only otherwise
        // does the field act, and an empty cell has nothing to delete, so no edit is reported
        // then.
        if (!panel.keyPressed(cell, Qt::Key_Backspace, Qt::NoModifier) && !editor(cell).isEmpty()) {
            edit(cell, editor(cell).chopped(1));
        }
        settle();
    }
    // Returns whether the panel took the shortcut, in which case the field must not paste as well.
    // The text has to be set before the key, because the clipboard is read in response to it.
    bool paste(int cell, const QString& clipboardText) {
        clipboard.text = clipboardText;
        const bool consumed = panel.keyPressed(cell, Qt::Key_V, Qt::ControlModifier);
        settle();
        return consumed;
    }
    void tap(int cell) {
        panel.tapped(cell);
        settle();
    }
    // The cells as one text, "_" for an empty cell.
    QString cells() const {
        QString shown;
        for (const QString& cell : panel.cells()) shown += cell.isEmpty() ? QStringLiteral("_") : cell;
        return shown;
    }
    QString editor(int cell) const { return panel.cells().at(cell); }
    QStringList submits() const {
        QStringList codes;
        for (const QList<QVariant>& call : submitted) codes << call.at(0).toString();
        return codes;
    }

    // Declared in order of dependence: viewClock and viewClipboard refer to the members before
    // them, and the spy connects to the panel. Destruction runs in reverse, so the spy goes first,
    // and the panel goes before the host and the clock it was given.
    base::FakeClock clock;
    ViewClock viewClock{clock};
    FixedClipboard clipboard;
    ViewClipboard viewClipboard{clipboard};
    FakeAccessCodeHost host;
    HubAccessCodePanelLogic panel;
    QSignalSpy submitted{&panel, &HubAccessCodePanelLogic::submitRequested};
};

// The state expected after `act`. `cells` has "_" for an empty cell, and without the underscores
// it is also the expected typed code. `focusedCodeCell` is the number given to the host: 0 to 7
// for a cell, while 20 is expected after a typed or pasted code was submitted and 200 where no
// cell has the focus.
struct SequenceCase {
    const char* name;
    std::function<void(PanelBench&)> act;
    const char* cells;
    int focusedCodeCell;
    QStringList submits;
};

class PanelSequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(PanelSequenceTest, LeavesTheCellsFocusAndSubmitsOfTheSequence) {
    PanelBench bench;
    EXPECT_EQ(bench.host.focusedCodeCell(), HubAccessCodePanelLogic::kNoFocusedCell) << "no cell has the focus at first";
    GetParam().act(bench);
    // What the last step left for after the next frame.
    bench.settle();
    EXPECT_EQ(bench.cells(), QString::fromLatin1(GetParam().cells));
    EXPECT_EQ(bench.host.focusedCodeCell(), GetParam().focusedCodeCell);
    const int focusedCodeCell = GetParam().focusedCodeCell;
    // The host's number can be something other than a cell, but the panel's own focusedCell gives
    // -1 for those: 3 stays 3, while 20 and 200 both become -1.
    EXPECT_EQ(bench.panel.focusedCell(), focusedCodeCell >= 0 && focusedCodeCell < 8 ? focusedCodeCell : -1);
    EXPECT_EQ(bench.submits(), GetParam().submits);
    // The typed code joins the filled cells and closes the gaps: "___QRSTU" is reported to the
    // host as "QRSTU".
    EXPECT_EQ(bench.host.typedAccessCode(), QString(GetParam().cells).remove(u'_'));
}

// Types ABC into cells 0 to 2.
void typeAbc(PanelBench& b) {
    // The tap has to come first, since type() needs a focused cell. Afterwards the focus is in
    // cell 3, the first empty one.
    b.tap(0);
    b.type(QStringLiteral("abc"));
}

// Each sequence runs on a bench of its own, and its final state is compared in the test body. The
// checks inside a sequence cover what does not last, such as the moment just before a delay ends.
INSTANTIATE_TEST_SUITE_P(
    Sequences, PanelSequenceTest,
    ::testing::Values(
        SequenceCase{"EighthKeystrokeSubmitsAtOnce",
                     [](PanelBench& b) {
                         b.tap(0);
                         b.type(QStringLiteral("ab12cd3"));
                         // Seven characters do not submit. The eighth does so without any advance
                         // of the clock, unlike a paste, which waits 100 ms.
                         EXPECT_TRUE(b.submits().isEmpty());
                         b.type(QStringLiteral("4"));
                     },
                     "AB12CD34", 20, {QStringLiteral("AB12CD34")}},
        SequenceCase{"LowerCaseShowsUpperCase", [](PanelBench& b) {
                         b.tap(0);
                         b.type(QStringLiteral("x"));
                     }, "X_______", 1, {}},
        SequenceCase{"SymbolsBlanksAndChineseLeaveTheCell",
                     [](PanelBench& b) {
                         b.tap(0);
                         // The filter removes each of these characters, the ideographic space at
                         // the end included, so no edit reaches the panel and the focus stays in
                         // cell 0.
                         b.type(QStringLiteral("# \n\u4E2D-\u3000"));
                     },
                     "________", 0, {}},
        SequenceCase{"CommittedChineseTextEmptiesTheCell",
                     [](PanelBench& b) {
                         b.tap(0);
                         // Given to the panel without passing through the filter in type(), so the
                         // panel itself has to drop the characters.
                         b.edit(0, QStringLiteral("\u4E2D\u6587"));
                     },
                     "________", 0, {}},
        SequenceCase{"TypingIntoAFilledCellOverflowsIntoTheNext",
                     [](PanelBench& b) {
                         typeAbc(b);
                         // Cell 1 holds B, so typing "z" makes it "BZ". The B stays, the Z goes on
                         // to cell 2 and replaces the C there, and the focus moves to cell 3.
                         b.tap(1);
                         b.type(QStringLiteral("z"));
                     },
                     "ABZ_____", 3, {}},
        SequenceCase{"HyphenatedPasteInCellZeroFillsAllAndSubmitsAfter100Ms",
                     [](PanelBench& b) {
                         b.tap(0);
                         EXPECT_TRUE(b.paste(0, QStringLiteral("abcd-1234")));
                         // While the submission is pending no cell has the focus (200); once the
                         // code has gone out the number is 20.
                         EXPECT_EQ(b.host.focusedCodeCell(), 200);
                         b.advance(99);
                         EXPECT_TRUE(b.submits().isEmpty());
                         b.advance(1);
                     },
                     "ABCD1234", 20, {QStringLiteral("ABCD1234")}},
        SequenceCase{"EightCharactersPastedIntoEmptyCell3FillTheRestAndFocusCell0",
                     [](PanelBench& b) {
                         b.tap(3);
                         // Five cells are left from cell 3 on, so QRSTU goes in and VWX is
                         // dropped. Cells 0 to 2 are still empty, so even a full second later
                         // nothing is submitted and the focus waits in cell 0.
                         b.paste(3, QStringLiteral("QRSTUVWX"));
                         b.advance(1000);
                     },
                     "___QRSTU", 0, {}},
        SequenceCase{"InvitationPastedIntoAnyCellFillsFromCell0",
                     [](PanelBench& b) {
                         b.tap(5);
                         // The tapped cell does not matter for an invitation: a plain text would
                         // start at cell 5, but the code found inside an invitation is a whole one
                         // and starts at cell 0.
                         b.paste(5, kInvitation);
                         b.advance(100);
                     },
                     "WXYZ6789", 20, {QStringLiteral("WXYZ6789")}},
        SequenceCase{"InvitationEditedIntoACellFillsFromCell0",
                     [](PanelBench& b) {
                         b.tap(6);
                         // The same text arrives as an edit, without the shortcut or the
                         // clipboard, and has to give the same cells after the same 100 ms.
                         b.edit(6, kInvitation);
                         b.advance(100);
                     },
                     "WXYZ6789", 20, {QStringLiteral("WXYZ6789")}},
        SequenceCase{"SeveralCharactersNoEditHandledAreSpreadAfter50Ms",
                     [](PanelBench& b) {
                         b.tap(2);
                         // Only the change of text is reported, with no textEdited after it. The
                         // cells stay as they are until 50 ms have passed; then K, L and M go into
                         // cells 2 to 4 and the focus moves to cell 5.
                         b.panel.cellTextChanged(2, QStringLiteral("KLM"));
                         b.advance(49);
                         EXPECT_EQ(b.cells(), QStringLiteral("________"));
                         b.advance(1);
                     },
                     "__KLM___", 5, {}},
        SequenceCase{"OneCharacterClipboardDoesNothing",
                     [](PanelBench& b) {
                         b.tap(2);
                         // The panel takes the shortcut even though it then does nothing with a
                         // single character, so the field does not insert the "A" either.
                         EXPECT_TRUE(b.paste(2, QStringLiteral("A")));
                         b.advance(1000);
                     },
                     "________", 2, {}},
        SequenceCase{"BackspaceInAnEmptyCellEmptiesTheNearestFilledOneBefore",
                     [](PanelBench& b) {
                         typeAbc(b);
                         // Cell 5 is empty, so Backspace reaches back over cells 4 and 3 to the C
                         // in cell 2, empties it and leaves the focus there.
                         b.tap(5);
                         b.backspace(5);
                     },
                     "AB______", 2, {}},
        SequenceCase{"BackspaceInEmptyCell0DoesNothing",
                     [](PanelBench& b) {
                         b.tap(0);
                         b.backspace(0);
                     },
                     "________", 0, {}},
        SequenceCase{"DeletingAFilledCellMovesToTheNearestFilledOneBefore",
                     [](PanelBench& b) {
                         b.tap(0);
                         b.type(QStringLiteral("ab"));
                         // Here the cell itself is filled: its own C is deleted, and the focus
                         // passes the empty cells 3 and 2 to reach cell 1, whose B is kept.
                         // Compare the empty cell above, where the character before is the one
                         // lost.
                         b.tap(4);
                         b.type(QStringLiteral("c"));
                         b.backspace(4);
                     },
                     "AB______", 1, {}},
        SequenceCase{"FailedCodeTapEmptiesAllAndFocusesCell0",
                     [](PanelBench& b) {
                         b.tap(0);
                         b.type(QStringLiteral("abcd1234"));
                         b.host.setStatus(C::failed);
                         // The tap is on cell 4, but after a failure it starts the code over: the
                         // cells are emptied, the focus goes to cell 0 and the status returns to
                         // normal. The earlier submission stays in the spy's list.
                         b.tap(4);
                         EXPECT_EQ(b.host.chatStatus(), C::normal);
                     },
                     "________", 0, {QStringLiteral("ABCD1234")}},
        SequenceCase{"DeviceLimitExceededEmptiesAndFocusesCell0",
                     [](PanelBench& b) {
                         typeAbc(b);
                         // No tap is needed for this status; its arrival alone empties the cells.
                         b.host.setStatus(C::deviceLimitExceeded);
                     },
                     "________", 0, {}},
        SequenceCase{"ComingBackToTheCodePageEmptiesAndUnfocuses",
                     [](PanelBench& b) {
                         typeAbc(b);
                         // The cells are expected to be empty once the page is inputCode again,
                         // and no cell may take the focus by itself.
                         b.host.setPage(PageStatus::connected);
                         b.host.setPage(PageStatus::inputCode);
                     },
                     "________", 200, {}},
        SequenceCase{"IncomingEightCharacterCodeSubmitsAtOnce",
                     [](PanelBench& b) {
                         b.host.publishIncoming("EFGH5678");
                         // The event loop has not turned since the code was published, so nothing
                         // may have been consumed yet. Once it is, the note carries 1, the number
                         // of the first code published.
                         EXPECT_TRUE(b.host.calls.isEmpty()) << "not before the next frame";
                         b.settle();
                         EXPECT_EQ(b.host.calls, QStringList{QStringLiteral("consume 1")});
                     },
                     "EFGH5678", 200, {QStringLiteral("EFGH5678")}},
        SequenceCase{"IncomingSevenCharacterCodeOnlyFocusesCell0",
                     [](PanelBench& b) { b.host.publishIncoming("EFGH567"); }, "________", 0, {}},
        SequenceCase{"IncomingCodeDuringTheLockIsIgnored",
                     [](PanelBench& b) {
                         b.host.locked = true;
                         b.host.publishIncoming("EFGH5678");
                         b.settle();
                         EXPECT_EQ(b.host.chatStatus(), C::rateLimited);
                     },
                     "________", 200, {}},
        SequenceCase{"RebuildsWithinOneFrameApplyTheIncomingCodeOnce",
                     [](PanelBench& b) {
                         // Four notifications arrive before the event loop turns. If each of them
                         // queued its own application, the code would be consumed or submitted
                         // more than once.
                         b.host.publishIncoming("EFGH5678");
                         b.host.setCountdown(299);
                         b.host.setAdding(true);
                         b.host.setStatus(C::normal);
                         b.settle();
                         EXPECT_EQ(b.host.calls, QStringList{QStringLiteral("consume 1")});
                     },
                     "EFGH5678", 200, {QStringLiteral("EFGH5678")}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// Each way the input is locked, with three cells typed before it.
struct LockCase {
    const char* name;
    std::function<void(FakeAccessCodeHost&)> lock;
    // The lock's status takes the focus from the cells.
    bool unfocuses;
};

class PanelLockTest : public ::testing::TestWithParam<LockCase> {};

// Types three characters first, so that a lock which lets something through shows as a change in
// ABC or in the empty cells after it. Key, paste, Backspace, tap, edit and an incoming code are
// then tried in turn.
TEST_P(PanelLockTest, NoKeyTapOrPasteChangesTheCellsAndNoCellHasTheFocus) {
    PanelBench b;
    typeAbc(b);
    GetParam().lock(b.host);
    b.settle();
    EXPECT_TRUE(b.panel.isInputLocked());
    // Cell 3 is the empty one that had the focus after typing. A consumed key does not reach the
    // field, which would otherwise insert the letter itself.
    EXPECT_TRUE(b.panel.keyPressed(3, Qt::Key_A, Qt::NoModifier)) << "keys are consumed";
    EXPECT_TRUE(b.paste(3, QStringLiteral("ZZZZZZZZ")));
    b.backspace(3);
    b.tap(1);
    b.panel.textEdited(3, QStringLiteral("Q"));
    b.host.publishIncoming("EFGH5678");
    // Longer than the delays of 50 and 100 ms, so a paste or a submission that was merely put off
    // would show by now.
    b.advance(1000);
    EXPECT_EQ(b.cells(), QStringLiteral("ABC_____"));
    // The focus was in cell 3 after typing. A lock that does not take it away must leave it there,
    // in spite of the tap on cell 1.
    EXPECT_EQ(b.panel.focusedCell(), GetParam().unfocuses ? -1 : 3);
    EXPECT_TRUE(b.submits().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Locks, PanelLockTest,
    ::testing::Values(LockCase{"Verifying", [](FakeAccessCodeHost& h) { h.setStatus(C::verifying); }, true},
                      LockCase{"RateLimited", [](FakeAccessCodeHost& h) { h.setStatus(C::rateLimited); }, true},
                      // The incoming code's lock check shows the rate-limited status.
                      LockCase{"LockTimeInTheFuture", [](FakeAccessCodeHost& h) { h.locked = true; }, true},
                      LockCase{"LeavingARemovedNetwork", [](FakeAccessCodeHost& h) { h.setOperationRunning(true); }, false}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

// Built by hand and not with PanelBench, whose constructor already completes the panel and runs
// its first frame: the scanned code has to be set before that.
TEST(PanelScannedCode, TheRouteCodeIsAppliedAfterTheFirstFrameAndSubmitted) {
    base::FakeClock clock;
    ViewClock viewClock{clock};
    FakeAccessCodeHost host;
    HubAccessCodePanelLogic panel;
    QSignalSpy submitted(&panel, &HubAccessCodePanelLogic::submitRequested);
    panel.setHost(&host);
    panel.setProperty("clock", QVariant::fromValue(&viewClock));
    panel.setProperty("scannedAccessCode", QStringLiteral("jklm-2345"));
    panel.componentComplete();
    EXPECT_EQ(submitted.count(), 0) << "not before the first frame";
    // One turn of the event loop stands for the first frame, and a single turn must be enough. The
    // code goes out in upper case and without its hyphen.
    QCoreApplication::processEvents();
    ASSERT_EQ(submitted.count(), 1);
    EXPECT_EQ(submitted.at(0).at(0).toString(), QStringLiteral("JKLM2345"));
}

// The same call is made under both statuses: failed goes back to normal, while rateLimited has to
// survive it, since the lock is not over just because another action was chosen.
TEST(PanelHelpLink, ClearsAFailedCodeButLeavesTheLockAndItsCountdown) {
    PanelBench b;
    b.host.setStatus(C::failed);
    b.panel.clearAccessCodeErrorForOtherAction();
    EXPECT_EQ(b.host.chatStatus(), C::normal);
    b.host.setStatus(C::rateLimited);
    b.panel.clearAccessCodeErrorForOtherAction();
    EXPECT_EQ(b.host.chatStatus(), C::rateLimited);
    EXPECT_EQ(b.host.focusedCodeCell(), 200);
}

struct FilterCase {
    const char* name;
    QString typed;
    QString kept;
};

class CellFilterTest : public ::testing::TestWithParam<FilterCase> {};

// validate changes the text and the caret in place. The caret starts behind the typed text and
// must end behind the kept one: for "abcd-1234" it goes from 9 to 8. The answer is Acceptable even
// when nothing is kept, so unwanted characters are removed and not refused.
TEST_P(CellFilterTest, KeepsLettersAndDigitsInUpperCaseAndWholeInvitations) {
    QString text = GetParam().typed;
    int caret = static_cast<int>(text.size());
    HubAccessCodeCellValidator validator;
    EXPECT_EQ(validator.validate(text, caret), QValidator::Acceptable);
    EXPECT_EQ(text, GetParam().kept);
    EXPECT_EQ(caret, GetParam().kept.size());
}

// The full-width A and the sharp s are letters in Unicode but are dropped all the same. An
// invitation passes unchanged, line breaks and lower case included, so that the panel can still
// find the code inside it.
INSTANTIATE_TEST_SUITE_P(
    Edits, CellFilterTest,
    ::testing::Values(FilterCase{"LowerCase", QStringLiteral("a"), QStringLiteral("A")},
                      FilterCase{"Digits", QStringLiteral("7"), QStringLiteral("7")},
                      FilterCase{"HyphenatedCode", QStringLiteral("abcd-1234"), QStringLiteral("ABCD1234")},
                      FilterCase{"Symbols", QStringLiteral("#. \n\t"), QString()},
                      FilterCase{"ChineseAndFullWidth", QStringLiteral("\u4E2D\uFF21\u00DF"), QString()},
                      FilterCase{"Invitation", kInvitation, kInvitation}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// Checks the tip as plain data, without a window. The second argument matters for the normal
// status: no height when false, 24 when true.
TEST(PanelTip, TheTipOfEachStatusHasItsHeightAndSpacing) {
    EXPECT_EQ(hubAccessCodeTip(C::normal, false).minHeight, 0);
    EXPECT_EQ(hubAccessCodeTip(C::normal, true).minHeight, 24);
    const HubAccessCodeTip verifying = hubAccessCodeTip(C::verifying, false);
    EXPECT_EQ(verifying.kind, HubAccessCodeTip::Kind::spinner);
    EXPECT_EQ(verifying.minHeight, 24);
    EXPECT_EQ(verifying.spacing, 6);
    const HubAccessCodeTip limited = hubAccessCodeTip(C::rateLimited, false);
    EXPECT_EQ(limited.key, QStringLiteral("connection_tryAgainInTime"));
    EXPECT_TRUE(limited.error);
    EXPECT_EQ(limited.minHeight, 44);
    // These statuses share a minimum of 60 and a spacing of 16. The status name is added to the
    // output because a failure inside the loop would not tell which one it was.
    for (const C status : {C::failed, C::networkError, C::serviceUnavailable, C::deviceLimitExceeded,
                           C::alreadyInNetwork, C::invalidTimestamp}) {
        EXPECT_EQ(hubAccessCodeTip(status, false).minHeight, 60) << chatCodeStatusName(status);
        EXPECT_EQ(hubAccessCodeTip(status, true).spacing, 16) << chatCodeStatusName(status);
    }
    // The same height does not mean the same style: networkError is marked as an error, but failed
    // is not.
    EXPECT_FALSE(hubAccessCodeTip(C::failed, false).error);
    EXPECT_TRUE(hubAccessCodeTip(C::networkError, false).error);
}

}  // namespace
}  // namespace lumvale

#include "moc_access_code_host_stand_in.cpp"
