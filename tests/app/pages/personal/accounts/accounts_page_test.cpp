// The account page offscreen against the control-plane stand-in: its refresh (none
// without a token, one at a time, -1002 signing out locally), where its rows and the
// delete link lead with and without a password or a user, the e-mail page's opening,
// the confirmed logout, its stops by keys alone, and its layout (row height, column
// width, ellipsis, fit or scroll; grabs kept).
#include "tests/app/pages/personal/accounts/account_pages_fixture.h"
#include "tests/support/tab_walk.h"

namespace lumvale {
namespace {

using namespace account_test;

// Shared steps for the account page tests. Opening goes through the fixture's router, so the
// controller under test is the one the page itself uses, and the route's future is kept so that a
// test can check that the page has closed.
class AccountsPageTest : public AccountPagesTest {
protected:
    // Opens the page over "/homePage" and returns its controller once the page is at rest and its
    // opening refresh has been answered, so request counts taken afterwards start from a stable
    // figure. The controller is looked up with EXPECT because GoogleTest's ASSERT macros need a
    // function returning void. If it never appears the result is null, so tests that use the
    // pointer assert it first.
    AccountsLogic* openAccounts(QSize size = QSize(800, 620)) {
        // The route is pushed before the window shows, which keeps the page from sliding in.
        closed = open(QStringLiteral("/accountsPage"));
        show(size);
        AccountsLogic* logic = nullptr;
        EXPECT_TRUE(test::runUntil([&] { return (logic = controller<AccountsLogic>()) != nullptr; }));
        settle(QStringLiteral("accountsPage"));
        if (logic) waitForOpeningRefresh(*logic);
        return logic;
    }
    // The password row and the e-mail row are both asked for an "accountRowValue", so a part has
    // to be looked up inside its named row.
    QQuickItem* rowPart(const QString& row, const QString& part) const { return within(row, part); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(&bench.window(), key, modifiers); }

    // Completes when the account route leaves the stack; the logout test reads it as proof that
    // the page closed.
    base::Future<QVariant> closed;
};

// There is no signInAs here, so storage holds no token when the page opens. The count is read
// after the opening refresh has had its chance to run, so zero means that it sent nothing.
TEST_F(AccountsPageTest, WithoutAStoredTokenNothingIsRequested) {
    AccountsLogic* logic = openAccounts();
    ASSERT_TRUE(logic);
    EXPECT_EQ(requestCount(kUserInfoPath), 0);
    EXPECT_FALSE(logic->hasUser());
}

// The page is opened by hand because openAccounts would wait for the very refresh that has to be
// still running here. The slow reply is scripted after signInAs, so the sign-in's own fetch gets
// the ordinary answer.
TEST_F(AccountsPageTest, ARefreshAskedWhileOneRunsSendsNothing) {
    signInAs("ann");
    standin.script(kUserInfoPath, ScriptedReply{.info = base::Json{{"id", "u-1"}, {"username", "ann"}}, .delay = 2000ms});
    closed = open(QStringLiteral("/accountsPage"));
    show(QSize(800, 620));
    AccountsLogic* logic = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (logic = controller<AccountsLogic>()) && requestCount(kUserInfoPath) == 2; }));
    EXPECT_TRUE(logic->isRefreshingUserInfo());
    // A refused refresh returns a future that is already complete, so the caller does not wait for
    // the running one.
    const base::Future<void> second = logic->refreshUserInfo();
    EXPECT_TRUE(second.isCompleted());
    // The delayed reply needs the fake clock to move, hence the advancing wait. The count is
    // compared after the first refresh ends, which would also reveal a second request that had
    // merely been queued.
    ASSERT_TRUE(test::runUntilAdvancing(*clock, [&] { return !logic->isRefreshingUserInfo(); }));
    EXPECT_EQ(requestCount(kUserInfoPath), 2) << "the sign-in's and the opening refresh's";
}

// The guest token and both locks are stored beforehand, so finding them absent proves they were
// cleared and not just never set. The -1002 reply is scripted after signInAs, whose own fetch must
// succeed for there to be a user to clear.
TEST_F(AccountsPageTest, MinusTenOhTwoClearsTheTokensTheUserAndBothLocks) {
    signInAs("ann");
    test::await(storage->auth().saveGuestToken("guest-1"));
    test::await(storage->security().saveAccessCodeLockUntil(4'000'000'000'000));
    test::await(storage->security().saveBindingCodeLockUntil(4'000'000'000'000));
    standin.script(kUserInfoPath, ScriptedReply{.code = -1002, .msg = "token invalid"});
    AccountsLogic* logic = openAccounts();
    ASSERT_TRUE(logic);
    ASSERT_TRUE(test::runUntil([&] { return !users.user().has_value(); }));
    EXPECT_FALSE(storage->auth().userToken().has_value());
    EXPECT_FALSE(storage->auth().guestToken().has_value());
    EXPECT_FALSE(storage->auth().userInfo().has_value());
    EXPECT_FALSE(storage->security().accessCodeLockUntil().has_value());
    EXPECT_FALSE(storage->security().bindingCodeLockUntil().has_value());
    EXPECT_FALSE(logic->hasUser());
}

// Where the password row and the delete link lead for each kind of account.
struct PasswordCase {
    // Becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    const char* account;  // "": nobody signed in
    // An empty string also means that the value item must be hidden.
    const char* shownValue;
    const char* passwordRoute;  // "": the row does nothing
    // Expected on the password route, and again on the set-password page when the "Notice" dialog
    // is confirmed.
    QVariantMap passwordArguments;
    // Whether coming back from the password row's page sends one more user request.
    bool refreshesOnReturn;
    const char* deleteLeadsTo;  // a route, or "Notice" for the set-password dialog
    bool deleteLinkGrey;
};

// Runs one body over the PasswordCase rows, on the account page helpers.
class AccountsPasswordTest : public AccountsPageTest, public ::testing::WithParamInterface<PasswordCase> {
protected:
    // The password row opens the password pages, whose objects this router does not build.
    AccountsPasswordTest() {
        // The views are replaced in the constructor, before a test body can open a route. One
        // plain view serves both pages because the tests look only at the route's name and
        // arguments.
        bench.plainViews().replace(QStringLiteral("ResetPasswordPage.qml"), "plainResetPassword");
        bench.plainViews().replace(QStringLiteral("ResetPasswordSecondPage.qml"), "plainResetPassword");
    }
};

// Follows the password row out and back first, then the delete link, on the same open page. The
// second half therefore counts its requests on top of those made by the first.
TEST_P(AccountsPasswordTest, ThePasswordRowAndTheDeleteLinkLeadWhereTheAccountAllows) {
    const PasswordCase& c = GetParam();
    // The test is on the first character, so an empty account name skips the sign-in.
    if (*c.account) signInAs(c.account);
    AccountsLogic* logic = openAccounts();
    ASSERT_TRUE(logic);
    // The baseline after opening: 2 for a signed-in account (sign-in and opening refresh), 0 with
    // nobody signed in.
    const int fetched = requestCount(kUserInfoPath);
    QQuickItem* value = rowPart(QStringLiteral("accountsPasswordRow"), QStringLiteral("accountRowValue"));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->isVisible(), *c.shownValue != '\0');
    EXPECT_EQ(value->property("text").toString(), QString::fromUtf8(c.shownValue));
    EXPECT_EQ(item(QStringLiteral("accountsDeleteText"))->property("color").value<QColor>(),
              c.deleteLinkGrey ? BaseColor::silver() : BaseColor::blactSubText());
    bench.grab(QStringLiteral("accounts"));

    // The future stays open while the password page is up and completes after the return,
    // including any refresh that follows. Where the row does nothing it is complete at once and
    // the stack is unchanged.
    const base::Future<void> opened = logic->openPasswordPage();
    if (!*c.passwordRoute) {
        EXPECT_TRUE(opened.isCompleted());
        EXPECT_EQ(routes(), (Stack{"/homePage", "/accountsPage"}));
    } else {
        ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == QString::fromUtf8(c.passwordRoute); }));
        EXPECT_EQ(navigator_.currentArguments().toMap(), c.passwordArguments);
        navigator_.pop();
        ASSERT_TRUE(test::runUntilComplete(opened));
        // For "bob" the count goes from 2 to 3 on return; for "ann" it stays at 2.
        EXPECT_EQ(requestCount(kUserInfoPath), fetched + (c.refreshesOnReturn ? 1 : 0));
    }

    tap(QStringLiteral("accountsDeleteLink"));
    if (std::string(c.deleteLeadsTo) == "Notice") {
        ASSERT_TRUE(test::runUntil([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->title(), QStringLiteral("Notice"));
        EXPECT_EQ(alert()->confirmText(), QStringLiteral("auth_setPassword"));
        // alert() hands out a pointer to const, while confirm() changes the model, hence the cast.
        const_cast<AlertDialogModel*>(alert())->confirm();
        ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == QStringLiteral("/resetPasswordSecondPage"); }));
        EXPECT_EQ(navigator_.currentArguments().toMap(), c.passwordArguments);
        // For "bob" the total must now reach 4: the baseline of 2, one for the password row's
        // return and one for this return. The wait also covers the reply, so the test does not end
        // in the middle of a refresh.
        navigator_.pop();
        // The set-password page's return refreshes the account.
        ASSERT_TRUE(test::runUntil([&] { return requestCount(kUserInfoPath) == fetched + 2 && !logic->isRefreshingUserInfo(); }));
    } else {
        ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == QString::fromUtf8(c.deleteLeadsTo); }));
        // An invalid QVariant means that the route was pushed with no arguments at all, as opposed
        // to an empty map.
        EXPECT_FALSE(navigator_.currentArguments().isValid());
    }
}

// The "no_user" row is the odd one: it shows "Password not set" like "bob", yet its password row
// is inert, its delete link is not grey and the link goes straight to the delete page.
INSTANTIATE_TEST_SUITE_P(
    Accounts, AccountsPasswordTest,
    ::testing::Values(
        PasswordCase{"without_password", "bob", "Password not set", "/resetPasswordSecondPage",
                     QVariantMap{{"mode", "set"}, {"source", "accounts"}}, true, "Notice", true},
        PasswordCase{"with_password", "ann", "", "/resetPasswordFirstPage", QVariantMap{{"source", "accounts"}}, false,
                     "/deleteAccountPage", false},
        PasswordCase{"no_user", "", "Password not set", "", {}, false, "/deleteAccountPage", false}),
    [](const auto& info) { return std::string(info.param.name); });

// "carl" has a password but an empty address, so the e-mail page has no current address to check
// and starts at bindNew. Going back without a result must complete the opener's future and leave
// the request count where it was.
TEST_F(AccountsPageTest, AnEmptyAddressOpensTheEmailPageWithoutArgumentsAndABareBackRefreshesNothing) {
    signInAs("carl");
    AccountsLogic* logic = openAccounts();
    ASSERT_TRUE(logic);
    const int fetched = requestCount(kUserInfoPath);
    const base::Future<void> opened = logic->openEditEmailPage();
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == QStringLiteral("/editEmailPage"); }));
    EXPECT_FALSE(navigator_.currentArguments().isValid());
    EditEmailLogic* email = nullptr;
    ASSERT_TRUE(test::runUntil([&] { return (email = controller<EditEmailLogic>()) != nullptr; }));
    EXPECT_EQ(email->step(), EditEmailStep::bindNew);
    navigator_.back();
    ASSERT_TRUE(test::runUntilComplete(opened));
    EXPECT_EQ(requestCount(kUserInfoPath), fetched);
}

// The lock is stored first so that its absence at the end shows that logout removed it.
TEST_F(AccountsPageTest, AConfirmedLogoutClearsTheSessionSendsNothingAndClosesThePage) {
    signInAs("ann");
    test::await(storage->security().saveBindingCodeLockUntil(4'000'000'000'000));
    AccountsLogic* logic = openAccounts();
    ASSERT_TRUE(logic);
    // Counts requests on every path, not just the user path, so a logout call to any endpoint
    // would show.
    const std::size_t sent = standin.requests().size();
    tap(QStringLiteral("accounts_logout_button"));
    ASSERT_TRUE(test::runUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(alert()->title(), QStringLiteral("Confirm Logout"));
    EXPECT_EQ(alert()->confirmColor(), BaseColor::warning());
    bench.grab(QStringLiteral("logout_dialog"));
    const_cast<AlertDialogModel*>(alert())->confirm();
    // Waiting for the stack to shrink to "/homePage" covers the whole logout, after which the
    // session state can be checked directly.
    ASSERT_TRUE(test::runUntil([&] { return routes() == Stack{"/homePage"}; }));
    EXPECT_TRUE(closed.isCompleted());
    EXPECT_FALSE(users.user().has_value());
    EXPECT_FALSE(users.loggedIn());
    EXPECT_FALSE(storage->auth().userToken().has_value());
    EXPECT_FALSE(storage->security().bindingCodeLockUntil().has_value());
    EXPECT_EQ(standin.requests().size(), sent) << "the control plane is not told";
}

// Keys alone: Tab reaches "Logout" and Space opens its alert; the alert's Cancel gives
// the keyboard back to "Logout", ring and all, where Space opens the alert again.
TEST_F(AccountsPageTest, CancellingTheLogoutByKeysGivesTheKeyboardBackToLogout) {
    signInAs("ann");
    ASSERT_TRUE(openAccounts());
    const QQuickItem* logout = item(QStringLiteral("accounts_logout_button"));
    // Both conditions matter: the button can hold focus without drawing its ring, and a keyboard
    // user needs to see where they are.
    const auto onLogoutWithRing = [&] {
        const QQuickItem* ring = within(QStringLiteral("accounts_logout_button"), QStringLiteral("keyboardFocusRing"));
        return bench.window().activeFocusItem() == logout && ring && ring->isVisible();
    };
    // The bound of 8 keeps a broken Tab chain from looping for ever. It is enough because a
    // signed-in account has seven stops, as the cases further down list them.
    for (int stops = 0; stops < 8 && bench.window().activeFocusItem() != logout; ++stops) key(Qt::Key_Tab);
    ASSERT_TRUE(onLogoutWithRing());

    key(Qt::Key_Space);
    ASSERT_TRUE(test::runUntil([&] {
        const QQuickItem* panel = item(QStringLiteral("dialogPanel"));
        // Focus is checked on the panel's parent, not on the panel; for a focus scope,
        // hasActiveFocus is also true while an item inside it has the focus.
        return alert() != nullptr && panel && panel->parentItem()->hasActiveFocus();
    })) << "the alert opens and takes the keyboard";
    key(Qt::Key_Tab);
    const QQuickItem* stop = bench.window().activeFocusItem();
    // The item that takes the focus wraps "cancelButton", so the check is for an ancestor and not
    // for the button itself.
    ASSERT_TRUE(stop->activeFocusOnTab() && stop->isAncestorOf(item(QStringLiteral("cancelButton"))))
        << "Tab reaches the alert's Cancel first";
    key(Qt::Key_Space);
    ASSERT_TRUE(test::runUntil([&] { return alert() == nullptr && onLogoutWithRing(); }))
        << "the keyboard is back on Logout";
    bench.grab(QStringLiteral("logout_cancelled_by_keys"));

    advance(500);  // the button's debounce
    key(Qt::Key_Space);
    ASSERT_TRUE(test::runUntil([&] { return alert() != nullptr; })) << "Space on Logout opens the alert again";
}

// Keys alone, for each kind of account: Tab walks the window's minimise and close, the rows
// that lead somewhere, "Logout" and "Delete Account" in reading order and comes round, Shift+Tab walks them back, each
// mark whole; Enter on "Delete Account" does what its tap does. Grabs kept.
struct KeysCase {
    const char* name;
    const char* account;  // "": nobody signed in
    // Object names in the order Tab must visit them, starting from the window's minimise button.
    std::vector<const char*> stops;
    const char* deleteLeadsTo;  // a route, or "Notice" for the set-password dialog
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in messages in
    // place of the struct's raw bytes.
    friend void PrintTo(const KeysCase& row, std::ostream* out) { *out << row.name; }
};

class AccountsKeysTest : public AccountsPageTest, public ::testing::WithParamInterface<KeysCase> {};

// The expected items are looked up after the page has settled, since they belong to the live page.
// Enter is pressed last because it leaves the page or covers it with a dialog.
TEST_P(AccountsKeysTest, TabWalksTheStopsThatDoSomethingAndEnterOnDeleteDoesWhatATapDoes) {
    const KeysCase& c = GetParam();
    if (*c.account) signInAs(c.account);
    ASSERT_TRUE(openAccounts());
    std::vector<QQuickItem*> stops;
    for (const char* stop : c.stops) stops.push_back(item(QString::fromLatin1(stop)));
    ASSERT_TRUE(test::tabsWalk(bench.window(), stops));
    // The walk ends on the first stop. One Tab goes to the second for the grab, then two
    // Shift+Tabs go back to the first and round to the last, the delete link: with seven stops, 1,
    // 2, 1, 7.
    key(Qt::Key_Tab);
    bench.grab(QStringLiteral("keys_second_stop"));
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(bench.window().activeFocusItem(), item(QStringLiteral("accountsDeleteLink")));
    bench.grab(QStringLiteral("keys_delete_link"));

    key(Qt::Key_Return);
    if (std::string(c.deleteLeadsTo) == "Notice") {
        ASSERT_TRUE(test::runUntil([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->title(), QStringLiteral("Notice"));
    } else {
        ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == QString::fromLatin1(c.deleteLeadsTo); }));
    }
}

// "ann" and "bob" share the same seven stops and differ only in where Enter on the delete link
// leads; "no_user" has six.
INSTANTIATE_TEST_SUITE_P(
    Accounts, AccountsKeysTest,
    ::testing::Values(KeysCase{"with_password",
                               "ann",
                               {test::kWindowMinimise, test::kWindowClose, "accountsNameRow", "accountsEmailRow",
                                "accountsPasswordRow", "accounts_logout_button", "accountsDeleteLink"},
                               "/deleteAccountPage"},
                      KeysCase{"without_password",
                               "bob",
                               {test::kWindowMinimise, test::kWindowClose, "accountsNameRow", "accountsEmailRow",
                                "accountsPasswordRow", "accounts_logout_button", "accountsDeleteLink"},
                               "Notice"},
                      // With nobody held the password row does nothing: no stop.
                      KeysCase{"no_user",
                               "",
                               {test::kWindowMinimise, test::kWindowClose, "accountsNameRow", "accountsEmailRow",
                                "accounts_logout_button", "accountsDeleteLink"},
                               "/deleteAccountPage"}),
    [](const auto& info) { return std::string(info.param.name); });

// The account is added here because the fixture's addresses are short. Its address must be too
// long for the row, or the truncation check would prove nothing.
TEST_F(AccountsPageTest, RowsAre56HighInAColumnOf520AndALongValueIsCut) {
    standin.plane().addAccount({.id = "u-9",
                                .username = "dora",
                                .email = "a-very-long-address-that-cannot-fit-beside-its-label@example-domain.test",
                                .password = "pa55-word-x"});
    signInAs("dora");
    openAccounts();
    EXPECT_DOUBLE_EQ(item(QStringLiteral("accountsColumn"))->width(), 520);
    for (const QString& row :
         {QStringLiteral("accountsNameRow"), QStringLiteral("accountsEmailRow"), QStringLiteral("accountsPasswordRow")}) {
        EXPECT_DOUBLE_EQ(item(row)->height(), 56) << row.toStdString();
    }
    EXPECT_TRUE(bench.hasText(QStringLiteral("accountsTitle"), {.text = QStringLiteral("Account")}));
    QQuickItem* email = rowPart(QStringLiteral("accountsEmailRow"), QStringLiteral("accountRowValue"));
    EXPECT_TRUE(email->property("truncated").toBool());
    // One line together with the truncated flag means that the address is cut with an ellipsis,
    // not wrapped, which keeps the row at its height of 56.
    EXPECT_EQ(email->property("lineCount").toInt(), 1);
    EXPECT_TRUE(bench.hasText(QStringLiteral("accountsDeleteText"), {.text = QStringLiteral("Delete Account")}));
    // At the default 800 by 620 the cards fit, so the area must not react to dragging; the next
    // test is its counterpart.
    EXPECT_FALSE(item(QStringLiteral("accountsFitOrScroll"))->property("interactive").toBool()) << "it fits";
    bench.grab(QStringLiteral("long_address"));
}

// The width stays at the default 800 and only the height drops, from 620 to 260, so the change to
// scrolling comes from the height alone.
TEST_F(AccountsPageTest, TheCardsScrollOnlyWhenTallerThanTheRoomLeft) {
    signInAs("ann");
    openAccounts(QSize(800, 260));
    QQuickItem* fit = item(QStringLiteral("accountsFitOrScroll"));
    ASSERT_TRUE(fit);
    EXPECT_TRUE(fit->property("interactive").toBool());
    // The logout button stays at the bottom.
    QQuickItem* logout = item(QStringLiteral("accounts_logout_button"));
    // Compares scene positions: the button's top edge must lie below the scroll area's bottom
    // edge, which shows that it sits outside the area and does not scroll away with the cards.
    EXPECT_GT(logout->mapToScene({0, 0}).y(), fit->mapToScene({0, fit->height()}).y());
    bench.grab(QStringLiteral("short_window"));
}

}  // namespace
}  // namespace lumvale
