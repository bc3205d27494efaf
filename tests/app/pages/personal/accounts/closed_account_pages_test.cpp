// Replies that arrive after an account page has closed: the controllers are gone with
// their routes, and nothing they would have done happens (no user change, no toast, no
// navigation, no countdown). And requests that fail with an error: the busy flag is
// cleared and the error reaches the caller.
#include "tests/app/pages/personal/accounts/account_pages_fixture.h"

namespace lumvale {
namespace {

using namespace account_test;

// Keeps an answer back until the page's logic is destroyed. The tests inject operations that
// return the futures of `reply` or `sent`, start a request, reset the logic and only then complete
// the completer. What the injected callbacks do is collected in `effects`, so an empty list means
// that none of them ran.
class ClosedAccountPagesTest : public AccountPagesTest {
protected:
    // A test completes at most the completer it uses. DeletionMail, for instance, completes `sent`
    // and leaves `reply` open, so each one is tested before it is completed here, ahead of the
    // base teardown.
    void TearDown() override {
        // Held replies would leave their waiters pending.
        if (!reply.future().isCompleted()) reply.complete(CloudService::Response{});
        if (!sent.future().isCompleted()) sent.complete(false);
        AccountPagesTest::TearDown();
    }
    // A successful reply of the stand-in whose record renames the user.
    CloudService::Response renamedRecord() {
        // The record keeps the id "u-1" that ann has, so the name and the address alone tell
        // whether a late reply was applied. The script is lifted again below, so that later
        // fetches are not answered with it.
        standin.script(kUserInfoPath, ScriptedReply{.info = base::Json{{"id", "u-1"}, {"username", "someone-else"},
                                                                   {"email", "else@b.test"}}});
        // Fetched straight from the cloud service, with no page logic involved, which gives the
        // tests a successful Response to hold and deliver later.
        CloudService::Response fetched = test::await(app.cloud.getUserInfo());
        standin.unscript(kUserInfoPath);
        EXPECT_TRUE(fetched.successed());
        return fetched;
    }
    // Makes a callback that notes its kind and text, so record("failure") called with "x" adds
    // "failure x". The callback keeps the bare pointer `kind`, so pass a string literal or
    // something else that outlives it.
    std::function<void(const std::string&)> record(const char* kind) {
        return [this, kind](const std::string& text) { effects.push_back(std::string(kind) + " " + text); };
    }
    // Expects ann's own name and address, so the test must have signed in as ann. The assertion on
    // the user comes first because the two lines after it dereference it.
    void expectUserUnchanged() const {
        ASSERT_TRUE(users.user());
        EXPECT_EQ(users.user()->username, "ann");
        EXPECT_EQ(users.user()->email, "ann@b.test");
    }

    base::Completer<CloudService::Response> reply;
    // Separate from `reply` because the deletion mail operation answers with a plain bool, not
    // with a Response.
    base::Completer<bool> sent;
    std::vector<std::string> effects;
};

// Were the late reply applied, the user would become "someone-else", which expectUserUnchanged
// would catch.
TEST_F(ClosedAccountPagesTest, AccountRefresh) {
    signInAs("ann");
    const CloudService::Response late = renamedRecord();
    auto logic = std::make_unique<AccountsLogic>(accountsServices,
                                                 AccountsOperations{.getUserInfo = [this] { return reply.future(); }});
    // The future is held outside the logic, so it can still be awaited once the logic is
    // destroyed.
    const base::Future<void> refreshing = logic->refreshUserInfo();
    // Proves that the request is really pending. Without this the test could pass with nothing
    // left to arrive late.
    ASSERT_TRUE(logic->isRefreshingUserInfo());
    // The logic must go before the reply is completed; the other order would test a page that is
    // still open.
    logic.reset();
    reply.complete(late);
    // The refresh has to finish even though its owner is gone, otherwise whoever awaits it would
    // hang.
    ASSERT_TRUE(test::runUntilComplete(refreshing));
    expectUserUnchanged();
}

TEST_F(ClosedAccountPagesTest, NameSave) {
    signInAs("ann");
    const CloudService::Response late = renamedRecord();
    // Both toast callbacks and the closing of the page write to `effects`, so the single emptiness
    // check below covers all three.
    auto logic = std::make_unique<EditNameLogic>(
        nameServices, EditNameOperations{.modifyUserInfo = [this](base::Json) { return reply.future(); },
                                         .showSuccess = record("success"),
                                         .showFailure = record("failure"),
                                         .closePage = [this](const QVariant&) { effects.push_back("close"); }});
    logic->onUsernameChanged(QStringLiteral("annie"));
    const base::Future<void> saving = logic->submit();
    ASSERT_TRUE(logic->isSubmitting());
    logic.reset();
    reply.complete(late);
    ASSERT_TRUE(test::runUntilComplete(saving));
    EXPECT_TRUE(effects.empty());
    expectUserUnchanged();
}

TEST_F(ClosedAccountPagesTest, EmailCodeAndCheck) {
    signInAs("ann");
    const CloudService::Response late = renamedRecord();
    // The empty arguments carry no address, so the logic starts at binding a new one, and
    // sendNewEmailCode is the operation that sendCode reaches.
    auto logic = std::make_unique<EditEmailLogic>(
        emailServices, QVariant(),
        EditEmailOperations{.sendNewEmailCode = [this](const std::string&) { return reply.future(); },
                            .showSuccess = record("success"),
                            .showFailure = record("failure"),
                            .closePage = [this](const QVariant&) { effects.push_back("close"); }});
    logic->onInit();
    logic->onEmailChanged(QStringLiteral("new@b.test"));
    const base::Future<void> sending = logic->sendCode();
    ASSERT_TRUE(logic->isSendingCode());
    logic.reset();
    reply.complete(late);
    ASSERT_TRUE(test::runUntilComplete(sending));
    (*clock).advance(1000ms);
    // The clock has just moved by 1000 ms, the length of one countdown tick, so a countdown left
    // running by the late success would have had its turn before this check.
    EXPECT_TRUE(effects.empty());
}

TEST_F(ClosedAccountPagesTest, DeletionMail) {
    signInAs("ann");
    auto logic = std::make_unique<DeleteAccountLogic>(
        deleteServices, DeleteAccountOperations{.sendDeleteEmail = [this](const std::string&) { return sent.future(); },
                                                .scheduleUserInfoRefresh = [this] { effects.push_back("refresh"); },
                                                .navigateToAccounts = [this] { effects.push_back("navigate"); }});
    // The box is ticked first, as on the page, where the confirm button stays disabled until then.
    logic->toggleAgreed();
    const base::Future<void> sending = logic->sendDeleteAccountEmail();
    ASSERT_TRUE(logic->isSending());
    logic.reset();
    sent.complete(true);
    ASSERT_TRUE(test::runUntilComplete(sending));
    EXPECT_TRUE(effects.empty());
}

TEST_F(ClosedAccountPagesTest, DeletionMailRefusedByTheControlPlane) {
    signInAs("ann");
    standin.script(kDeleteMailPath, ScriptedReply{.code = 40400, .msg = "late refusal", .delay = 1000ms});
    auto logic = std::make_unique<DeleteAccountLogic>(deleteServices);
    logic->toggleAgreed();
    const base::Future<void> sending = logic->sendDeleteAccountEmail();
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kDeleteMailPath) == 1; }));
    logic.reset();
    // The reply is due only when the fake clock moves, so the clock is advanced while waiting.
    ASSERT_TRUE(test::runUntilAdvancing(*clock, [&] { return sending.isCompleted(); }));
    EXPECT_EQ(toastText(), "") << "no toast for a closed page";
    // The stack is empty because this test opens no page; a navigation would have left a route in
    // it.
    EXPECT_EQ(routes(), Stack{});
}

TEST_F(ClosedAccountPagesTest, AFailingRequestClearsTheBusyFlagAndPassesTheErrorOn) {
    signInAs("ann");
    // The parameter is generic so that one lambda fits operations with different argument types.
    // getUserInfo takes no argument and is wrapped below with a dummy 0.
    const auto failing = [](auto) {
        return base::Future<CloudService::Response>::error(std::make_exception_ptr(std::runtime_error("broken")));
    };
    // Waits for completion first, then expects result() to rethrow the stored exception. The
    // failed future thus reaches the caller instead of being swallowed by the logic.
    const auto expectBroken = [](const base::Future<void>& run) {
        ASSERT_TRUE(test::runUntilComplete(run));
        EXPECT_THROW(run.result(), std::runtime_error);
    };

    // Unlike in the tests above, the logic objects live to the end of the test, so their flags can
    // be read after the failure.
    AccountsLogic accounts(accountsServices, AccountsOperations{.getUserInfo = [&] { return failing(0); }});
    expectBroken(accounts.refreshUserInfo());
    EXPECT_FALSE(accounts.isRefreshingUserInfo());

    EditNameLogic name(nameServices, EditNameOperations{.modifyUserInfo = failing});
    name.onUsernameChanged(QStringLiteral("annie"));
    expectBroken(name.submit());
    EXPECT_FALSE(name.isSubmitting());

    // The address in the arguments makes the logic start at proving the current one, so
    // sendCurrentEmailCode is the operation that fails here.
    EditEmailLogic email(emailServices, QVariantMap{{"email", "ann@b.test"}},
                         EditEmailOperations{.sendCurrentEmailCode = failing});
    email.onInit();
    expectBroken(email.sendCode());
    EXPECT_FALSE(email.isSendingCode());
    EXPECT_FALSE(email.isCountingDown());

    // `failing` yields a future of Response, while this operation needs one of bool, so the error
    // is built again with the matching type.
    DeleteAccountLogic deletion(deleteServices, DeleteAccountOperations{.sendDeleteEmail = [](const std::string&) {
                                    return base::Future<bool>::error(std::make_exception_ptr(std::runtime_error("broken")));
                                }});
    deletion.toggleAgreed();
    expectBroken(deletion.sendDeleteAccountEmail());
    EXPECT_FALSE(deletion.isSending());
    // An error must not lead to the sent view, which would tell the user to look for a mail.
    EXPECT_FALSE(deletion.isEmailSent());
}

}  // namespace
}  // namespace lumvale
