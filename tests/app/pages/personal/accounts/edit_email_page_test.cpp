// The e-mail change against the control-plane stand-in and its mailbox: the two steps
// from the account page to the new address held before the page closes, the starting
// step, the local refusals, the 60 s countdown on the fake clock, the failure messages
// of each step, and the address rule.
#include "tests/app/pages/personal/accounts/account_pages_fixture.h"

namespace lumvale {
namespace {

using namespace account_test;

// Offers two ways in: openFromAccounts shows the real page over the account page, while makeLogic
// builds the logic alone for rules that need no window. send and check drive either of them and
// wait for the answer.
class EditEmailPageTest : public AccountPagesTest {
protected:
    // The e-mail page over the account page, as the account page opens it.
    EditEmailLogic* openFromAccounts(base::Future<void>& opened) {
        (void)open(QStringLiteral("/accountsPage"));
        AccountsLogic* accounts = controller<AccountsLogic>();
        EXPECT_TRUE(accounts);
        // The expectation above records the failure but does not stop the function, so the null
        // pointer has to be caught here.
        if (!accounts) return nullptr;
        waitForOpeningRefresh(*accounts);
        // Handed out through the parameter because the return value is the logic. It completes
        // only after the e-mail page has closed and the account page has dealt with the result.
        opened = accounts->openEditEmailPage();
        show(QSize(800, 620));
        EditEmailLogic* logic = nullptr;
        EXPECT_TRUE(test::runUntil([&] { return (logic = controller<EditEmailLogic>()) != nullptr; }));
        settle(QStringLiteral("editEmailPage"));
        return logic;
    }
    // The page alone, for the controller's own rules.
    std::unique_ptr<EditEmailLogic> makeLogic(const QVariant& arguments) {
        auto logic = std::make_unique<EditEmailLogic>(emailServices, arguments);
        // Called by hand because no page is opened to do it. The starting step and the address
        // taken from the arguments are read after this call.
        logic->onInit();
        return logic;
    }
    // Completion says only that the attempt is over; a refused send completes as well, so callers
    // check the toast or the flags themselves.
    void send(EditEmailLogic& logic) { ASSERT_TRUE(test::runUntilComplete(logic.sendCode())); }
    // Works in both steps: submit proves the current address in the first and applies the new one
    // in the second.
    void check(EditEmailLogic& logic, const std::string& code) {
        logic.onVerificationCodeChanged(QString::fromStdString(code));
        ASSERT_TRUE(test::runUntilComplete(logic.submit()));
    }
};

TEST_F(EditEmailPageTest, TheCurrentThenTheNewAddressIsProvedAndTheUserHoldsItBeforeThePageCloses) {
    signInAs("ann");
    base::Future<void> opened;
    EditEmailLogic* logic = openFromAccounts(opened);
    ASSERT_TRUE(logic);
    // The account page passes the user's address in the route arguments, and this makes the page
    // start at proving the current address.
    EXPECT_EQ(navigator_.currentArguments().toMap(), (QVariantMap{{"email", "ann@b.test"}}));
    EXPECT_EQ(logic->step(), EditEmailStep::verifyCurrent);
    EXPECT_EQ(item(QStringLiteral("editEmailAddressInput"))->property("text").toString(), QStringLiteral("ann@b.test"));
    // The address to prove is fixed, so the code can only go to the one the account holds.
    EXPECT_TRUE(item(QStringLiteral("editEmailAddressInput"))->property("readOnly").toBool());
    EXPECT_TRUE(bench.hasText(QStringLiteral("editEmailSendCodeText"), {.text = QStringLiteral("Send")}));
    bench.grab(QStringLiteral("verify_current"));

    tap(QStringLiteral("editEmailSendCode"));
    // Waits for both flags, since the checks that follow need the reply to have been handled and
    // not just the request to have left.
    ASSERT_TRUE(test::runUntil([&] { return logic->hasSentCode() && !logic->isSendingCode(); }));
    EXPECT_EQ(standin.requestsTo(kCurrentSendPath).back().queryValue("email"), "ann@b.test");
    EXPECT_TRUE(bench.hasText(QStringLiteral("editEmailSendCodeText"), {.text = QStringLiteral("60s")}));
    check(*logic, mailedCode("ann@b.test", InMemoryControlPlane::kCurrentEmailMailKind));
    EXPECT_EQ(logic->step(), EditEmailStep::bindNew);
    // Both fields are emptied on the way to the second step, so neither the old address nor its
    // code can be submitted for the new one.
    EXPECT_EQ(item(QStringLiteral("editEmailAddressInput"))->property("text").toString(), QString());
    EXPECT_EQ(item(QStringLiteral("editEmailCodeInput"))->property("text").toString(), QString());
    // The countdown of the first step is dropped, so a code for the new address can be sent
    // without waiting out the 60 seconds.
    EXPECT_FALSE(logic->isCountingDown());
    EXPECT_TRUE(bench.hasText(QStringLiteral("editEmailSendCodeText"), {.text = QStringLiteral("Send")}));

    // An address another account holds is refused; the one typed next is sent.
    logic->onEmailChanged(QStringLiteral("bob@b.test"));
    send(*logic);
    EXPECT_EQ(toastText(), "User email already exists");
    // A refused send starts no countdown, which is why the next address can be sent at once.
    EXPECT_FALSE(logic->isCountingDown());
    logic->onEmailChanged(QStringLiteral(" new@b.test "));
    send(*logic);
    bench.grab(QStringLiteral("bind_new_sent"));
    const int fetched = requestCount(kUserInfoPath);
    // What the user controller holds when the page leaves the stack.
    std::string heldAtClose;
    QObject scope;
    QObject::connect(&navigator_, &AppNavigator::stackChanged, &scope, [&] {
        if (heldAtClose.empty() && navigator_.currentName() == QStringLiteral("/accountsPage")) {
            heldAtClose = users.user() ? users.user()->email : "<none>";
        }
    });
    check(*logic, mailedCode("new@b.test", InMemoryControlPlane::kNewEmailMailKind));

    // The account page takes the result and asks the control plane again.
    ASSERT_TRUE(test::runUntilComplete(opened));
    EXPECT_EQ(routes(), (Stack{"/homePage", "/accountsPage"}));
    // The new address is already held at closing time, so it does not come from the account page's
    // refresh, which runs afterwards.
    EXPECT_EQ(heldAtClose, "new@b.test");
    // One fetch more, the account page's own; the e-mail page adds none.
    EXPECT_EQ(requestCount(kUserInfoPath), fetched + 1);
    EXPECT_EQ(standin.plane().accounts().at("ann").email, "new@b.test");
    EXPECT_EQ(users.user()->email, "new@b.test");
}

TEST_F(EditEmailPageTest, AnAddressOfBlanksOrNotTextStartsAtBindingANewOne) {
    // Three arguments without a usable address: a map with blanks only, a map with a number, and a
    // bare string instead of a map. The string is a well-formed address and still does not count.
    for (const QVariant& arguments :
         {QVariant(QVariantMap{{"email", "   "}}), QVariant(QVariantMap{{"email", 5}}), QVariant(QStringLiteral("a@b.io"))}) {
        const auto logic = makeLogic(arguments);
        EXPECT_EQ(logic->step(), EditEmailStep::bindNew) << arguments.toString().toStdString();
        EXPECT_EQ(logic->emailInput(), QString());
        EXPECT_EQ(logic->actionText(), QStringLiteral("Apply"));
    }
    // The counterpart: blanks around a real address are trimmed away, and the logic starts at
    // proving it.
    const auto current = makeLogic(QVariantMap{{"email", " ann@b.test "}});
    EXPECT_EQ(current->step(), EditEmailStep::verifyCurrent);
    EXPECT_EQ(current->emailInput(), QStringLiteral("ann@b.test"));
}

TEST_F(EditEmailPageTest, LocalRefusalsSendNothing) {
    signInAs("carl");
    const auto logic = makeLogic({});
    logic->onEmailChanged(QStringLiteral("new@b.test"));
    send(*logic);
    // Taken before the refusals and compared at the end, so any check request sent in between
    // would show.
    const int checks = requestCount(kNewCheckPath);

    // An edit other than blanks at the ends makes the sent code no longer count; the
    // countdown goes on.
    logic->onEmailChanged(QStringLiteral(" new@b.test "));
    EXPECT_TRUE(logic->hasSentCode());
    logic->onEmailChanged(QStringLiteral("other@b.test"));
    EXPECT_FALSE(logic->hasSentCode());
    EXPECT_TRUE(logic->isCountingDown());
    // The code has six digits and the address is valid, so the refusal can only come from the
    // missing sent code.
    check(*logic, "123456");
    EXPECT_EQ(toastText(), "Please send and enter verification code");

    logic->onEmailChanged(QStringLiteral("new@b.test"));
    send(*logic);
    check(*logic, "12345");
    EXPECT_EQ(toastText(), "Please enter the 6-digit verification code");
    // This edit also makes the sent code no longer count, yet the message below is about the
    // address, so the address is judged before the code.
    logic->onEmailChanged(QStringLiteral("new@b"));
    EXPECT_FALSE(logic->canTapSubmit());
    check(*logic, "123456");
    EXPECT_EQ(toastText(), "Please enter a valid email");
    EXPECT_EQ(requestCount(kNewCheckPath), checks);
}

TEST_F(EditEmailPageTest, ASeventhDigitCannotBeTyped) {
    signInAs("carl");
    (void)open(QStringLiteral("/editEmailPage"));
    show(QSize(800, 620));
    settle(QStringLiteral("editEmailPage"));
    // Typed keys go to the focused item, so the code field needs the focus before typing.
    item(QStringLiteral("editEmailCodeInput"))->forceActiveFocus();
    typeText(QStringLiteral("12a34567"));
    // The letter is dropped, which leaves the seven digits 1234567, and the field stops after the
    // sixth.
    EXPECT_EQ(item(QStringLiteral("editEmailCodeInput"))->property("text").toString(), QStringLiteral("123456"));
    // The logic must hold the same filtered text as the field, since it is the logic that submits
    // the code.
    EXPECT_EQ(controller<EditEmailLogic>()->codeInput(), QStringLiteral("123456"));
    bench.grab(QStringLiteral("bind_new"));
}

TEST_F(EditEmailPageTest, SixtyTicksBringBackSend) {
    signInAs("carl");
    const auto logic = makeLogic({});
    logic->onEmailChanged(QStringLiteral("new@b.test"));
    send(*logic);
    EXPECT_EQ(logic->sendCodeText(), QStringLiteral("60s"));
    EXPECT_FALSE(logic->canSendCode());
    // Moves one tick at a time and waits for each to arrive, so every value from 59 down to 1 is
    // seen, where one large jump would check only the end.
    for (int left = 59; left >= 1; --left) {
        (*clock).advance(1000ms);
        ASSERT_TRUE(test::runUntil([&] { return logic->resendSeconds() == left; }));
        EXPECT_EQ(logic->sendCodeText(), QString::number(left) + QStringLiteral("s"));
    }
    (*clock).advance(1000ms);
    // The sixtieth tick ends the countdown, so "0s" is never expected as a text.
    ASSERT_TRUE(test::runUntil([&] { return !logic->isCountingDown(); }));
    EXPECT_EQ(logic->sendCodeText(), QStringLiteral("Send"));
    // The counter is back at its full 60 and not left at 0, ready for the next send.
    EXPECT_EQ(logic->resendSeconds(), 60);
    EXPECT_TRUE(logic->canSendCode());
}

// A failure's message in each step: the step's own text for its known code, else the reply's.
struct FailureCase {
    const char* name;
    // Picks the step and, with it, the user: ann with her address for proving the current one,
    // carl without arguments for binding a new one.
    bool verifyCurrent;
    // Also decides which action is to fail, since the test compares it with the two send paths.
    const char* scriptedPath;
    std::int64_t code;
    const char* shown;
};

// Takes the parameter interface alone because the page fixture is already a gtest Test; deriving
// from TestWithParam as well would bring in a second one.
class EditEmailFailureTest : public EditEmailPageTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EditEmailFailureTest, ShowsTheStepsTextOrTheRepliesMessage) {
    const FailureCase& c = GetParam();
    signInAs(c.verifyCurrent ? "ann" : "carl");
    const auto logic = makeLogic(c.verifyCurrent ? QVariant(QVariantMap{{"email", "ann@b.test"}}) : QVariant());
    if (!c.verifyCurrent) logic->onEmailChanged(QStringLiteral("new@b.test"));
    // Converted to std::string so that the text is compared and not the pointers.
    const bool failsOnSend = std::string(c.scriptedPath) == kCurrentSendPath || std::string(c.scriptedPath) == kNewSendPath;
    // A check needs a code that was sent before, so a normal send comes first. The script is set
    // after it and changes only the request under test.
    if (!failsOnSend) send(*logic);
    standin.script(c.scriptedPath, ScriptedReply{.code = c.code, .msg = "Said by the server"});
    failsOnSend ? send(*logic) : check(*logic, "123456");
    EXPECT_EQ(toastText(), c.shown);
    // A failure leaves the user in the step where it happened.
    EXPECT_EQ(logic->step(), c.verifyCurrent ? EditEmailStep::verifyCurrent : EditEmailStep::bindNew);
    EXPECT_FALSE(logic->isSubmitting());
    EXPECT_FALSE(logic->isSendingCode());
    if (failsOnSend) {
        EXPECT_FALSE(logic->isCountingDown()) << "a failed send starts no countdown";
    }
}

// The same code reads differently by step. 10001046 has its own text when proving the current
// address, but shows the server's message for the new one; -2006 has its own text when sending to
// the new address, but not to the current one.
INSTANTIATE_TEST_SUITE_P(
    Steps, EditEmailFailureTest,
    ::testing::Values(FailureCase{"wrong_current_code", true, kCurrentCheckPath, 10001046, "Verification code error"},
                      FailureCase{"taken_new_address", false, kNewSendPath, -2006, "User email already exists"},
                      FailureCase{"taken_code_when_proving_the_current", true, kCurrentSendPath, -2006,
                                  "Said by the server"},
                      FailureCase{"wrong_code_for_the_new_address", false, kNewCheckPath, 10001046, "Said by the server"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditEmailPageTest, AWrongCodeOfTheStandinKeepsTheStepAndTheValues) {
    signInAs("ann");
    const auto logic = makeLogic(QVariantMap{{"email", "ann@b.test"}});
    send(*logic);
    const std::string mailed = mailedCode("ann@b.test", InMemoryControlPlane::kCurrentEmailMailKind);
    // The mailed code could happen to be the guess, so the other value is used in that case and
    // the code checked is always wrong.
    check(*logic, mailed == "000000" ? "111111" : "000000");
    EXPECT_EQ(toastText(), "Verification code error");
    EXPECT_EQ(logic->step(), EditEmailStep::verifyCurrent);
    EXPECT_EQ(logic->emailInput(), QStringLiteral("ann@b.test"));
    // The sent code still counts after a wrong entry, so the user can correct it without asking
    // for another mail.
    EXPECT_TRUE(logic->hasSentCode());
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct AddressCase {
    const char* name;
    const char* address;
    bool valid;
};

class EditEmailAddressRuleTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(EditEmailAddressRuleTest, FollowsTheAccountAddressRule) {
    EXPECT_EQ(EditEmailLogic::_isValidEmail(QString::fromUtf8(GetParam().address)), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, EditEmailAddressRuleTest,
    ::testing::Values(AddressCase{"plain", "ann@b.test", true},
                      AddressCase{"quoted_local_part", "\"ann b\"@c.de", true},
                      AddressCase{"bracketed_ipv4", "ann@[192.168.1.1]", true},
                      AddressCase{"double_dot", "ann..b@c.de", false},
                      AddressCase{"trailing_dot", "ann@c.de.", false},
                      AddressCase{"one_letter_last_label", "ann@c.d", false},
                      AddressCase{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct CodeCase {
    const char* name;
    const char* code;
    bool valid;
};

class EditEmailCodeRuleTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(EditEmailCodeRuleTest, IsExactlySixDigits) {
    EXPECT_EQ(EditEmailLogic::_isValidVerificationCode(QString::fromUtf8(GetParam().code)), GetParam().valid);
}

// The code is judged as text, so the leading zero of "012345" counts as a digit. The Arabic-Indic
// case is six characters that Unicode classes as digits, and it fails because only 0 to 9 are
// accepted.
INSTANTIATE_TEST_SUITE_P(Codes, EditEmailCodeRuleTest,
                         ::testing::Values(CodeCase{"six_digits", "012345", true}, CodeCase{"five", "12345", false},
                                           CodeCase{"seven", "1234567", false}, CodeCase{"letter", "12345a", false},
                                           CodeCase{"arabic_indic_digits", "\u0661\u0662\u0663\u0664\u0665\u0666", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
