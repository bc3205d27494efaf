// The account deletion offscreen against the control-plane stand-in, which mails the
// deletion link: the tick box and "Confirm", the sent view with its bold address and
// minutes (an address with markup shows as text), a refused request, and "OK" back to
// the account page with the drawer's refresh 360 ms later (grabs kept).
#include "tests/app/pages/personal/accounts/account_pages_fixture.h"
#include "tests/support/tab_walk.h"

namespace lumvale {
namespace {

using namespace account_test;

// Opens the deletion page with the real services behind it. A test signs in first, calls openPage,
// ticks the box through the logic or the page, and then uses confirm, which returns once the
// request has been answered.
class DeleteAccountPageTest : public AccountPagesTest {
protected:
    // The routes in `between` lie under the deletion page, above the home page. Returns null, with
    // a recorded failure, when no controller appears, so callers assert on the result before they
    // use it.
    DeleteAccountLogic* openPage(const QStringList& between = {QStringLiteral("/accountsPage")}) {
        (void)open(QStringLiteral("/deleteAccountPage"), {}, between);
        show(QSize(800, 620));
        DeleteAccountLogic* logic = nullptr;
        // The controller may not exist yet right after the route is opened, so the lookup is
        // repeated until it gives a pointer, which the condition stores on the way.
        EXPECT_TRUE(test::runUntil([&] { return (logic = controller<DeleteAccountLogic>()) != nullptr; }));
        settle(QStringLiteral("deleteAccountPage"));
        // With an account page beneath, its own opening refresh is waited out, so that it cannot
        // disturb the request counts a test takes later. Without one the lookup gives null and
        // there is nothing to wait for.
        if (AccountsLogic* accounts = controller<AccountsLogic>()) waitForOpeningRefresh(*accounts);
        return logic;
    }
    // Reads the button itself and not the logic, so the binding between the two is tested as well.
    bool confirmEnabled() const { return item(QStringLiteral("delete_account_confirm_button"))->isEnabled(); }
    void confirm(DeleteAccountLogic& logic) {
        tap(QStringLiteral("delete_account_confirm_button"));
        // Both halves are needed: right after the tap isSending may still be false, and once the
        // request is counted its reply may still be outstanding. The count covers all deletion
        // mail requests so far, so this wait suits the first confirm of a test.
        ASSERT_TRUE(test::runUntil([&] { return requestCount(kDeleteMailPath) > 0 && !logic.isSending(); }));
    }
    // A mail counts only when both address and kind match, so codes mailed to the same address are
    // left out.
    int deletionMails(const std::string& address) {
        int count = 0;
        for (const MailMessage& mail : standin.plane().mailbox().messages()) {
            count += mail.address == address && mail.kind == InMemoryControlPlane::kDeleteAccountMailKind ? 1 : 0;
        }
        return count;
    }
};

TEST_F(DeleteAccountPageTest, ConfirmFollowsTheTickBoxWhichTheTextAlsoToggles) {
    signInAs("ann");
    DeleteAccountLogic* logic = openPage();
    ASSERT_TRUE(logic);
    EXPECT_FALSE(confirmEnabled());
    EXPECT_TRUE(bench.hasText(QStringLiteral("deleteAccountHeading"), {.text = QStringLiteral("Important Notice")}));
    EXPECT_DOUBLE_EQ(item(QStringLiteral("deleteAccountTick"))->width(), 16);
    EXPECT_DOUBLE_EQ(item(QStringLiteral("deleteAccountIcon"))->width(), 56);
    bench.grab(QStringLiteral("notice"));
    tap(QStringLiteral("deleteAccountTick"));
    EXPECT_TRUE(logic->isAgreed());
    EXPECT_TRUE(confirmEnabled());
    EXPECT_EQ(item(QStringLiteral("deleteAccountTick"))->property("color").value<QColor>(), BaseColor::warning());
    bench.grab(QStringLiteral("notice_agreed"));
    // The second tap lands on the text, not the box, and undoes the first, so box and text share
    // one state.
    tap(QStringLiteral("deleteAccountAgreeText"));
    EXPECT_FALSE(logic->isAgreed());
    EXPECT_FALSE(confirmEnabled());
}

// Keys alone: Tab reaches the window's minimise and close, then the tick box, Space ticks
// it, and Tab goes on to "Confirm", which Enter presses.
TEST_F(DeleteAccountPageTest, KeysAloneTickTheBoxAndConfirm) {
    signInAs("ann");
    DeleteAccountLogic* logic = openPage();
    ASSERT_TRUE(logic);
    // The keys go to the window, not to a named item, so whichever item has the focus receives
    // them. That is what makes the tab order testable.
    const auto key = [&](Qt::Key key) { QTest::keyClick(&bench.window(), key); };
    const auto focused = [&](const char* name) {
        return bench.window().activeFocusItem() == item(QString::fromLatin1(name));
    };
    // The window's buttons of this page's header; the account page beneath has its own.
    QQuickItem* header = item(QStringLiteral("deleteAccountHeader"));
    // The order in the list is the expected tab order. The buttons are looked up inside this
    // header, because a search by name alone could find those of the page beneath.
    for (const char* button : {test::kWindowMinimise, test::kWindowClose}) {
        key(Qt::Key_Tab);
        ASSERT_EQ(bench.window().activeFocusItem(), header->findChild<QQuickItem*>(QString::fromLatin1(button))) << button;
    }
    key(Qt::Key_Tab);
    ASSERT_TRUE(focused("deleteAccountAgree"));
    // The box has to be ticked before the next Tab, since the confirm button is disabled until
    // then and a disabled item takes no focus.
    key(Qt::Key_Space);
    EXPECT_TRUE(logic->isAgreed());
    key(Qt::Key_Tab);
    ASSERT_TRUE(focused("delete_account_confirm_button"));
    key(Qt::Key_Return);
    EXPECT_TRUE(test::runUntil([&] { return requestCount(kDeleteMailPath) > 0 && !logic->isSending(); }));
}

TEST_F(DeleteAccountPageTest, WithoutAnAddressConfirmStaysDisabled) {
    signInAs("carl");
    DeleteAccountLogic* logic = openPage();
    ASSERT_TRUE(logic);
    logic->toggleAgreed();
    EXPECT_TRUE(logic->isAgreed());
    // Agreement alone is not enough: carl has no address to mail, so the logic refuses although
    // the box is ticked.
    EXPECT_FALSE(logic->canSubmit());
    EXPECT_FALSE(confirmEnabled());
    // Calls the logic directly, past the disabled button. The call must complete on its own and
    // send nothing, so the rule does not depend on the button.
    ASSERT_TRUE(test::runUntilComplete(logic->sendDeleteAccountEmail()));
    EXPECT_EQ(requestCount(kDeleteMailPath), 0);
}

TEST_F(DeleteAccountPageTest, ASentMailShowsTheAddressAndTheMinutesInBold) {
    signInAs("ann");
    DeleteAccountLogic* logic = openPage();
    ASSERT_TRUE(logic);
    logic->toggleAgreed();
    confirm(*logic);
    ASSERT_TRUE(logic->isEmailSent());
    // Exactly one mail, so a single confirm does not send the request twice.
    EXPECT_EQ(deletionMails("ann@b.test"), 1);
    ASSERT_TRUE(shown(QStringLiteral("deleteAccountSent")));
    EXPECT_FALSE(item(QStringLiteral("deleteAccountNotice"))->isVisible());
    // The property holds the source text with its tags, so the bold markup can be compared
    // literally.
    EXPECT_EQ(item(QStringLiteral("deleteAccountSentTip"))->property("text").toString(),
              QStringLiteral("We have sent an email to <b>ann@b.test</b>. Please click the deletion link in the email to "
                             "complete account deletion."));
    EXPECT_TRUE(item(QStringLiteral("deleteAccountSentDesc"))->property("text").toString().contains(
        QStringLiteral("within <b>30</b> minutes.")));
    bench.grab(QStringLiteral("sent"));
}

TEST_F(DeleteAccountPageTest, AnAddressWithMarkupShowsAsText) {
    // The account has to be added before the sign-in below can use it. Its address holds angle
    // brackets and quotes, the characters that would turn into markup if put into the tip as they
    // are.
    standin.plane().addAccount(
        {.id = "u-7", .username = "eve", .email = "<img src=\"file:///etc/x.png\">@x.io", .password = "pa55-word-x"});
    signInAs("eve");
    DeleteAccountLogic* logic = openPage();
    // Cut at the marks, the text gives "a<", ">b" and "c". The first mark becomes <b>&amp;</b> and
    // the second a plain &amp;, while the brackets in the pieces become &lt; and &gt;.
    ASSERT_TRUE(logic);
    logic->toggleAgreed();
    confirm(*logic);
    ASSERT_TRUE(logic->isEmailSent());
    const QString shownText = item(QStringLiteral("deleteAccountSentTip"))->property("text").toString();
    // Each < becomes &lt;, each > becomes &gt; and each quote becomes &quot;, which leaves the <b>
    // pair around the address as the only real tags in it.
    EXPECT_TRUE(shownText.contains(QStringLiteral("<b>&lt;img src=&quot;file:///etc/x.png&quot;&gt;@x.io</b>")))
        << shownText.toStdString();
    // An unescaped tag would be read as an image by the rich text and not shown as part of the
    // address.
    EXPECT_FALSE(shownText.contains(QStringLiteral("<img")));
    bench.grab(QStringLiteral("markup_address"));
    // The marks are replaced after the first by the plain value, every piece escaped.
    EXPECT_EQ(DeleteAccountLogic::boldSpans(QStringLiteral("a<@m@>b@m@c"), QStringLiteral("@m@"), QStringLiteral("&")),
              QStringLiteral("a&lt;<b>&amp;</b>&gt;b&amp;c"));
    // With no mark in the text the value "x" is not used at all, and nothing is made bold.
    EXPECT_EQ(DeleteAccountLogic::boldSpans(QStringLiteral("no mark"), QStringLiteral("@m@"), QStringLiteral("x")),
              QStringLiteral("no mark"));
}

TEST_F(DeleteAccountPageTest, ARefusalKeepsTheBoxTickedAndShowsTheMessage) {
    signInAs("ann");
    DeleteAccountLogic* logic = openPage();
    ASSERT_TRUE(logic);
    // Scripted for the deletion path alone, after the page has opened, so the sign-in and the
    // account page's refresh get their normal answers.
    standin.script(kDeleteMailPath, ScriptedReply{.code = 40400, .msg = "Mail refused"});
    logic->toggleAgreed();
    confirm(*logic);
    EXPECT_FALSE(logic->isEmailSent());
    EXPECT_TRUE(logic->isAgreed());
    // The button stays usable, so the user can try again without ticking the box once more.
    EXPECT_TRUE(confirmEnabled());
    EXPECT_EQ(toastText(), "Mail refused");
}

TEST_F(DeleteAccountPageTest, OkGoesBackAndTheDrawerRefreshRuns360MsLater) {
    signInAs("ann");
    DeleteAccountLogic* logic = openPage();
    ASSERT_TRUE(logic);
    logic->toggleAgreed();
    confirm(*logic);
    ASSERT_TRUE(shown(QStringLiteral("delete_account_ok_button")));
    // Taken after the sign-in and the account page's opening refresh, so one more request from
    // here on is the drawer's.
    const int fetched = requestCount(kUserInfoPath);
    int shownUsers = 0;
    // The connection ends with this object. It is declared after the counter and so destroyed
    // before it, which means the lambda never touches a counter that is gone.
    QObject scope;
    QObject::connect(&users, &UserController::changed, &scope, [&] { ++shownUsers; });
    tap(QStringLiteral("delete_account_ok_button"));
    ASSERT_TRUE(test::runUntil([&] { return routes() == Stack{"/homePage", "/accountsPage"}; }));
    (*clock).advance(359ms);
    // At 359 ms nothing has been asked yet; the next millisecond reaches the 360 ms at which the
    // refresh is due.
    EXPECT_EQ(requestCount(kUserInfoPath), fetched);
    (*clock).advance(1ms);
    // The refresh has asked and shown its answer.
    ASSERT_TRUE(test::runUntil([&] { return shownUsers == 1; }));
    EXPECT_EQ(requestCount(kUserInfoPath), fetched + 1);
}

// The page is put on the stack alone, so there is no route below it. openPage is not used because
// it would place other pages underneath.
TEST_F(DeleteAccountPageTest, OkWithNothingToGoBackToOpensTheAccountPageInstead) {
    signInAs("ann");
    (void)pages.pushAndRemoveAll(QStringLiteral("/deleteAccountPage"));
    show(QSize(800, 620));
    DeleteAccountLogic* logic = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (logic = controller<DeleteAccountLogic>()) != nullptr; }));
    settle(QStringLiteral("deleteAccountPage"));
    logic->toggleAgreed();
    confirm(*logic);
    tap(QStringLiteral("delete_account_ok_button"));
    ASSERT_TRUE(test::runUntil([&] { return routes() == Stack{"/accountsPage"}; }));
    AccountsLogic* accounts = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (accounts = controller<AccountsLogic>()) != nullptr; }));
    // The newly opened account page fetches the user too. That refresh is waited out before the
    // counter is connected, so the one change counted below belongs to the drawer.
    waitForOpeningRefresh(*accounts);
    int shownUsers = 0;
    QObject scope;
    QObject::connect(&users, &UserController::changed, &scope, [&] { ++shownUsers; });
    (*clock).advance(360ms);
    ASSERT_TRUE(test::runUntil([&] { return shownUsers == 1; }));
    EXPECT_EQ(requestCount(kUserInfoPath), 3) << "the sign-in's, the account page's and the drawer's";
}

}  // namespace
}  // namespace lumvale
