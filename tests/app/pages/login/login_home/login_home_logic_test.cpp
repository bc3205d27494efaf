// The password sign-in against the control-plane stand-in over TLS, with the real
// navigator and route table, stores in memory, the user controller, the toast layer,
// the alert dialogs and the fake clock: the request, the checks of the form, every
// refusal, the two-factor hand-over, the success path's return routing 500 ms after
// the account arrived, and a screen closed while it waits.
#include "app/pages/login/login_home/login_home_logic.h"

#include "app/pages/login/login_home/login_home_binding.h"
#include "app/pages/login/two_factor/two_factor_login_challenge.h"
#include "app/utils/logan/logan_file_sanitizer.h"
#include "tests/app/pages/login/login_home/login_home_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvale {
namespace {

using namespace login_test;

TEST_F(LoginHomeTest, TheRequestSendsTheFourFieldsInOrderWithTheTypedPasswordEncrypted) {
    openLogin({"/homePage"});
    const base::Future<void> done = signIn(QStringLiteral("  ann "), QString::fromLatin1(kPassword));
    EXPECT_TRUE(logic->isLoginLoading());
    // sentForm() and sentPassword() read the latest request, so one must have arrived first.
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kLoginPath) == 1; }));
    const auto form = sentForm();
    ASSERT_EQ(form.size(), 4u);
    // Typed as "  ann " and sent without the blanks.
    EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"name", "ann"}));
    EXPECT_EQ(form[1].first, "password");
    EXPECT_EQ(form[2], (std::pair<std::string, std::string>{"deviceId", "install-1"}));
    EXPECT_EQ(form[3], (std::pair<std::string, std::string>{"loginType", "oxVexDesktop"}));
    EXPECT_EQ(sentPassword(), kPassword);
    EXPECT_EQ(standin.requestsTo(kLoginPath).back().contentType, "application/x-www-form-urlencoded");
    runThroughSuccessWait();
    ASSERT_TRUE(test::runUntilComplete(done));
}

// One row of input with the outcome of each field's check, which are independent of each other: a
// row may expect both errors.
struct ValidationCase {
    const char* name;
    const char* userName;
    const char* password;
    bool userNameError;
    // A translation key, not the translated text. It must not be null, because the test builds a
    // std::string from it.
    const char* passwordErrorText;  // empty: no password error
    // Sent password as the stand-in decrypts it; null: nothing sent.
    const char* sent;
};

// LoginHomeTest is already a test fixture, so the parameter comes from WithParamInterface;
// TestWithParam would add a second testing::Test base.
class LoginValidationTest : public LoginHomeTest, public ::testing::WithParamInterface<ValidationCase> {};

TEST_P(LoginValidationTest, ChecksBothFieldsInOnePass) {
    const ValidationCase& c = GetParam();
    openLogin({"/homePage"});
    const base::Future<void> done = signIn(QString::fromUtf8(c.userName), QString::fromUtf8(c.password));
    // Read before the event loop runs again, so the form check has to finish within the call to
    // signIn() itself.
    EXPECT_EQ(logic->userNameError(), c.userNameError);
    EXPECT_EQ(logic->passwordError(), std::string(c.passwordErrorText) != "");
    EXPECT_EQ(logic->passwordErrorText().toStdString(), c.passwordErrorText);
    // Completes without advancing the clock even when a request goes out: "a" is not the account's
    // password, so the refusal ends the sign-in before any success wait.
    ASSERT_TRUE(test::runUntilComplete(done));
    if (!c.sent) {
        EXPECT_EQ(requestCount(kLoginPath), 0);
        EXPECT_FALSE(logic->isLoginLoading());
        return;
    }
    ASSERT_EQ(requestCount(kLoginPath), 1);
    EXPECT_EQ(sentPassword(), c.sent);
}

// The length is measured on the password as typed and the blanks are dropped afterwards: "     a"
// counts six characters and passes where "abcde" with five fails, yet only "a" is sent. A user
// name of blanks counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Form, LoginValidationTest,
    ::testing::Values(ValidationCase{"blank_user_name", "   ", "s3cret", true, "", nullptr},
                      ValidationCase{"empty_password", "ann", "", false, "auth_enterPasswordTip", nullptr},
                      ValidationCase{"five_characters", "ann", "abcde", false, "auth_passwordMinLengthTip", nullptr},
                      ValidationCase{"both_at_once", "", "", true, "auth_enterPasswordTip", nullptr},
                      ValidationCase{"five_blanks_and_a_letter_pass_and_the_letter_is_sent", "ann", "     a", false, "",
                                     "a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginHomeTest, EditingAFieldClearsItsError) {
    openLogin({"/homePage"});
    // The future can be dropped: both fields are empty, so the errors are set at once and no
    // request follows.
    signIn(QString(), QString());
    logic->onUserNameChanged(QStringLiteral("a"));
    EXPECT_FALSE(logic->userNameError());
    // Editing one field leaves the other's error standing.
    EXPECT_TRUE(logic->passwordError());
    logic->onPasswordChanged(QStringLiteral("b"));
    EXPECT_FALSE(logic->passwordError());
    EXPECT_TRUE(logic->passwordErrorText().isEmpty());
}

// How a refusal is set up and what the screen shows for it.
struct FailureCase {
    // Also read by the test body: "transport_failure" is the row for which the clock is advanced,
    // so renaming it there alone would leave the stalled request waiting.
    const char* name;
    std::function<void(ControlPlaneStandin&)> arrange;
    // The toast's text, when a toast shows.
    const char* toast;
    // The notice's body, when a notice shows instead.
    const char* notice;
    // Whether the notice offers a cancel button. Read only when `toast` is null, as is `notice`.
    bool noticeCancels;
};

class LoginFailureTest : public LoginHomeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LoginFailureTest, EachRefusalShowsItsMessageAndLeavesTheScreenIdle) {
    const FailureCase& c = GetParam();
    if (c.arrange) c.arrange(standin);
    openLogin({"/homePage"});
    const base::Future<void> done = signIn(QStringLiteral("ann"), QStringLiteral("guess-again"));
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kLoginPath) == 1; }));
    // The stalled reply never comes, so only the client's own timeout can end the request, and
    // that runs on the fake clock. The clock moves after the request has arrived, when the timeout
    // is already being waited for.
    if (std::string(c.name) == "transport_failure") (*clock).advance(3000ms);
    ASSERT_TRUE(test::runUntilComplete(done));
    EXPECT_FALSE(logic->isLoginLoading());
    EXPECT_FALSE(logic->isLoginBusy());
    EXPECT_FALSE(storedToken());
    if (c.toast) {
        EXPECT_EQ(toastText(), c.toast);
        EXPECT_EQ(routes(), (Stack{"/homePage", "/loginPage"}));
        return;
    }
    // The sign-in's future has completed by now while the notice is still open, so the screen is
    // idle beneath it. TearDown() closes the notice.
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Notice");
    EXPECT_EQ(alert()->contentText().toStdString(), c.notice);
    EXPECT_EQ(alert()->showCancel(), c.noticeCancels);
    // A refusal shows either a toast or a notice, never both.
    EXPECT_EQ(toastText(), "");
}

// Uses the id, name and password of the account the fixture adds, so that the sign-in as "ann"
// meets the linked provider. The provider is passed on untouched, blanks and capitals included.
void linkedTo(ControlPlaneStandin& standin, const char* provider) {
    standin.plane().addAccount(
        {.id = "u-1", .username = "ann", .email = "ann@b.test", .password = kPassword, .linkedProvider = provider});
}

// The rows pin how texts are normalised: " Busy. " loses its blanks and its full stop, and an
// empty message gives way to the network text. " APPLE " still counts as Apple, while "apple id"
// does not, because the whole name is compared, and it falls to the Google wording.
INSTANTIATE_TEST_SUITE_P(
    Refusals, LoginFailureTest,
    ::testing::Values(
        FailureCase{"wrong_password", {}, "Incorrect username or password", nullptr, false},
        FailureCase{"unknown_code_without_message",
                    [](ControlPlaneStandin& s) { s.script(kLoginPath, ScriptedReply{.code = 40400, .msg = ""}); },
                    "Please check your network", nullptr, false},
        FailureCase{"unknown_code_with_message",
                    [](ControlPlaneStandin& s) { s.script(kLoginPath, ScriptedReply{.code = 40400, .msg = " Busy. "}); },
                    "Busy", nullptr, false},
        FailureCase{"transport_failure",
                    [](ControlPlaneStandin& s) { s.script(kLoginPath, ScriptedReply{.stall = true}); },
                    "Receive Timeout", nullptr, false},
        FailureCase{"apple_linked", [](ControlPlaneStandin& s) { linkedTo(s, " APPLE "); }, nullptr,
                    "This email is a third-party linked email. Please log in using the \"Log in with Apple\" method.",
                    false},
        FailureCase{"other_provider_linked", [](ControlPlaneStandin& s) { linkedTo(s, "apple id"); }, nullptr,
                    "This email is a third-party linked email. Please log in using the \"Log in with Google\" method.",
                    false},
        FailureCase{"no_password_set",
                    [](ControlPlaneStandin& s) {
                        s.plane().addAccount({.id = "u-1", .username = "ann", .email = "ann@b.test", .password = ""});
                    },
                    nullptr,
                    "This account does not have a password. Please set a password via \"Set Password\".", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginHomeTest, TheSetPasswordNoticeLeadsToTheForgottenPasswordPage) {
    standin.plane().addAccount({.id = "u-1", .username = "ann", .email = "ann@b.test", .password = ""});
    openLogin({"/homePage"});
    ASSERT_TRUE(test::runUntilComplete(signIn(QStringLiteral("ann"), QStringLiteral("whatever"))));
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->confirmText(), "auth_setPassword");
    // alert() hands out a const pointer for reading only; the dialog itself is not const, so
    // casting that away to press its button is valid.
    const_cast<AlertDialogModel*>(alert())->confirm();
    // The opener resumes on a later turn, hence the wait. The sign-in page stays on the stack
    // beneath the new one, so back leads to it.
    ASSERT_TRUE(test::runUntil([&] { return routes() == Stack{"/homePage", "/loginPage", "/forgetPasswordPage"}; }));
}

TEST_F(LoginHomeTest, APasswordTooLongForTheKeyIsRefusedWithTheAllowedCharacters) {
    openLogin({"/homePage"});
    // Twenty characters of three bytes each: within the field, beyond what the key holds.
    ASSERT_TRUE(test::runUntilComplete(signIn(QStringLiteral("ann"), QString(20, QChar(0x6F22)))));
    // Twenty characters pass the length check but make 60 bytes, and the encryption refuses them
    // before anything is sent. No reply will come to end the loading state, so it has to be reset
    // on this path too.
    EXPECT_EQ(requestCount(kLoginPath), 0);
    EXPECT_FALSE(logic->isLoginLoading());
    EXPECT_EQ(QString::fromStdString(toastText()), library.translate(u"auth_passwordRuleAllowedChars"));
}

// Where the screen was opened and where a sign-in (or the back action) leaves the user.
struct ReturnCase {
    // Shared by the success and the back tests, which read the same entry but may expect different
    // stacks for it.
    const char* name;
    // Routes from the bottom up, before the sign-in screen opens; empty makes that screen the only
    // route.
    Stack below;
    const char* loginOrigin;  // null: no arguments
    Stack after;
    // The hub left on the stack is the one that was there (popped to), not a new one.
    bool sameHub;
    // What the sign-in route's own result was: true when it popped with true.
    bool poppedWithTrue;
};

// Null gives an invalid QVariant, as a route opened without arguments has, and not a map with an
// empty origin.
QVariant argumentsOf(const char* loginOrigin) {
    return loginOrigin ? QVariant(QVariantMap{{QStringLiteral("loginOrigin"), QString::fromLatin1(loginOrigin)}})
                       : QVariant();
}

class LoginReturnTest : public LoginHomeTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(LoginReturnTest, ASuccessStoresTheTokenLoadsTheUserAndReturnsAfter500Ms) {
    const ReturnCase& c = GetParam();
    openLogin(c.below, argumentsOf(c.loginOrigin));
    // The id of the bottom route, taken while the sign-in screen is on top. With nothing below
    // there is no hub yet, and -1 makes the later comparison come out false.
    const int hub = c.below.empty() ? -1 : routeId(0);
    const base::Future<void> done = signIn(QStringLiteral("ann"), QString::fromLatin1(kPassword));
    // The profile is the last thing to arrive before the wait, so the token, the user request and
    // the toast can all be checked from here on.
    ASSERT_TRUE(test::runUntil([&] { return users.loggedIn(); }));
    ASSERT_TRUE(storedToken());
    EXPECT_TRUE(standin.plane().knowsUserToken(*storedToken()));
    // The user request must carry the new token, which is why the token is stored before the user
    // is loaded.
    EXPECT_EQ(standin.requestsTo(kUserPath).back().header("token"), storedToken());
    EXPECT_EQ(users.user()->username, "ann");
    EXPECT_EQ(toastText(), "Login successful");
    runThroughSuccessWait();
    EXPECT_EQ(routes(), c.after);
    // Both ways of returning leave "/homePage" at the bottom; only the route's id tells a hub that
    // was popped to from a new one.
    EXPECT_EQ(routeId(0) == hub, c.sameHub);
    ASSERT_TRUE(loginResult.isCompleted());
    // Compares with a true QVariant exactly, so a route that was removed without a result counts
    // as not popped with true.
    EXPECT_EQ(loginResult.result() == QVariant(true), c.poppedWithTrue);
    EXPECT_FALSE(logic) << "the controller went with its route";
    ASSERT_TRUE(test::runUntilComplete(done));
}

// Only the screen pushed straight over the hub pops with true. Over the user name page, or after
// an expired token, the stack is replaced although a pop is possible. "forced_logout_drawer" keeps
// the old hub and drops the device list page above it, and the opener does not get true.
INSTANTIATE_TEST_SUITE_P(
    Entries, LoginReturnTest,
    ::testing::Values(ReturnCase{"pushed_over_the_hub_pops_with_true", {"/homePage"}, nullptr, {"/homePage"}, true, true},
                      ReturnCase{"the_only_route_becomes_the_hub", {}, nullptr, {"/homePage"}, false, false},
                      ReturnCase{"over_the_user_name_page_replaces_the_stack",
                                 {"/homePage", "/loginUserNamePage"}, nullptr, {"/homePage"}, false, false},
                      ReturnCase{"token_expired_replaces_the_stack_though_a_pop_is_possible",
                                 {"/homePage", "/deviceListPage"}, "forced_user_token_expired", {"/homePage"}, false,
                                 false},
                      ReturnCase{"signed_out_elsewhere_pops_to_the_hub", {"/homePage", "/deviceListPage"},
                                 "forced_logout_drawer", {"/homePage"}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Reuses ReturnCase but does not read poppedWithTrue: in every row the opener must get no true
// result.
class LoginBackTest : public LoginHomeTest, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(LoginBackTest, TheBackActionFollowsTheEntry) {
    const ReturnCase& c = GetParam();
    openLogin(c.below, argumentsOf(c.loginOrigin));
    const int hub = c.below.empty() ? -1 : routeId(0);
    logic->handleBack();
    ASSERT_TRUE(test::runUntil([&] { return routes() == c.after; }));
    EXPECT_EQ(routeId(0) == hub, c.sameHub);
    ASSERT_TRUE(loginResult.isCompleted());
    // toBool() is false for an invalid QVariant too, so a route that ends with no result passes as
    // well as one that ends with false.
    EXPECT_FALSE(loginResult.result().toBool());
}

// Here `after` equals `below` for the pushed screen, because back removes that one route only.
// With "forced_logout_drawer" back goes past the device list page to the hub, as a success does.
INSTANTIATE_TEST_SUITE_P(
    Entries, LoginBackTest,
    ::testing::Values(ReturnCase{"pushed_goes_back_one_route", {"/homePage", "/deviceListPage"}, nullptr,
                                 {"/homePage", "/deviceListPage"}, true, false},
                      ReturnCase{"the_only_route_becomes_the_hub", {}, nullptr, {"/homePage"}, false, false},
                      ReturnCase{"signed_out_elsewhere_pops_to_the_hub", {"/homePage", "/deviceListPage"},
                                 "forced_logout_drawer", {"/homePage"}, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LoginHomeTest, GivenBackStepsReplaceTheDefaults) {
    openLogin({"/homePage"});
    std::vector<std::string> ran;
    // Each step only records its call. The screen has no login origin here, so returnToHub must
    // stay unused in both runs.
    LoginHomeLogic::BackActions actions{.back = [&] { ran.push_back("back"); },
                                        .canPopLoginPage = [] { return false; },
                                        .offAllNamed = [&](const QString& route) { ran.push_back("offAll " + route.toStdString()); },
                                        .returnToHub = [&] { ran.push_back("hub"); }};
    logic->handleBack(actions);
    // The same set of steps with only this answer changed: false led to offAllNamed with
    // "/homePage", true leads to back.
    actions.canPopLoginPage = [] { return true; };
    logic->handleBack(actions);
    EXPECT_EQ(ran, (std::vector<std::string>{"offAll /homePage", "back"}));
    // The real stack has not moved, which shows that the given steps ran in place of the defaults
    // and not in addition to them.
    EXPECT_EQ(routes(), (Stack{"/homePage", "/loginPage"}));
}

// The two-factor page as the user drives it: the arguments it was opened with, a
// code mailed to the account, the check, and how the page is left.
class LoginTwoFactorTest : public LoginHomeTest {
protected:
    // Call it before the sign-in: it sets the account that the login request is checked against.
    // The flag chooses whether the challenge carries the contact details as JSON text or as an
    // object.
    void enableTwoStep(bool contactDetailsAsText) {
        standin.plane().addAccount({.id = "u-1",
                                    .username = "ann",
                                    .email = "ann@b.test",
                                    .password = kPassword,
                                    .twoStepVerification = true,
                                    .contactDetailsAsText = contactDetailsAsText});
    }
    // Signs in up to the two-factor page; returns the page's arguments.
    QVariantMap reachTheChallenge() {
        // Loaded before the sign-in, because the page's arguments include the device's name.
        test::await(app.deviceInfo.loadInfo());
        openLogin({"/homePage"});
        // Kept in the fixture because the sign-in stays suspended while the two-factor page is
        // open; tests wait for it after leaving the page.
        done = signIn(QStringLiteral("ann"), QString::fromLatin1(kPassword));
        // ASSERT cannot be used in a function that returns a value, so a failure gives an empty
        // map, and each caller asserts that it is not empty.
        if (!test::runUntil([&] { return navigator_.currentName() == "/twoFactorAuthPage"; })) return {};
        return navigator_.top()->arguments().toMap();
    }
    std::string mailedCode(const QVariantMap& arguments) { return mailedTwoFactorCode(arguments, "ann@b.test"); }

    base::Future<void> done;
};

class LoginChallengeFormTest : public LoginTwoFactorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LoginChallengeFormTest, AChallengeOpensThePageAndTheCheckedCodeSignsIn) {
    enableTwoStep(/*contactDetailsAsText=*/GetParam());
    const QVariantMap arguments = reachTheChallenge();
    ASSERT_FALSE(arguments.isEmpty());
    EXPECT_FALSE(logic->isLoginLoading()) << "idle beneath the page";
    EXPECT_EQ(arguments.value("emailAddress").toString(), "ann@b.test");
    const Json verifyData = arguments.value("verifyData").value<Json>();
    // Compared as text so that the order of the keys counts too. The token differs by run and is
    // taken from the data itself; its prefix is checked next. Note that "flag" is the text
    // "false", not a boolean.
    EXPECT_EQ(verifyData.dump(), (Json{{"token", verifyData.value("token", "")},
                                        {"flag", "false"},
                                        {"phone", ""},
                                        {"email", "ann@b.test"},
                                        {"deviceInfo", {{"name", "Desk-01"}}},
                                        {"loginDevice", "app"}})
                                       .dump());
    EXPECT_EQ(verifyData.value("token", "").rfind("2fa-", 0), 0u);
    EXPECT_EQ(arguments.value("resendData").value<Json>(), (Json{{"email", "ann@b.test"}, {"username", "ann"}}));

    const std::string code = mailedCode(arguments);
    ASSERT_EQ(code.size(), 6u);
    // Falls back to "111111" when the mailed code happens to be "000000", so the wrong code can
    // never be the right one.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(submit(arguments, wrong), (Json{{"success", false}}));
    EXPECT_EQ(toastText(), "") << "the page reports a wrong code; this screen shows nothing";
    // The same challenge still accepts the right code after a wrong one.
    EXPECT_EQ(submit(arguments, code), (Json{{"success", true}}));
    const Json checked = Json::parse(standin.requestsTo(kCheckPath).back().body.toStdString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : checked.items()) keys.push_back(key);
    // The body is rebuilt, not passed on: submission() appends "code", "type" and "trustDevice" at
    // the end, but the request has "code" second, omits the other two and ends with "clientId".
    EXPECT_EQ(keys, (std::vector<std::string>{"token", "code", "flag", "phone", "email", "deviceInfo", "loginDevice",
                                              "clientId"}));
    EXPECT_EQ(checked["code"], code);
    EXPECT_FALSE(storedToken()) << "nothing is kept before the page closes";

    // Makes the call the page makes after an accepted code. Only now does the sign-in continue to
    // the token, the user and the wait.
    arguments.value("onSuccess").value<TwoFactorSuccess>()(submission(arguments, code));
    ASSERT_TRUE(test::runUntil([&] { return users.loggedIn(); }));
    EXPECT_TRUE(standin.plane().knowsUserToken(storedToken().value_or("")));
    EXPECT_EQ(users.user()->email, "ann@b.test");
    runThroughSuccessWait();
    // Both the two-factor page and the sign-in page are gone.
    EXPECT_EQ(routes(), (Stack{"/homePage"}));
    ASSERT_TRUE(test::runUntilComplete(done));
}

INSTANTIATE_TEST_SUITE_P(ContactDetails, LoginChallengeFormTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "as_json_text" : "as_object"; });

// One way of leaving the page: whether a code was accepted before, and the result its route is
// popped with.
struct LeaveCase {
    const char* name;
    bool codeChecked;
    QVariant popResult;
};

class LoginChallengeLeftTest : public LoginTwoFactorTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LoginChallengeLeftTest, LeavingThePageWithoutSuccessLeavesTheScreenIdleAndSignedOut) {
    const LeaveCase& c = GetParam();
    enableTwoStep(false);
    const QVariantMap arguments = reachTheChallenge();
    ASSERT_FALSE(arguments.isEmpty());
    if (c.codeChecked) {
        EXPECT_EQ(submit(arguments, mailedCode(arguments)), (Json{{"success", true}}));
    }
    // Pops the route directly, without calling onSuccess first, so the sign-in has only the
    // route's result and the earlier check to go by.
    navigator_.pop(c.popResult);
    ASSERT_TRUE(test::runUntilComplete(done));
    EXPECT_FALSE(logic->isLoginLoading());
    EXPECT_FALSE(storedToken());
    EXPECT_FALSE(users.loggedIn());
    (*clock).advance(1s);
    // A full second is longer than the 500 ms success wait, so a return that had been started by
    // mistake would show here.
    EXPECT_EQ(routes(), (Stack{"/homePage", "/loginPage"}));
    EXPECT_EQ(toastText(), "");
}

// Signing in takes both an accepted code and a true result. The last two rows supply one of them
// each, and neither is enough.
INSTANTIATE_TEST_SUITE_P(Exits, LoginChallengeLeftTest,
                         ::testing::Values(LeaveCase{"back_without_a_check", false, QVariant()},
                                           LeaveCase{"closed_with_false", false, QVariant(false)},
                                           LeaveCase{"checked_but_left_without_true", true, QVariant()},
                                           LeaveCase{"true_without_any_check", false, QVariant(true)}),
                         [](const auto& info) { return std::string(info.param.name); });

// The challenge token and the mailed code sign the account in: neither reaches the log,
// in the HTTP blocks of the sign-in, the code mail and the check, or anywhere else.
TEST_F(LoginTwoFactorTest, TheChallengeTokenAndTheCodeReachNoLogLine) {
    enableTwoStep(false);
    const QVariantMap arguments = reachTheChallenge();
    ASSERT_FALSE(arguments.isEmpty());
    const std::string token = arguments.value("verifyData").value<Json>().value("token", "");
    // Makes sure a real token was read, so that the search below looks for something that could be
    // there.
    ASSERT_EQ(token.rfind("2fa-", 0), 0u);
    const std::string code = mailedCode(arguments);
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(submit(arguments, code), (Json{{"success", true}}));
    arguments.value("onSuccess").value<TwoFactorSuccess>()(submission(arguments, code));
    ASSERT_TRUE(test::runUntil([&] { return users.loggedIn(); }));
    runThroughSuccessWait();
    ASSERT_TRUE(test::runUntilComplete(done));

    const std::string userToken = storedToken().value_or("");
    ASSERT_FALSE(userToken.empty());
    // Guards against an empty log: without this count the searches below would also succeed if
    // nothing had been written.
    int challengeReplies = 0;
    for (const LoganRecord& record : log.records) {
        // As the log file holds it: masked by its type, unless it was masked when it was made.
        const std::string line =
            record.preserveRaw ? record.message : LoganFileSanitizer::sanitizeForLog(record.message, record.type);
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find(userToken), std::string::npos) << line;
        // Searched with its quotes, as a JSON string value, because six bare digits could turn up
        // by chance inside another number.
        EXPECT_EQ(line.find("\"" + code + "\""), std::string::npos) << line;
        challengeReplies += line.starts_with("*** HTTP Response ***\ninterface: " + std::string(kLoginPath)) &&
                            line.find("-2010") != std::string::npos;
    }
    EXPECT_EQ(challengeReplies, 1) << "the challenge reply is written, without its token";
}

TEST_F(LoginHomeTest, ClosedWhileTheRequestRunsNothingFollows) {
    // A success and a refusal, each delayed on the fake clock, so that the screen closes while
    // either is still under way.
    for (const ScriptedReply& reply : {ScriptedReply{.info = "user-token-9", .delay = 100ms},
                                       ScriptedReply{.code = -2001, .msg = "Wrong", .delay = 100ms}}) {
        standin.script(kLoginPath, reply);
        openLogin({"/homePage"});
        const int before = requestCount(kLoginPath);
        const base::Future<void> done = signIn(QStringLiteral("ann"), QString::fromLatin1(kPassword));
        ASSERT_TRUE(test::runUntil([&] { return requestCount(kLoginPath) == before + 1; }));
        navigator_.pop();
        (*clock).advance(100ms);
        ASSERT_TRUE(test::runUntilComplete(done));
        (*clock).advance(1s);
        EXPECT_EQ(toastText(), "") << reply.code;
        EXPECT_FALSE(storedToken()) << reply.code;
        EXPECT_EQ(routes(), (Stack{"/homePage"})) << reply.code;
        // Even the reply with a token leads to no user request once the screen is closed.
        EXPECT_EQ(requestCount(kUserPath), 0);
    }
}

TEST_F(LoginHomeTest, ClosedDuringTheUserRequestTheTokenStaysAndNothingNavigates) {
    // The sign-in reply comes at once and only the user's is delayed, which puts the closing of
    // the screen after the token was stored.
    standin.script(kUserPath, ScriptedReply{.info = {{"id", "u-1"}, {"username", "ann"}}, .delay = 100ms});
    openLogin({"/homePage", "/deviceListPage"});
    const base::Future<void> done = signIn(QStringLiteral("ann"), QString::fromLatin1(kPassword));
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kUserPath) == 1; }));
    ASSERT_TRUE(storedToken());
    navigator_.pop();
    (*clock).advance(100ms);
    ASSERT_TRUE(test::runUntilComplete(done));
    (*clock).advance(1s);
    // Contrast with a close during the sign-in request: the token was already stored and stays,
    // but the profile that arrives afterwards is not handed to the user controller.
    EXPECT_TRUE(standin.plane().knowsUserToken(storedToken().value_or("")));
    EXPECT_FALSE(users.loggedIn());
    // The success wait never began, so no navigation is pending that could remove the device list
    // page.
    EXPECT_EQ(successWaits, 0);
    EXPECT_EQ(routes(), (Stack{"/homePage", "/deviceListPage"}));
}

TEST_F(LoginHomeTest, AFailedUserRequestKeepsTheTokenAndStillReturns) {
    // The sign-in itself succeeds and only the profile is refused. The screen still waits and
    // returns, which leaves a stored token with loggedIn() false.
    standin.script(kUserPath, ScriptedReply{.code = 40400, .msg = "No record"});
    openLogin({"/homePage"});
    signIn(QStringLiteral("ann"), QString::fromLatin1(kPassword));
    runThroughSuccessWait();
    EXPECT_TRUE(standin.plane().knowsUserToken(storedToken().value_or("")));
    EXPECT_FALSE(users.loggedIn());
    EXPECT_EQ(routes(), (Stack{"/homePage"}));
}

TEST_F(LoginHomeTest, TheBindingMakesEachRouteItsOwnControllerAsItOpens) {
    // A second router on the fixture's navigator, with the binding's own factory in place of the
    // fixture's hand-written one.
    AppRouter bound{navigator_,
                    {{QString::fromLatin1(LoginHomeBinding::kRegistration), LoginHomeBinding(services).factory()}},
                    [] { return 800.0; }};
    bound.pushAndRemoveAll(QStringLiteral("/loginPage"), argumentsOf("forced_logout_drawer"));
    bound.push(QStringLiteral("/loginUserNamePage"));
    ASSERT_EQ(navigator_.stack().size(), 2u);
    // Checked without running the event loop, so each controller must exist as soon as its route
    // is pushed.
    ASSERT_TRUE(navigator_.stack()[0]->hasController());
    ASSERT_TRUE(navigator_.stack()[1]->hasController());
    // Both routes use the same registration, yet the second must not take over the first one's
    // controller, which still holds the arguments of its own route.
    EXPECT_NE(navigator_.stack()[0]->controller(), navigator_.stack()[1]->controller());
    EXPECT_TRUE(qobject_cast<LoginHomeLogic*>(navigator_.stack()[1]->controller()));
}

}  // namespace
}  // namespace lumvale
