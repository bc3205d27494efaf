// The current-password check and the new-password page: their controllers on their
// routes, against the control-plane stand-in over TLS (which decrypts what they send),
// with the real navigator, stores in memory and the user controller.
#include "app/pages/login/reset_password/reset_password_first_logic.h"
#include "app/pages/login/reset_password/reset_password_second_logic.h"

#include "tests/app/pages/login/login_home/login_home_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace lumvale {
namespace {

using namespace login_test;

constexpr const char* kCheckPasswordPath = "/cloud-basic/cloud/v3/auth/checkPassword";
constexpr const char* kResetPath = "/cloud-basic/cloud/v2/user/resetPassword";
constexpr const char* kFirstRoute = "/resetPasswordFirstPage";
constexpr const char* kSecondRoute = "/resetPasswordSecondPage";
constexpr const char* kNewPassword = "Brand-new-7";

class ResetPasswordTest : public LoginHomeTest {
protected:
    // The accounts differ in what they can show. pat's password begins and ends with a blank,
    // which tells a text sent as typed from one sent trimmed; sam's has no blanks; noa has no
    // password, which is the state the set mode needs.
    ResetPasswordTest() {
        standin.plane().addAccount({.id = "u-7", .username = "pat", .email = "pat@p.test", .password = " Abcdef1234 "});
        standin.plane().addAccount({.id = "u-8", .username = "sam", .email = "sam@s.test", .password = "Sam-pass-01"});
        standin.plane().addAccount({.id = "u-9", .username = "noa", .email = "noa@n.test"});
    }

    // Keeps the route's future in `opened`, so that a test can later see that closing the page
    // completes it.
    void open(const Stack& below, const char* route, const QVariant& arguments = {}) {
        opened = openOver(below, route, arguments);
    }
    // Asks the router by name at each call, so it gives a page only once its route is open. Most
    // tests use the result unchecked and must call `open` before it.
    ResetPasswordFirstLogic* first() const {
        return qobject_cast<ResetPasswordFirstLogic*>(router.find(QStringLiteral("ResetPasswordFirstLogic")));
    }
    ResetPasswordSecondLogic* second() const {
        return qobject_cast<ResetPasswordSecondLogic*>(router.find(QStringLiteral("ResetPasswordSecondLogic")));
    }
    // A key that is absent is decrypted as an empty text, and a failed decryption gives "?". That
    // keeps a failure apart from a password that was really sent empty, which one test below
    // expects.
    std::string decrypted(const Json& body, const char* key) const {
        return control_plane_test::signatureKey()
            ->decrypt(QByteArray::fromStdString(body.value(key, std::string())))
            .value_or("?");
    }
    // Comparing the whole list of keys also catches an extra field in the request, which looking
    // up single values would miss.
    static std::vector<std::string> keysOf(const Json& object) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : object.items()) keys.push_back(key);
        return keys;
    }
    // The new password goes first, so the confirmation's own change is judged with both fields
    // filled.
    void typeBoth(const QString& password, const QString& confirmation) {
        second()->onPasswordChanged(password);
        second()->onRePasswordChanged(confirmation);
    }

    base::Future<QVariant> opened;
};

// The first half shows a text the page refuses without a request, the second a text it sends on. "
// 123456789 " has eleven characters as typed but nine once trimmed, so a length taken from the raw
// text would come out two too high.
TEST_F(ResetPasswordTest, CheckPageJudgesTheTrimmedTextAndSendsItAsTyped) {
    signInAs("pat");
    open({"/homePage"}, kFirstRoute, QVariantMap{{"source", "accounts"}});
    ResetPasswordFirstLogic* page = first();
    ASSERT_TRUE(page);

    page->onPasswordChanged(QStringLiteral(" 123456789 "));
    EXPECT_FALSE(page->canGoNext());
    EXPECT_TRUE(page->showRuleLine()) << "nine characters after trimming break the rule from that change";
    // The future completes although nothing may be sent. The count of zero below shows that the
    // call itself refuses, not only a disabled button.
    ASSERT_TRUE(test::runUntilComplete(page->checkPassWord()));
    EXPECT_EQ(requestCount(kCheckPasswordPath), 0);
    page->onPasswordFocusChanged(true);
    EXPECT_FALSE(page->showRuleLine()) << "focusing again hides the line";
    page->onPasswordFocusChanged(false);
    EXPECT_FALSE(page->showRuleLine()) << "until the next change";

    const QString typed = QStringLiteral(" Abcdef1234 ");
    page->onPasswordChanged(typed);
    EXPECT_TRUE(page->canGoNext());
    EXPECT_FALSE(page->showRuleLine());
    // The future is kept instead of being run at once, so the loading state can be seen before the
    // reply is handled.
    const base::Future<void> checked = page->checkPassWord();
    EXPECT_TRUE(page->isLoading());
    EXPECT_FALSE(page->canGoNext()) << "no second check while one runs";
    ASSERT_TRUE(test::runUntilComplete(checked));
    ASSERT_EQ(requestCount(kCheckPasswordPath), 1);
    // Trimming serves only the rule: the blanks at both ends must reach the control plane, because
    // they are part of pat's password.
    EXPECT_EQ(decrypted(bodyOf(standin.requestsTo(kCheckPasswordPath)[0]), "currentPassword"), " Abcdef1234 ");
    EXPECT_EQ(routes(), (Stack{"/homePage", kFirstRoute, kSecondRoute}));
    EXPECT_FALSE(page->isLoading());
    // The next page gets the text untrimmed as well, and trims it itself when it sends the change.
    EXPECT_EQ(navigator_.top()->arguments(), QVariant(QVariantMap{{"mode", "reset"}, {"source", "accounts"},
                                                                   {"currentPassword", typed}}));
}

TEST_F(ResetPasswordTest, CheckPageOpenedWithoutTheAccountsSourcePassesNoArguments) {
    signInAs("sam");
    open({"/homePage", "/securityPage"}, kFirstRoute);
    first()->onPasswordChanged(QStringLiteral("Sam-pass-01"));
    ASSERT_TRUE(test::runUntilComplete(first()->checkPassWord()));
    EXPECT_EQ(routes(), (Stack{"/homePage", "/securityPage", kFirstRoute, kSecondRoute}));
    // The arguments are an invalid QVariant here, not an empty map.
    EXPECT_FALSE(navigator_.top()->arguments().isValid());
}

// "Not-the-pass" has twelve characters and passes the rule, so only the control plane can refuse
// it. That is why the field still counts as valid after the refusal and the user stays on the page
// with the text in place.
TEST_F(ResetPasswordTest, AWrongPasswordToastsTheControlPlanesMessageAndKeepsTheText) {
    signInAs("sam");
    open({"/homePage"}, kFirstRoute, QVariantMap{{"source", "accounts"}});
    first()->onPasswordChanged(QStringLiteral("Not-the-pass"));
    ASSERT_TRUE(test::runUntilComplete(first()->checkPassWord()));
    EXPECT_EQ(toastText(), "Wrong password");
    EXPECT_EQ(first()->password(), "Not-the-pass");
    EXPECT_TRUE(first()->isPasswordValid());
    EXPECT_FALSE(first()->isLoading());
    EXPECT_EQ(routes(), (Stack{"/homePage", kFirstRoute}));
}

// 33 is the first length over the limit, so exactly one character must go.
TEST_F(ResetPasswordTest, CheckPageKeepsAtMost32CharactersOfAnEdit) {
    open({"/homePage"}, kFirstRoute);
    const QString pasted(33, QLatin1Char('a'));
    EXPECT_EQ(first()->formatPasswordEdit({}, 0, pasted, 33).value("text").toString(), pasted.left(32));
}

// One password and the word each rule line shows for it: "empty", "met" or "unmet". Confirm is
// expected to open only when all three say "met".
struct RuleCase {
    const char* name;
    QString password;
    QStringList states;  // length, allowed characters, two kinds
};

class ResetPasswordRuleTest : public ResetPasswordTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(ResetPasswordRuleTest, TheRuleLinesFollowTheNewPasswordAndGateConfirm) {
    open({"/homePage"}, kSecondRoute);
    // The same text goes into both fields, so a mismatch can never be what holds Confirm back and
    // the result depends on the rules alone.
    typeBoth(GetParam().password, GetParam().password);
    QStringList states;
    for (const QVariant& state : second()->ruleStates()) states.append(state.toString());
    EXPECT_EQ(states, GetParam().states);
    EXPECT_EQ(second()->canSubmit(), GetParam().states == QStringList({"met", "met", "met"}));
}

// Each row with an "unmet" breaks one rule only. "abcdefgh1" is nine characters long, one short of
// the ten that "abcdefghi1" has; "abcde fghi1" is long enough but holds a blank. The full-width
// ampersand is an allowed character and also counts as the second kind beside the letters.
INSTANTIATE_TEST_SUITE_P(
    Passwords, ResetPasswordRuleTest,
    ::testing::Values(RuleCase{"empty", QString(), {"empty", "empty", "empty"}},
                      RuleCase{"ten_lower_case_letters", "abcdefghij", {"met", "met", "unmet"}},
                      RuleCase{"nine_letters_and_a_digit", "abcdefghi1", {"met", "met", "met"}},
                      RuleCase{"nine_characters", "abcdefgh1", {"unmet", "met", "met"}},
                      RuleCase{"a_blank", "abcde fghi1", {"met", "unmet", "met"}},
                      RuleCase{"outside_the_set", QString::fromUtf8("abcdéfghi1"), {"met", "unmet", "met"}},
                      RuleCase{"full_width_ampersand", QString::fromUtf8("abcdefghi\uFF06"), {"met", "met", "met"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResetPasswordTest, TheConfirmationIsJudgedAgainstTheNewPasswordAsEitherChanges) {
    open({"/homePage"}, kSecondRoute);
    ResetPasswordSecondLogic* page = second();
    // The confirmation is typed first on purpose: with nothing to compare it to, it must not be
    // called a mismatch yet.
    page->onRePasswordChanged(QStringLiteral("Abcdefghi1"));
    EXPECT_FALSE(page->showMismatchLine()) << "no line while the new password is empty";
    page->onPasswordChanged(QStringLiteral("Abcdefghi2"));
    EXPECT_TRUE(page->showMismatchLine());
    page->onPasswordChanged(QStringLiteral("Abcdefghi1"));
    EXPECT_FALSE(page->showMismatchLine());
    EXPECT_TRUE(page->canSubmit());

    // Emptying the new password separates three signs that otherwise go together: the confirmation
    // becomes invalid and its border red, yet the mismatch line stays hidden.
    page->onPasswordChanged(QString());
    EXPECT_FALSE(page->isRePasswordValid());
    EXPECT_TRUE(page->rePasswordBorderError()) << "red while unfocused";
    EXPECT_FALSE(page->showMismatchLine()) << "hidden until the new password is not empty";
    page->onRePasswordFocusChanged(true);
    EXPECT_FALSE(page->rePasswordBorderError()) << "accent while focused";

    // Neither typing a text that is too short nor entering the field marks it; leaving the field
    // does.
    page->onPasswordChanged(QStringLiteral("short"));
    page->onPasswordFocusChanged(true);
    EXPECT_TRUE(page->isPasswordValid()) << "judged only when the focus leaves";
    page->onPasswordFocusChanged(false);
    EXPECT_FALSE(page->isPasswordValid());
    EXPECT_TRUE(page->passwordBorderError());
    ASSERT_TRUE(test::runUntilComplete(page->confirmAction()));
    EXPECT_EQ(requestCount(kResetPath), 0);
}

// The current password handed over is wrong, so the control plane refuses the change. The two
// fields are equal, yet the mismatch line appears, which shows that it can come from a refusal and
// not only from comparing them.
TEST_F(ResetPasswordTest, ARefusedChangeMarksEqualFieldsAsNotMatchingUntilAnEdit) {
    signInAs("sam");
    open({"/homePage"}, kSecondRoute,
         QVariantMap{{"mode", "reset"}, {"source", "accounts"}, {"currentPassword", "Not-the-pass"}});
    typeBoth(kNewPassword, kNewPassword);
    ASSERT_TRUE(test::runUntilComplete(second()->confirmAction()));
    EXPECT_EQ(toastText(), "Wrong password");
    EXPECT_TRUE(second()->showMismatchLine());
    EXPECT_FALSE(second()->isLoading());
    EXPECT_TRUE(storedToken()) << "nothing signed out";
    EXPECT_TRUE(users.loggedIn());
    // Typing the same text again is enough, since the change handler judges the fields anew even
    // when the value is unchanged.
    second()->onRePasswordChanged(kNewPassword);
    EXPECT_FALSE(second()->showMismatchLine());
}

// With the accounts source, success closes the accounts page and the check page along with this
// one, leaving only the home page.
TEST_F(ResetPasswordTest, AResetFromTheAccountsPageSignsOutAndEndsOnTheHub) {
    signInAs("sam");
    open({"/homePage", "/accountsPage", kFirstRoute}, kSecondRoute,
         QVariantMap{{"mode", "reset"}, {"source", "accounts"}, {"currentPassword", " Sam-pass-01 "}});
    EXPECT_EQ(second()->titleKey(), "auth_resetPasswordTitle");
    EXPECT_EQ(second()->passwordLabelKey(), "auth_newPassword");
    typeBoth(kNewPassword, kNewPassword);
    ASSERT_TRUE(test::runUntilComplete(second()->confirmAction()));

    const Json sent = bodyOf(standin.requestsTo(kResetPath).at(0));
    EXPECT_EQ(keysOf(sent), (std::vector<std::string>{"currentPassword", "newPassword", "rePassword"}));
    EXPECT_EQ(decrypted(sent, "currentPassword"), "Sam-pass-01") << "the current password is trimmed";
    EXPECT_EQ(standin.plane().accounts().at("sam").password, kNewPassword);
    EXPECT_EQ(toastText(), "success") << "the control plane's message";
    EXPECT_FALSE(storedToken());
    EXPECT_FALSE(storage->auth().userInfo());
    EXPECT_FALSE(users.loggedIn());
    EXPECT_EQ(routes(), (Stack{"/homePage"}));
}

// Without arguments the page falls back to the reset mode. noa has no password, so the empty
// current password is accepted. Only this page closes, unlike the reset from the accounts page,
// though the user is signed out in both.
TEST_F(ResetPasswordTest, AResetWithoutArgumentsSendsTheEmptyCurrentPasswordAndReturnsBelow) {
    signInAs("noa");
    open({"/homePage", kFirstRoute}, kSecondRoute);
    EXPECT_EQ(second()->titleKey(), "auth_resetPasswordTitle");
    EXPECT_EQ(second()->passwordLabelKey(), "auth_newPassword");
    typeBoth(kNewPassword, kNewPassword);
    ASSERT_TRUE(test::runUntilComplete(second()->confirmAction()));
    EXPECT_EQ(decrypted(bodyOf(standin.requestsTo(kResetPath).at(0)), "currentPassword"), "");
    EXPECT_FALSE(storedToken());
    EXPECT_FALSE(users.loggedIn());
    EXPECT_EQ(routes(), (Stack{"/homePage", kFirstRoute}));
}

// Setting a first password leaves the session alone: the page closes onto the accounts page, and
// token and user stay.
TEST_F(ResetPasswordTest, TheSetModeGivesAPasswordAndStaysSignedIn) {
    signInAs("noa");
    open({"/homePage", "/accountsPage"}, kSecondRoute, QVariantMap{{"mode", "set"}, {"source", "accounts"}});
    EXPECT_EQ(second()->passwordMode(), ResetPasswordMode::set);
    EXPECT_EQ(second()->titleKey(), "auth_setPassword");
    EXPECT_EQ(second()->passwordLabelKey(), "auth_password");
    typeBoth(kNewPassword, kNewPassword);
    ASSERT_TRUE(test::runUntilComplete(second()->confirmAction()));
    EXPECT_EQ(standin.plane().accounts().at("noa").password, kNewPassword);
    EXPECT_EQ(routes(), (Stack{"/homePage", "/accountsPage"}));
    // `opened` completes because the page has closed; the session is checked only after that.
    ASSERT_TRUE(test::runUntilComplete(opened));
    EXPECT_TRUE(storedToken());
    EXPECT_TRUE(users.loggedIn());
}

// sam already has a password, so the control plane answers as for a wrong one, and both the
// account and the page stay as they were.
TEST_F(ResetPasswordTest, TheSetModeIsRefusedForAnAccountThatHasAPassword) {
    signInAs("sam");
    open({"/homePage"}, kSecondRoute, QVariantMap{{"mode", "set"}, {"source", "accounts"}});
    typeBoth(kNewPassword, kNewPassword);
    ASSERT_TRUE(test::runUntilComplete(second()->confirmAction()));
    EXPECT_EQ(toastText(), "Wrong password");
    EXPECT_EQ(standin.plane().accounts().at("sam").password, "Sam-pass-01");
    EXPECT_EQ(routes(), (Stack{"/homePage", kSecondRoute}));
}

// The co_return is never reached, but it makes the function a coroutine, so the exception goes to
// the coroutine's promise and comes out when the future is awaited, not out of the call.
base::Future<CloudService::Response> failingRequest(base::Json) {
    throw std::runtime_error("transport broke");
    co_return CloudService::Response{};
}

TEST_F(ResetPasswordTest, ARequestThatThrowsStillClearsTheLoadingState) {
    // The request is replaced by the throwing one. The auth and user services can be null because
    // the run ends before any signing out.
    ResetPasswordSecondLogic page({.cloud = app.cloud, .auth = nullptr, .users = nullptr, .router = router,
                                   .toasts = toast, .texts = textPort},
                                  QVariant(), {.resetPassWordByPassword = failingRequest});
    page.onPasswordChanged(kNewPassword);
    page.onRePasswordChanged(kNewPassword);
    const base::Future<void> confirmed = page.confirmAction();
    // Running until completion only waits; the exception comes out at the await on the next line.
    ASSERT_TRUE(test::runUntilComplete(confirmed));
    EXPECT_THROW(test::await(confirmed), std::runtime_error);
    EXPECT_FALSE(page.isLoading());
}

}  // namespace
}  // namespace lumvale
