// The two-factor page offscreen, opened by a real password sign-in that the control-plane
// stand-in challenges: the cells as the user types, pastes and deletes, the wrong and the
// mailed code, a refused code corrected by keys alone, the e-mail code's countdown on the
// fake clock (also as a Tab stop), the keyboard that the page moves by itself while
// something covers it, the page's look (grabs kept), and the page opened without the
// sign-in's arguments.
#include "app/widgets/accessible_alert.h"
#include "app/widgets/log_shortcut_scope.h"
#include "tests/app/pages/login/sign_in_screen_fixture.h"
#include "tests/app/widgets/keyboard/another_window.h"
#include "tests/support/focus_mark.h"
#include "tests/support/tab_walk.h"

#include <QtQml/qqml.h>

namespace lumvale {
namespace {

using namespace login_test;

constexpr const char* kSendCodePath = "/cloud-api/cloud/send/email";

class TwoFactorAuthPageTest : public SignInScreenTest {
protected:
    TwoFactorAuthPageTest() {
        standin.plane().addAccount({.id = "u-1",
                                    .username = "ann",
                                    .email = "ann@b.test",
                                    .password = kPassword,
                                    .twoStepVerification = true});
    }
    // A check or an e-mail code request still in flight ends only with its reply, which
    // only a running loop brings: wait for it before the routes close.
    void TearDown() override {
        if (page) {
            EXPECT_TRUE(test::runUntil([&] { return !page || (!page->isSubmitting() && !page->isResending()); }));
        }
        SignInScreenTest::TearDown();
    }

    // Signs in up to the challenge and waits for the page's first cell to take the focus.
    void reachThePage() {
        signInToThePage();
        openedPage();
    }
    void signInToThePage() {
        show(QSize(800, 620));
        test::await(app.deviceInfo.loadInfo());
        openLogin({"/homePage"});
        signedIn = signIn(QStringLiteral("ann"), QString::fromLatin1(kPassword));
    }
    void openedPage() {
        pageShown();
        ASSERT_TRUE(test::runUntil([&] { return focusedCell() == 0; }));
    }
    void pageShown() {
        ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/twoFactorAuthPage"; }));
        ASSERT_TRUE(shown(QStringLiteral("twoFactorAuthPage")));
        finishSlide();
        ASSERT_TRUE(test::runUntil([&] { return (page = qobject_cast<TwoFactorAuthLogic*>(router.find("TwoFactorAuthLogic"))); }));
    }
    QString cellName(int index) const { return QStringLiteral("twoFactorCellInput%1").arg(index); }
    QQuickItem* cell(int index) const { return item(cellName(index)); }
    // A window button of this page's header; the sign-in page beneath has its own.
    QQuickItem* windowButton(const char* name) const {
        return within(QStringLiteral("twoFactorHeader"), QString::fromLatin1(name));
    }
    // The cell holding the keyboard focus; -1 for none.
    int focusedCell() {
        const QQuickItem* focused = bench.window().activeFocusItem();
        for (int i = 0; i < 6; ++i) {
            if (focused && focused == cell(i)) return i;
        }
        return -1;
    }
    // The row's mark of the keyboard lies over cell `index`, in the accent colour.
    bool markedCell(int index) const {
        const QQuickItem* mark = item(QStringLiteral("twoFactorCellMark"));
        const QQuickItem* frame = item(QStringLiteral("twoFactorCell%1").arg(index));
        return mark->isVisible() && mark->x() == frame->x() && mark->width() == frame->width() &&
               mark->property("border").value<QObject*>()->property("color").value<QColor>() == QColor::fromRgba(0xFF5271EC);
    }
    QStringList cellTexts() const {
        QStringList texts;
        for (int i = 0; i < 6; ++i) texts.append(cell(i)->property("text").toString());
        return texts;
    }
    void tapCell(int index) { tap(QStringLiteral("twoFactorCell%1").arg(index)); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(&bench.window(), key, modifiers); }
    // Types each digit into whichever cell has the focus.
    void typeDigits(const QString& digits) {
        for (const QChar digit : digits) {
            const int at = focusedCell();
            typeText(digit);
            ASSERT_TRUE(test::runUntil([&] { return page->isSubmitting() || focusedCell() != at; })) << at;
        }
    }
    // The query value `key` of the latest request to `path`.
    std::string sentQuery(const char* path, const std::string& key) const {
        // A copy: the range of a for loop does not keep the temporary list it came from alive.
        const auto requests = standin.requestsTo(path);
        for (const auto& [name, value] : requests.back().query) {
            if (name == key) return value;
        }
        return "<absent>";
    }
    std::string mailedCode() {
        return standin.plane().mailbox().latestCode("ann@b.test", TwoStepVerification::kMailKind).value_or("");
    }

    base::Future<void> signedIn;
    QPointer<TwoFactorAuthLogic> page;
};

class TwoFactorCellTest;

// A cell action from a start the user typed, and where the cells and the focus end.
struct CellCase {
    const char* name;
    std::function<void(TwoFactorCellTest&)> act;
    QStringList cells;
    int focus;  // -1: the code was submitted
};

class TwoFactorCellTest : public TwoFactorAuthPageTest, public ::testing::WithParamInterface<CellCase> {
public:
    using TwoFactorAuthPageTest::key;
    using TwoFactorAuthPageTest::setClipboard;
    using TwoFactorAuthPageTest::tapCell;
    using TwoFactorAuthPageTest::typeDigits;
    using TwoFactorAuthPageTest::typeText;
};

TEST_P(TwoFactorCellTest, TypingPastingAndDeletingSpreadOverTheCells) {
    reachThePage();
    GetParam().act(*this);
    if (GetParam().focus == -1) {
        ASSERT_TRUE(test::runUntil([&] { return requestCount(kCheckPath) == 1; }));
    } else {
        ASSERT_TRUE(test::runUntil([&] { return focusedCell() == GetParam().focus; })) << focusedCell();
        EXPECT_EQ(requestCount(kCheckPath), 0);
    }
    EXPECT_EQ(cellTexts(), GetParam().cells);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, TwoFactorCellTest,
    ::testing::Values(
        CellCase{"typing_1_moves_to_cell_2", [](auto& t) { t.typeDigits("1"); }, {"1", "", "", "", "", ""}, 1},
        CellCase{"seven_behind_a_3_spills_into_the_next_cell",
                 [](auto& t) {
                     t.typeDigits("3");
                     t.tapCell(0);
                     t.typeText("7");
                 },
                 {"3", "7", "", "", "", ""}, 2},
        CellCase{"control_v_fills_six_and_submits",
                 [](auto& t) {
                     t.setClipboard("12 34-56");
                     t.key(Qt::Key_V, Qt::ControlModifier);
                 },
                 {"1", "2", "3", "4", "5", "6"}, -1},
        CellCase{"meta_v_too",
                 [](auto& t) {
                     t.setClipboard("12 34-56");
                     t.key(Qt::Key_V, Qt::MetaModifier);
                 },
                 {"1", "2", "3", "4", "5", "6"}, -1},
        CellCase{"three_digits_into_cell_5_fill_5_and_6",
                 [](auto& t) {
                     t.setClipboard("789");
                     t.tapCell(4);
                     t.key(Qt::Key_V, Qt::ControlModifier);
                 },
                 {"", "", "", "", "7", "8"}, 0},
        CellCase{"backspace_in_empty_cell_4_clears_cell_2",
                 [](auto& t) {
                     t.typeDigits("12");
                     t.tapCell(3);
                     t.key(Qt::Key_Backspace);
                 },
                 {"1", "", "", "", "", ""}, 1},
        CellCase{"backspace_in_empty_cell_1_does_nothing",
                 [](auto& t) {
                     t.typeDigits("1");
                     t.tapCell(0);
                     t.key(Qt::Key_Backspace);
                     t.tapCell(1);
                     t.tapCell(0);
                 },
                 {"", "", "", "", "", ""}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TwoFactorAuthPageTest, AWrongCodeShowsTheErrorAndATapClearsAllSix) {
    reachThePage();
    auto* alerts = bench.engine().singletonInstance<AccessibleAlert*>(qmlTypeId("Lumvale", 1, 0, "AccessibleAlert"));
    ASSERT_TRUE(alerts);
    std::vector<QQuickItem*> announced;
    const QObject listening;
    QObject::connect(alerts, &AccessibleAlert::announced, &listening, [&](QQuickItem* shown) { announced.push_back(shown); });
    EXPECT_TRUE(bench.hasText(QStringLiteral("twoFactorTitle"), {.text = QStringLiteral("2-Step Verification")}));
    typeDigits(QStringLiteral("00000"));
    EXPECT_FALSE(item(QStringLiteral("twoFactorDone"))->isEnabled()) << "five digits";
    typeDigits(QStringLiteral("0"));
    ASSERT_TRUE(test::runUntil([&] { return page->hasCodeError(); }));
    EXPECT_EQ(requestCount(kCheckPath), 1);
    EXPECT_TRUE(bench.hasText(QStringLiteral("twoFactorError"), {.text = QStringLiteral("Verify code error"), .color = 0xFFE04C7E}));
    EXPECT_EQ(announced, std::vector<QQuickItem*>{item(QStringLiteral("twoFactorError"))});
    for (int i = 0; i < 6; ++i) EXPECT_EQ(borderOf(QStringLiteral("twoFactorCell%1").arg(i)), QColor::fromRgba(0xFFE04C7E));
    ASSERT_TRUE(test::runUntil([&] { return focusedCell() == 5; }));
    EXPECT_TRUE(markedCell(5)) << "the cell that has the keyboard shows it over the error's border";
    bench.grab(QStringLiteral("error"));

    tapCell(3);
    EXPECT_EQ(cellTexts(), QStringList(6, QString()));
    EXPECT_FALSE(page->hasCodeError());
    ASSERT_TRUE(test::runUntil([&] { return focusedCell() == 0; }));
    EXPECT_FALSE(item(QStringLiteral("twoFactorError"))->isVisible());
}

// Keys alone: the cells are one stop, which the keyboard enters at the first empty cell
// (the last of a full code); Tab and Shift+Tab go from there round the "Trust device" box
// (Space toggles it), the window's minimise and close and the e-mail tab while Done waits
// for the code. A digit typed goes into the first empty cell wherever the keyboard sits in
// the row, so the code reads in the order typed; Enter submits nothing before the sixth
// digit, which submits.
TEST_F(TwoFactorAuthPageTest, TheCellsAreOneStopEnteredAtTheFirstEmptyCell) {
    reachThePage();
    QQuickItem* trust = item(QStringLiteral("twoFactorTrust"));
    key(Qt::Key_Tab);
    ASSERT_EQ(bench.window().activeFocusItem(), trust) << "Tab in the first cell leaves the row";
    key(Qt::Key_Space);
    EXPECT_FALSE(page->trustDevice()) << "Space takes the tick away";
    key(Qt::Key_Tab);
    EXPECT_EQ(bench.window().activeFocusItem(), windowButton(test::kWindowMinimise)) << "Tab from the box";
    key(Qt::Key_Tab);
    EXPECT_EQ(bench.window().activeFocusItem(), windowButton(test::kWindowClose));
    key(Qt::Key_Tab);
    EXPECT_EQ(bench.window().activeFocusItem(), item(QStringLiteral("twoFactorTabEmail"))) << "Tab from the window's close";
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedCell(), 0) << "Tab from the tab enters the row";

    typeDigits(QStringLiteral("123"));
    ASSERT_EQ(focusedCell(), 3);
    key(Qt::Key_Return);
    EXPECT_EQ(focusedCell(), 3) << "Enter before the sixth digit";
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(bench.window().activeFocusItem(), item(QStringLiteral("twoFactorTabEmail"))) << "Shift+Tab leaves the row";
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedCell(), 3) << "the row is entered at its first empty cell";
    key(Qt::Key_Tab);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focusedCell(), 3) << "Shift+Tab enters it there too";

    tapCell(5);
    ASSERT_EQ(focusedCell(), 5);
    typeDigits(QStringLiteral("4"));
    EXPECT_EQ(cellTexts(), (QStringList{"1", "2", "3", "4", "", ""})) << "typed in the last cell";
    tapCell(1);
    typeDigits(QStringLiteral("5"));
    EXPECT_EQ(cellTexts(), (QStringList{"1", "2", "3", "4", "5", ""})) << "typed in a full cell";
    EXPECT_EQ(requestCount(kCheckPath), 0);
    bench.grab(QStringLiteral("tabbed"));

    ASSERT_EQ(focusedCell(), 5);
    typeDigits(QStringLiteral("6"));
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kCheckPath) == 1; }));
    EXPECT_EQ(cellTexts(), (QStringList{"1", "2", "3", "4", "5", "6"}));
}

TEST_F(TwoFactorAuthPageTest, TheMailedCodeCompletesTheSignInThatOpenedThePage) {
    reachThePage();
    tap(QStringLiteral("twoFactorTabEmail"));
    advance(200);
    EXPECT_TRUE(bench.hasText(QStringLiteral("twoFactorResendLabel"), {.text = QStringLiteral("Send"), .color = 0xFF5271EC}));
    tap(QStringLiteral("twoFactorResend"));
    ASSERT_TRUE(test::runUntil([&] { return mailedCode().size() == 6; }));
    EXPECT_EQ(bench.window().activeFocusItem() == cell(0), false);
    tapCell(0);
    typeDigits(QString::fromStdString(mailedCode()));
    ASSERT_TRUE(test::runUntil([&] { return users.loggedIn(); }));
    runThroughSuccessWait();
    EXPECT_EQ(routes(), (Stack{"/homePage"}));
    ASSERT_TRUE(test::runUntilComplete(signedIn));
}

// Keys alone after a refused check (a wrong code, or a check that failed on its way): the
// code stays and the last cell takes the keyboard at once; Backspace clears the code back
// cell by cell, or a digit typed (there, or once Tab came round into the row again) or a code
// pasted starts it over in the first cell (as a tap does first), and the right code sent
// then completes the sign-in. Grabs kept.
class TwoFactorRetryTest;

struct Refusal {
    const char* name;
    std::optional<ScriptedReply> reply;  // none: the control plane refuses the wrong code itself
};
struct Retry {
    const char* name;
    // From the last cell holding the refused code, enters `rightCode`.
    std::function<void(TwoFactorRetryTest&, const QString& rightCode)> correct;
};
void PrintTo(const Refusal& row, std::ostream* out) { *out << row.name; }
void PrintTo(const Retry& row, std::ostream* out) { *out << row.name; }

class TwoFactorRetryTest : public TwoFactorAuthPageTest,
                           public ::testing::WithParamInterface<std::tuple<Refusal, Retry>> {
public:
    using TwoFactorAuthPageTest::key;
    using TwoFactorAuthPageTest::setClipboard;
    using TwoFactorAuthPageTest::typeDigits;

    void backspaceToTheFirstCell() {
        for (int step = 0; step < 6; ++step) {
            key(Qt::Key_Backspace);
            ASSERT_TRUE(test::runUntil([&] { return focusedCell() == std::max(0, 4 - step); })) << "Backspace " << step + 1;
        }
        EXPECT_EQ(cellTexts(), QStringList(6, QString()));
        EXPECT_FALSE(item(QStringLiteral("twoFactorError"))->isVisible());
    }
    // From the last cell round the page's stops (the trust box, Done, the window's buttons,
    // the other method's tab) back into the row, at the last cell of the full code; the
    // page has fewer than ten stops.
    void tabRoundBackIntoTheRow() {
        key(Qt::Key_Tab);
        ASSERT_EQ(focusedCell(), -1) << "Tab leaves the row";
        for (int stop = 0; stop < 10 && focusedCell() < 0; ++stop) key(Qt::Key_Tab);
        ASSERT_EQ(focusedCell(), 5);
    }
};

TEST_P(TwoFactorRetryTest, TheKeysCorrectARefusedCode) {
    const auto& [refusal, retry] = GetParam();
    reachThePage();
    tap(QStringLiteral("twoFactorTabEmail"));
    advance(200);
    tap(QStringLiteral("twoFactorResend"));
    ASSERT_TRUE(test::runUntil([&] { return mailedCode().size() == 6; }));
    const QString rightCode = QString::fromStdString(mailedCode());
    QString wrongCode;
    for (const QChar digit : rightCode) wrongCode.append(QChar(u'0' + (digit.digitValue() + 1) % 10));
    if (refusal.reply) standin.script(kCheckPath, *refusal.reply);
    tapCell(0);
    typeDigits(wrongCode);
    ASSERT_TRUE(test::runUntil([&] { return page->hasCodeError() && !page->isSubmitting(); }));
    ASSERT_TRUE(test::runUntil([&] { return focusedCell() == 5; })) << "the last cell takes the keyboard";
    EXPECT_EQ(cellTexts().join(QString()), wrongCode) << "the refused code stays";
    bench.grab(QStringLiteral("refused_%1").arg(QLatin1String(refusal.name)));

    standin.unscript(kCheckPath);
    retry.correct(*this, rightCode);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(test::runUntil([&] { return users.loggedIn(); }));
    EXPECT_EQ(requestCount(kCheckPath), 2);
    EXPECT_NE(standin.requestsTo(kCheckPath).back().body.indexOf(rightCode.toLatin1()), -1);
    runThroughSuccessWait();
    EXPECT_EQ(routes(), (Stack{"/homePage"}));
    ASSERT_TRUE(test::runUntilComplete(signedIn));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, TwoFactorRetryTest,
    ::testing::Combine(::testing::Values(Refusal{"AWrongCode", std::nullopt},
                                         Refusal{"AFailedRequest", ScriptedReply{.httpStatus = 503}}),
                       ::testing::Values(Retry{"BackspaceClearsBack",
                                               [](auto& t, const QString& code) {
                                                   t.backspaceToTheFirstCell();
                                                   t.typeDigits(code);
                                               }},
                                         Retry{"ADigitStartsOver", [](auto& t, const QString& code) { t.typeDigits(code); }},
                                         Retry{"TabRoundBackIntoTheRowThenADigit",
                                               [](auto& t, const QString& code) {
                                                   t.tabRoundBackIntoTheRow();
                                                   t.typeDigits(code);
                                               }},
                                         Retry{"APasteStartsOver",
                                               [](auto& t, const QString& code) {
                                                   t.setClipboard(code);
                                                   t.key(Qt::Key_V, Qt::ControlModifier);
                                               }})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST_F(TwoFactorAuthPageTest, TheResendCountdownRunsOnTheClockAndSurvivesATabSwitch) {
    reachThePage();
    tap(QStringLiteral("twoFactorTabEmail"));
    tap(QStringLiteral("twoFactorResend"));
    ASSERT_TRUE(test::runUntil([&] { return page->isCountingDown(); }));
    const auto label = [&] { return item(QStringLiteral("twoFactorResendLabel"))->property("text").toString(); };
    EXPECT_EQ(label(), QStringLiteral("Resend (59s)"));
    EXPECT_EQ(requestCount(kSendCodePath), 1);
    EXPECT_EQ(sentQuery(kSendCodePath, "email"), "ann@b.test");
    tap(QStringLiteral("twoFactorResend"));
    EXPECT_EQ(requestCount(kSendCodePath), 1) << "no request while counting down";
    EXPECT_TRUE(bench.hasText(QStringLiteral("twoFactorResendLabel"),
                              {.text = QStringLiteral("Resend (59s)"), .color = 0xFF555557}));

    tap(QStringLiteral("twoFactorTrust"));
    EXPECT_FALSE(page->trustDevice());
    tap(QStringLiteral("twoFactorTabAuthenticator"));
    advance(30000);
    tap(QStringLiteral("twoFactorTabEmail"));
    EXPECT_TRUE(page->trustDevice()) << "switching turns trust back on";
    EXPECT_EQ(label(), QStringLiteral("Resend (29s)"));
    advance(29000);
    EXPECT_EQ(label(), QStringLiteral("Resend (0s)"));
    advance(999);
    EXPECT_EQ(label(), QStringLiteral("Resend (0s)"));
    advance(1);
    EXPECT_EQ(label(), QStringLiteral("Resend"));
    EXPECT_FALSE(page->isCountingDown());
}

// Keys alone on the e-mail tab: "Send" is a stop after the trust box, with its mark
// whole, before the chain comes round to the window's buttons, and Space sends the code and
// hands the keyboard to the cells; during the countdown it is no stop, and once the
// countdown has run out on the clock it is one again.
TEST_F(TwoFactorAuthPageTest, ResendIsAStopExceptWhileItsCountdownRuns) {
    reachThePage();
    tap(QStringLiteral("twoFactorTabEmail"));
    advance(200);
    QQuickItem* resend = item(QStringLiteral("twoFactorResend"));
    QQuickItem* trust = item(QStringLiteral("twoFactorTrust"));
    QQuickItem* tabAuthenticator = item(QStringLiteral("twoFactorTabAuthenticator"));
    QQuickItem* minimise = windowButton(test::kWindowMinimise);
    QQuickItem* close = windowButton(test::kWindowClose);
    cell(5)->forceActiveFocus();
    key(Qt::Key_Tab);
    ASSERT_EQ(bench.window().activeFocusItem(), trust);
    key(Qt::Key_Tab);
    ASSERT_EQ(bench.window().activeFocusItem(), resend) << "Tab from the trust box";
    EXPECT_TRUE(test::focusMarkDrawnWhole(resend));
    bench.grab(QStringLiteral("keys_send"));
    key(Qt::Key_Tab);
    EXPECT_EQ(bench.window().activeFocusItem(), minimise) << "Done waits for the code: Tab comes round";
    key(Qt::Key_Tab);
    EXPECT_EQ(bench.window().activeFocusItem(), close);
    key(Qt::Key_Tab);
    EXPECT_EQ(bench.window().activeFocusItem(), tabAuthenticator);
    for (int stop = 0; stop < 3; ++stop) key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(bench.window().activeFocusItem(), resend);

    key(Qt::Key_Space);
    ASSERT_TRUE(test::runUntil([&] { return page->isCountingDown(); }));
    EXPECT_EQ(requestCount(kSendCodePath), 1);
    EXPECT_EQ(focusedCell(), 0) << "the keyboard goes on to the cells once the code was sent";
    cell(5)->forceActiveFocus();
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    EXPECT_EQ(bench.window().activeFocusItem(), minimise) << "the countdown is no stop";
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(bench.window().activeFocusItem(), trust);

    advance(60'000);
    ASSERT_FALSE(page->isCountingDown());
    key(Qt::Key_Tab);
    ASSERT_EQ(bench.window().activeFocusItem(), resend) << "a stop again once the countdown has run out";
    bench.grab(QStringLiteral("keys_resend"));
    key(Qt::Key_Return);
    ASSERT_TRUE(test::runUntil([&] { return page->isCountingDown(); }));
    EXPECT_EQ(requestCount(kSendCodePath), 2);
}

// "Send" pressed by the keys keeps the keyboard while its request runs; once the code was
// sent it goes on to the cells (the first empty one), and when sending failed (refused, or
// lost on its way) it stays on "Send", which is offered again.
struct SendCase {
    const char* name;
    ScriptedReply reply;
    bool sent;
};
void PrintTo(const SendCase& row, std::ostream* out) { *out << row.name; }

class TwoFactorSendKeysTest : public TwoFactorAuthPageTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(TwoFactorSendKeysTest, TheKeyboardLeavesSendOnlyOnceTheCodeWasSent) {
    const SendCase& row = GetParam();
    ScriptedReply reply = row.reply;
    reply.delay = 2s;
    standin.script(kSendCodePath, reply);
    reachThePage();
    tap(QStringLiteral("twoFactorTabEmail"));
    advance(200);
    tapCell(0);
    typeDigits(QStringLiteral("12"));
    QQuickItem* resend = item(QStringLiteral("twoFactorResend"));
    key(Qt::Key_Tab);
    key(Qt::Key_Tab);
    ASSERT_EQ(bench.window().activeFocusItem(), resend);
    key(Qt::Key_Space);
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kSendCodePath) == 1; }));
    EXPECT_TRUE(page->isResending());
    EXPECT_EQ(bench.window().activeFocusItem(), resend) << "while the request runs";
    (*clock).advance(2s);
    ASSERT_TRUE(test::runUntil([&] { return !page->isResending(); }));
    EXPECT_EQ(page->isCountingDown(), row.sent);
    if (row.sent) {
        ASSERT_TRUE(test::runUntil([&] { return focusedCell() == 2; })) << "the first empty cell";
    } else {
        EXPECT_EQ(bench.window().activeFocusItem(), resend);
        key(Qt::Key_Space);
        ASSERT_TRUE(test::runUntil([&] { return requestCount(kSendCodePath) == 2; })) << "Space sends again";
        (*clock).advance(2s);
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, TwoFactorSendKeysTest,
                         ::testing::Values(SendCase{"Sent", ScriptedReply{}, true},
                                           SendCase{"Refused", ScriptedReply{.code = -1, .msg = "busy"}, false},
                                           SendCase{"LostOnItsWay", ScriptedReply{.httpStatus = 503}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keys alone on either method: from the first cell Tab goes through the trust box, "Send"
// on the e-mail method, the window's minimise and close and the method tab not
// shown, and comes round to the cells' one stop, each with its mark whole, and Shift+Tab
// walks them back; a key presses a stop as a tap does. The tab shown, which does nothing,
// is no stop. Grabs kept.
class TwoFactorKeysTest;

struct TwoFactorKeysCase {
    const char* name;
    bool email;
    const char* pressed;
    Qt::Key key;
    std::function<bool(TwoFactorKeysTest&)> done;
};
void PrintTo(const TwoFactorKeysCase& row, std::ostream* out) { *out << row.name; }

class TwoFactorKeysTest : public TwoFactorAuthPageTest, public ::testing::WithParamInterface<TwoFactorKeysCase> {
public:
    using TwoFactorAuthPageTest::focusedCell;
    using TwoFactorAuthPageTest::page;
};

TEST_P(TwoFactorKeysTest, TabReachesEveryControlThatCanActAndAKeyPressesIt) {
    const TwoFactorKeysCase& c = GetParam();
    reachThePage();
    if (c.email) {
        tap(QStringLiteral("twoFactorTabEmail"));
        advance(200);
        cell(0)->forceActiveFocus();
    }
    std::vector<QQuickItem*> stops;
    stops.push_back(item(QStringLiteral("twoFactorTrust")));
    if (c.email) stops.push_back(item(QStringLiteral("twoFactorResend")));
    stops.push_back(windowButton(test::kWindowMinimise));
    stops.push_back(windowButton(test::kWindowClose));
    stops.push_back(item(c.email ? QStringLiteral("twoFactorTabAuthenticator") : QStringLiteral("twoFactorTabEmail")));
    stops.push_back(cell(0));
    ASSERT_TRUE(test::tabsWalk(bench.window(), stops));
    QQuickItem* pressed = item(QString::fromLatin1(c.pressed));
    for (std::size_t tab = 0; tab < stops.size() && bench.window().activeFocusItem() != pressed; ++tab) key(Qt::Key_Tab);
    ASSERT_EQ(bench.window().activeFocusItem(), pressed);
    bench.grab(QStringLiteral("keys_%1").arg(QLatin1String(c.name)));
    key(c.key);
    EXPECT_TRUE(test::runUntil([&] { return c.done(*this); }));
}

INSTANTIATE_TEST_SUITE_P(
    Methods, TwoFactorKeysTest,
    ::testing::Values(TwoFactorKeysCase{"EmailTabBySpace", false, "twoFactorTabEmail", Qt::Key_Space,
                                        [](auto& t) { return t.page->isEmailMethod(); }},
                      TwoFactorKeysCase{"AuthenticatorTabByEnter", true, "twoFactorTabAuthenticator", Qt::Key_Enter,
                                        [](auto& t) { return !t.page->isEmailMethod(); }},
                      TwoFactorKeysCase{"SendBySpaceHandsTheKeyboardToTheCells", true, "twoFactorResend", Qt::Key_Space,
                                        [](auto& t) { return t.page->isCountingDown() && t.focusedCell() == 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

// What the page does by itself (its first focus once it has opened, the step back after
// Backspace in an empty cell, a paste once it has been read: each on the frame after; a
// refused check; and "Send" handing on to the cells once the code was sent) moves the
// keyboard. If the log viewer (Ctrl+Shift+L) or an alert covers the page by then, or
// another window is active, the cell is only marked: the cover keeps the keyboard (with
// another window active, the window keeps its own where the person left it), a key typed
// where the person types reaches no cell, and the cell takes the keyboard once the cover
// has closed or the person is back.
class TwoFactorCoverTest;

struct PageMove {
    const char* name;
    // Reaches the page and starts the move, which waits (for a frame the test holds, or
    // for the check's reply).
    std::function<void(TwoFactorCoverTest&)> start;
    // Lets the move go on.
    std::function<void(TwoFactorCoverTest&)> finish;
    int cell;
    // The cells once a 4 is typed after the move.
    QStringList typed;
};
struct PageCover {
    const char* name;
    void (TwoFactorCoverTest::*open)();
    void (TwoFactorCoverTest::*close)();
};
void PrintTo(const PageMove& row, std::ostream* out) { *out << row.name; }
void PrintTo(const PageCover& row, std::ostream* out) { *out << row.name; }

class TwoFactorCoverTest : public TwoFactorAuthPageTest,
                           public ::testing::WithParamInterface<std::tuple<PageCover, PageMove>> {
public:
    // The log viewer only covers the page here: a plain page that takes the keyboard
    // stands in for it, whose log copy these tests do not build.
    TwoFactorCoverTest() { bench.plainViews().replace(QStringLiteral("LogShowPage.qml"), "plainLogViewer"); }
    using TwoFactorAuthPageTest::key;
    using TwoFactorAuthPageTest::setClipboard;
    using TwoFactorAuthPageTest::tapCell;
    using TwoFactorAuthPageTest::typeDigits;

    // Post-frame work waits until the test draws the frame.
    void holdFrames() {
        afterNextFrame = [this](std::function<void()> task) { heldFrames.push_back(std::move(task)); };
    }
    void drawHeldFrame() {
        for (auto& task : std::exchange(heldFrames, {})) task();
    }
    void openThePageHeld() {
        holdFrames();
        signInToThePage();
        pageShown();
    }
    void reachThePageHeld() {
        reachThePage();
        holdFrames();
    }
    void untilAFrameIsHeld() { ASSERT_TRUE(test::runUntil([&] { return !heldFrames.empty(); })) << "the move waits for the frame"; }
    // A check refused 2 s after six digits were typed.
    void sendACheckRefusedLater() {
        standin.script(kCheckPath, ScriptedReply{.code = -2011, .msg = "", .delay = 2s});
        reachThePage();
        typeDigits(QStringLiteral("123456"));
        ASSERT_TRUE(test::runUntil([&] { return requestCount(kCheckPath) == 1; }));
    }
    void refuse() {
        (*clock).advance(2s);
        ASSERT_TRUE(test::runUntil([&] { return page->hasCodeError() && !page->isSubmitting(); }));
    }
    // "Send" pressed by the keys 2 s before its code is sent, two digits typed.
    void sendTheCodeLater() {
        standin.script(kSendCodePath, ScriptedReply{.delay = 2s});
        reachThePage();
        tap(QStringLiteral("twoFactorTabEmail"));
        advance(200);
        tapCell(0);
        typeDigits(QStringLiteral("12"));
        key(Qt::Key_Tab);
        key(Qt::Key_Tab);
        ASSERT_EQ(bench.window().activeFocusItem(), item(QStringLiteral("twoFactorResend")));
        key(Qt::Key_Space);
        ASSERT_TRUE(test::runUntil([&] { return requestCount(kSendCodePath) == 1; }));
    }
    void sent() {
        (*clock).advance(2s);
        ASSERT_TRUE(test::runUntil([&] { return page->isCountingDown() && !page->isResending(); }));
    }

    void openLogViewer() {
        key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
        untilOnTop(LogShortcutHandler::kLogShowRoute);
    }
    void closeLogViewer() { key(Qt::Key_Escape); }
    void openAlert() {
        alertClosed = alerts.show(AlertOptions{.confirmText = QStringLiteral("base_ok"), .contentText = QStringLiteral("Note")});
        untilOnTop("OxAlertDialog");
    }
    void closeAlert() { tap(QStringLiteral("confirmButton")); }
    // The person turns to another window (to read the mail) and back.
    void activateAnotherWindow() { otherWindow.turnTo(bench.window()); }
    void activateTheWindow() { otherWindow.turnBack(bench.window()); }
    void untilOnTop(const char* route) {
        ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == QString::fromLatin1(route); }));
        finishSlide();
        ASSERT_TRUE(test::runUntil([&] { return coverHasKeyboard(); }));
    }
    // The cover has the keyboard: the window's keyboard lies in what is open over the
    // page, outside the page's route; or, while another window is active, the window keeps
    // its keyboard where the person left it (an inactive window still has one, which a
    // cell could take).
    bool coverHasKeyboard() {
        if (!bench.window().isActive()) return otherWindow.keptWhereLeft(bench.window());
        const QQuickItem* route = item(QStringLiteral("twoFactorAuthPage"))->parentItem();
        const QQuickItem* focused = test::windowKeyboard(bench.window());
        if (!focused) return false;
        for (; focused; focused = focused->parentItem()) {
            if (focused == route) return false;
        }
        return true;
    }

    std::vector<std::function<void()>> heldFrames;
    LogShortcutScope logShortcut{LogShortcutHandler::defaults(router)};
    // Held while the alert is open.
    base::Future<QVariant> alertClosed;
    test::AnotherWindow otherWindow;
};

TEST_P(TwoFactorCoverTest, ACellTakesTheKeyboardOnlyOnceNothingCoversThePage) {
    const auto& [cover, move] = GetParam();
    move.start(*this);
    ASSERT_FALSE(HasFatalFailure());
    if (cover.open) (this->*cover.open)();
    ASSERT_FALSE(HasFatalFailure());
    const QString topRoute = navigator_.currentName();

    move.finish(*this);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(page->focusedCell(), move.cell) << "the cell is marked";
    if (cover.open) {
        const QQuickItem* keyboard = test::windowKeyboard(bench.window());
        EXPECT_TRUE(coverHasKeyboard()) << "a cell took the keyboard from the cover: it is on \""
                                        << (keyboard ? keyboard->objectName().toStdString() : "nothing") << '"';
        const QStringList before = cellTexts();
        test::typeWhereTheKeyboardIs('0');
        EXPECT_EQ(cellTexts(), before) << "a key typed over the cover reaches no cell";
        EXPECT_EQ(navigator_.currentName(), topRoute);
        bench.grab(QStringLiteral("cover_%1_%2").arg(QLatin1String(cover.name), QLatin1String(move.name)));
        (this->*cover.close)();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/twoFactorAuthPage"; })) << "the cover closed";
        finishSlide();
    }
    ASSERT_TRUE(test::runUntil([&] { return focusedCell() == move.cell; })) << "now: " << focusedCell();
    typeText(QStringLiteral("4"));
    EXPECT_EQ(cellTexts(), move.typed);
}

INSTANTIATE_TEST_SUITE_P(
    Covers, TwoFactorCoverTest,
    ::testing::Combine(
        ::testing::Values(PageCover{"Nothing", nullptr, nullptr},
                          PageCover{"TheLogViewer", &TwoFactorCoverTest::openLogViewer, &TwoFactorCoverTest::closeLogViewer},
                          PageCover{"AnAlert", &TwoFactorCoverTest::openAlert, &TwoFactorCoverTest::closeAlert},
                          PageCover{"AnotherWindow", &TwoFactorCoverTest::activateAnotherWindow,
                                    &TwoFactorCoverTest::activateTheWindow}),
        ::testing::Values(PageMove{"Opening",
                                   [](auto& t) {
                                       t.openThePageHeld();
                                       t.untilAFrameIsHeld();
                                   },
                                   [](auto& t) { t.drawHeldFrame(); }, 0, {"4", "", "", "", "", ""}},
                          PageMove{"BackspaceInAnEmptyCell",
                                   [](auto& t) {
                                       t.reachThePageHeld();
                                       t.typeDigits("12");
                                       t.tapCell(3);
                                       t.key(Qt::Key_Backspace);
                                       t.untilAFrameIsHeld();
                                   },
                                   [](auto& t) { t.drawHeldFrame(); }, 1, {"1", "4", "", "", "", ""}},
                          PageMove{"Paste",
                                   [](auto& t) {
                                       t.reachThePageHeld();
                                       t.setClipboard("789");
                                       t.key(Qt::Key_V, Qt::ControlModifier);
                                       t.untilAFrameIsHeld();
                                   },
                                   [](auto& t) { t.drawHeldFrame(); }, 3, {"7", "8", "9", "4", "", ""}},
                          // The refused code stays; a digit typed in its last cell starts it over.
                          PageMove{"Refusal", [](auto& t) { t.sendACheckRefusedLater(); }, [](auto& t) { t.refuse(); }, 5,
                                   {"4", "", "", "", "", ""}},
                          // From "Send", which does nothing during the countdown, to the first empty cell.
                          PageMove{"SentFromSend", [](auto& t) { t.sendTheCodeLater(); }, [](auto& t) { t.sent(); }, 2,
                                   {"1", "2", "4", "", "", ""}})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

TEST_F(TwoFactorAuthPageTest, WhileACheckRunsKeysTapsAndTabsDoNothing) {
    standin.script(kCheckPath, ScriptedReply{.code = -2011, .msg = "", .delay = 2s});
    reachThePage();
    typeDigits(QStringLiteral("123456"));
    ASSERT_TRUE(page->isSubmitting());
    // The stand-in's delay starts when the check reaches it, not when it is sent.
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kCheckPath) == 1; }));
    EXPECT_TRUE(within(QStringLiteral("twoFactorDone"), QStringLiteral("buttonSpinner"))->isVisible());
    tapCell(2);
    EXPECT_EQ(focusedCell(), -1);
    cell(2)->forceActiveFocus();
    key(Qt::Key_Backspace);
    // No cell is a field to move on to while they are read-only: Enter moves nothing.
    QQuickItem* const focusedBefore = bench.window().activeFocusItem();
    key(Qt::Key_Return);
    EXPECT_EQ(bench.window().activeFocusItem(), focusedBefore);
    typeText(QStringLiteral("9"));
    tap(QStringLiteral("twoFactorTabEmail"));
    EXPECT_FALSE(page->isEmailMethod());
    EXPECT_EQ(cellTexts(), (QStringList{"1", "2", "3", "4", "5", "6"}));
    (*clock).advance(2s);
    ASSERT_TRUE(test::runUntil([&] { return !page->isSubmitting(); }));
    EXPECT_TRUE(page->hasCodeError());
    EXPECT_EQ(requestCount(kCheckPath), 1);
}

TEST_F(TwoFactorAuthPageTest, BothTabsAndTheTrustBoxLookAsSpecified) {
    reachThePage();
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(item(QStringLiteral("twoFactorCell%1").arg(i))->width(), 48) << i;
        EXPECT_DOUBLE_EQ(item(QStringLiteral("twoFactorCell%1").arg(i))->height(), 48) << i;
    }
    const QQuickItem* column = item(QStringLiteral("twoFactorColumn"));
    EXPECT_DOUBLE_EQ(column->width(), 422);
    EXPECT_DOUBLE_EQ(item(QStringLiteral("twoFactorCell0"))->mapToScene({0, 0}).x(), (800 - 422) / 2 + 23.5);
    EXPECT_DOUBLE_EQ(item(QStringLiteral("twoFactorCell5"))->mapToScene({48, 0}).x(), (800 + 422) / 2 - 23.5);
    EXPECT_TRUE(markedCell(0)) << "focused";
    EXPECT_EQ(item(QStringLiteral("twoFactorResend"))->opacity(), 0) << "inert on the authenticator tab";
    tap(QStringLiteral("twoFactorResend"));
    EXPECT_EQ(requestCount(kSendCodePath), 0);
    EXPECT_TRUE(bench.hasText(QStringLiteral("twoFactorDescription"),
                              {.text = QStringLiteral("Enter 6-digit code from Authenticator app")}));
    bench.grab(QStringLiteral("authenticator_trust_on"));

    tap(QStringLiteral("twoFactorTrust"));
    advance(160);
    EXPECT_EQ(item(QStringLiteral("twoFactorTrustBox"))->property("color").value<QColor>(), QColor(Qt::white));
    bench.grab(QStringLiteral("authenticator_trust_off"));

    tap(QStringLiteral("twoFactorTabEmail"));
    advance(100);
    const double halfway = item(QStringLiteral("twoFactorTabHighlight"))->x();
    advance(100);
    const double tabWidth = item(QStringLiteral("twoFactorTabs"))->width() / 2;
    EXPECT_GT(halfway, tabWidth / 2) << "ease-out: past the middle at half the time";
    EXPECT_LT(halfway, tabWidth);
    EXPECT_DOUBLE_EQ(item(QStringLiteral("twoFactorTabHighlight"))->x(), tabWidth);
    EXPECT_EQ(item(QStringLiteral("twoFactorResend"))->opacity(), 1);
    bench.grab(QStringLiteral("email"));
}

// The page opened by some other screen, through the route table.
TEST_F(TwoFactorAuthPageTest, AnEmptyAddressTakesVerifyDatasEmail) {
    show(QSize(800, 620));
    (void)router.push(QStringLiteral("/homePage"));
    (void)router.push(QStringLiteral("/twoFactorAuthPage"),
                      QVariantMap{{"emailAddress", "  "},
                            {"initialMethod", "email"},
                            {"verifyData", QVariantMap{{"email", " ann@b.test "}}},
                            {"resendData", QVariantMap{{"username", "ann"}}}});
    openedPage();
    tap(QStringLiteral("twoFactorResend"));
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kSendCodePath) == 1; }));
    EXPECT_EQ(sentQuery(kSendCodePath, "email"), "ann@b.test");
    EXPECT_EQ(sentQuery(kSendCodePath, "username"), "ann");
    EXPECT_EQ(page->submission().value("email", ""), "ann@b.test");
}

TEST_F(TwoFactorAuthPageTest, ArgumentsThatAreNotAMapPostTheSubmissionAndCloseWithTrue) {
    standin.script(kCheckPath, ScriptedReply{});
    show(QSize(800, 620));
    (void)router.push(QStringLiteral("/homePage"));
    const base::Future<QVariant> closed = router.push(QStringLiteral("/twoFactorAuthPage"), QStringLiteral("not a map"));
    openedPage();
    typeDigits(QStringLiteral("246810"));
    const QVariant result = test::await(closed);
    EXPECT_EQ(result, QVariant(true));
    const Json sent = Json::parse(standin.requestsTo(kCheckPath).back().body.toStdString());
    // The check's path is one of the account e-mail paths, which name the client.
    EXPECT_EQ(sent, (Json{{"code", "246810"},
                          {"type", "authenticator"},
                          {"trustDevice", true},
                          {"email", ""},
                          {"clientId", "oxVexDesktop"}}));
}

}  // namespace
}  // namespace lumvale
