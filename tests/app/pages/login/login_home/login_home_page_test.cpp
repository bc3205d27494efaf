// The sign-in screen offscreen with its real controller against the control-plane
// stand-in: the wide and narrow layouts (grabs kept), the field errors and their
// borders, the clear button, the eye, the busy screen ignoring every control, the
// controls by the keys alone, and the user name's edits through the formatters, typed or
// committed by an input method.
#include "tests/app/pages/login/sign_in_screen_fixture.h"
#include "tests/support/tab_walk.h"

namespace lumvale {
namespace {

using namespace login_test;

class LoginHomePageTest : public SignInScreenTest {
protected:
    // "Sign up" opens a screen whose binding these tests do not build.
    LoginHomePageTest() { bench.plainViews().replace(QStringLiteral("SignUpPage.qml"), "plainSignUp"); }
    // The size is fixed before the login route is pushed over /homePage, so that route stays
    // beneath in the stack checks. The slide is finished before returning because the tests read
    // scene positions and tap items straight away. A failed ASSERT here ends only this helper, not
    // the test that called it.
    void openScreen(QSize size) {
        show(size);
        openLogin({"/homePage"});
        ASSERT_TRUE(shown(QStringLiteral("loginHomePage")));
        finishSlide();
    }
    QQuickItem* userNameInput() { return item(QStringLiteral("loginUserNameInput")); }
    QQuickItem* passwordInput() { return item(QStringLiteral("loginPasswordInput")); }
    // Typed text goes to whichever item has focus, so focus is forced first. The input keeps it
    // afterwards, and later keys land there too.
    void typeInto(QQuickItem* input, const QString& text) {
        input->forceActiveFocus();
        typeText(text);
    }
};

TEST_F(LoginHomePageTest, WideLayoutPutsTheTitleInTheBarAndTheForm456Wide) {
    openScreen(QSize(800, 620));
    EXPECT_TRUE(item(QStringLiteral("loginBarTitle"))->isVisible());
    // Both titles exist in either layout and only their visibility swaps, so the hidden one can
    // still be looked up.
    EXPECT_FALSE(item(QStringLiteral("loginContentTitle"))->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("loginBarTitle"),
                              {.text = QStringLiteral("Sign In"), .pixelSize = 32, .weight = QFont::Bold}));
    QQuickItem* form = item(QStringLiteral("login_form"));
    // The 456 wide content has 24 of padding on each side, which leaves 408 for the form.
    EXPECT_DOUBLE_EQ(form->width(), 456 - 2 * 24);
    EXPECT_DOUBLE_EQ(item(QStringLiteral("loginContent"))->width(), 456);
    // The content is centred in the window: (800 - 456) / 2 = 172 on the left, plus 24 of padding,
    // puts the form at 196.
    EXPECT_DOUBLE_EQ(form->mapToScene({0, 0}).x(), (800 - 456) / 2 + 24);
    EXPECT_TRUE(bench.hasText(QStringLiteral("loginTip"),
                              {.text = QStringLiteral("Manage your devices remotely via your Ostrane account.")}));
    for (const char* key : {"login_submit_button", "login_google_button", "login_apple_button"}) {
        EXPECT_TRUE(item(QString::fromLatin1(key))) << key;
    }
    EXPECT_DOUBLE_EQ(item(QStringLiteral("login_google_button"))->width(), 40);
    bench.grab(QStringLiteral("wide"));
}

TEST_F(LoginHomePageTest, NarrowLayoutPutsTheTitleInTheContentWithPadding32) {
    openScreen(QSize(560, 620));
    EXPECT_FALSE(item(QStringLiteral("loginBarTitleBox"))->isVisible());
    EXPECT_TRUE(item(QStringLiteral("loginContentTitle"))->isVisible());
    QQuickItem* form = item(QStringLiteral("login_form"));
    // The content now fills the window, so the width follows it: 560 - 64 = 496, starting at x =
    // 32 instead of being centred.
    EXPECT_DOUBLE_EQ(form->width(), 560 - 2 * 32);
    EXPECT_DOUBLE_EQ(form->mapToScene({0, 0}).x(), 32);
    bench.grab(QStringLiteral("narrow"));
}

TEST_F(LoginHomePageTest, FieldErrorsShowTheirTextsAndTheErrorBorder) {
    openScreen(QSize(800, 620));
    // Three characters are too few for the password and the user name stays empty, so one submit
    // raises both errors.
    typeInto(passwordInput(), QStringLiteral("abc"));
    tap(QStringLiteral("login_submit_button"));
    ASSERT_TRUE(test::runUntil([&] { return logic->userNameError() && logic->passwordError(); }));
    EXPECT_TRUE(bench.hasText(QStringLiteral("loginUserNameError"),
                              {.text = QStringLiteral("Please enter your username or email"), .color = 0xFFE04C7E}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("loginPasswordError"),
                              {.text = QStringLiteral("Password must be at least 6 characters")}));
    // fromRgba keeps the alpha byte of the 0xAARRGGBB value, whereas the QColor constructor taking
    // a QRgb ignores it.
    EXPECT_EQ(borderOf(QStringLiteral("loginUserNameBox")), QColor::fromRgba(0xFFE04C7E));
    EXPECT_EQ(borderOf(QStringLiteral("loginPasswordBox")), QColor::fromRgba(0xFFE04C7E));
    bench.grab(QStringLiteral("field_errors"));

    // The clear button reports the empty text: the password's error goes at once.
    tapItem(within(QStringLiteral("loginPasswordSuffix"), QStringLiteral("clearButton")));
    EXPECT_EQ(passwordInput()->property("text").toString(), QString());
    EXPECT_FALSE(logic->passwordError());
    EXPECT_FALSE(item(QStringLiteral("loginPasswordError"))->isVisible());
    // Clearing one field leaves the other's error standing, since the user name was not edited.
    EXPECT_TRUE(logic->userNameError());
}

TEST_F(LoginHomePageTest, TheEyeShowsAndHidesThePassword) {
    openScreen(QSize(800, 620));
    typeInto(passwordInput(), QStringLiteral("secret"));
    EXPECT_EQ(passwordInput()->property("echoMode").toInt(), 2);  // TextInput.Password
    EXPECT_TRUE(item(QStringLiteral("loginPasswordEyeIcon"))->property("source").toString().endsWith("pw_hide.png"));
    tap(QStringLiteral("loginPasswordEye"));
    EXPECT_TRUE(logic->showPassword());
    // 0 is TextInput.Normal, which shows the characters as typed.
    EXPECT_EQ(passwordInput()->property("echoMode").toInt(), 0);
    EXPECT_TRUE(item(QStringLiteral("loginPasswordEyeIcon"))->property("source").toString().endsWith("pw_show.png"));
}

TEST_F(LoginHomePageTest, WhileASignInRunsNoControlDoesAnything) {
    // The delay holds the sign-in in flight until the test's clock moves by 2s, so the busy state
    // lasts as long as the checks need. The reply is a refusal, so the screen stays open when it
    // ends.
    standin.script(kLoginPath, ScriptedReply{.code = -2001, .msg = "", .delay = 2s});
    openScreen(QSize(800, 620));
    typeInto(userNameInput(), QStringLiteral("ann"));
    typeInto(passwordInput(), QStringLiteral("secret1"));
    tap(QStringLiteral("login_submit_button"));
    // Checked without waiting: the busy flag has to be up as soon as the tap returns, or a quick
    // second tap could start another request.
    ASSERT_TRUE(logic->isLoginLoading());
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kLoginPath) == 1; }));
    EXPECT_TRUE(within(QStringLiteral("login_submit_button"), QStringLiteral("buttonSpinner"))->isVisible());
    bench.grab(QStringLiteral("busy"));

    EXPECT_FALSE(userNameInput()->isEnabled());
    EXPECT_FALSE(passwordInput()->isEnabled());
    // Each control would leave a trace if it acted: the eye flips showPassword, the two links
    // change the route stack, Google and Apple raise their own flags or open the browser, and a
    // second submit adds a request.
    for (const char* control : {"loginPasswordEye", "loginForgotPassword", "login_submit_button",
                                "login_google_button", "login_apple_button", "loginSignUp"}) {
        tap(QString::fromLatin1(control));
    }
    EXPECT_FALSE(logic->showPassword());
    EXPECT_EQ(routes(), (Stack{"/homePage", "/loginPage"}));
    EXPECT_FALSE(logic->isGoogleLoginLoading());
    EXPECT_FALSE(logic->isAppleLoginLoading());
    EXPECT_EQ(browser.opened.size(), 0u);
    (*clock).advance(2s);
    ASSERT_TRUE(test::runUntil([&] { return !logic->isLoginLoading(); }));
    // Counted again after the reply, so a submit that was held back during the wait and sent later
    // would show up too.
    EXPECT_EQ(requestCount(kLoginPath), 1);
}

TEST_F(LoginHomePageTest, WhileAProviderFlowWaitsTheFormIsInert) {
    // The user does not act in the browser, so the flow waits for its callback.
    browser.loads = false;
    openScreen(QSize(800, 620));
    tap(QStringLiteral("login_google_button"));
    // Waits for the browser as well as the flag, so the taps below fall while the flow is waiting
    // for its callback and not while it is still starting.
    ASSERT_TRUE(test::runUntil([&] { return logic->isGoogleLoginLoading() && browser.opened.size() == 1; }));
    tap(QStringLiteral("login_apple_button"));
    tap(QStringLiteral("login_submit_button"));
    tap(QStringLiteral("loginForgotPassword"));
    EXPECT_FALSE(logic->isAppleLoginLoading());
    EXPECT_FALSE(logic->isLoginLoading());
    EXPECT_EQ(routes(), (Stack{"/homePage", "/loginPage"}));
    EXPECT_FALSE(userNameInput()->isEnabled());
}

// Keys alone: Tab goes through the window's minimise and close, the fields, the eye,
// "Forgot Password?", Sign In, Google, Apple and "Sign up" in reading order and comes
// round, each with its mark whole, and Shift+Tab walks them back; a key presses a control
// as a tap does. Grabs kept.
class LoginHomeKeysTest;

// One row per control: name labels the test and its grab, pressed is the item to reach by Tab, key
// is what is struck there, and done is polled for the effect. The fixture is declared ahead
// because done takes a reference to it while the fixture itself is parameterised by this struct.
struct LoginHomeKeysCase {
    const char* name;
    const char* pressed;
    Qt::Key key;
    std::function<bool(LoginHomeKeysTest&)> done;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in failures instead
// of its raw bytes.
void PrintTo(const LoginHomeKeysCase& row, std::ostream* out) { *out << row.name; }

// WithParamInterface adds the parameter without a second testing::Test base, which the page
// fixture already has. The using lines make logic and routes public here, because the rows'
// lambdas are not members and could not reach protected ones.
class LoginHomeKeysTest : public LoginHomePageTest, public ::testing::WithParamInterface<LoginHomeKeysCase> {
public:
    using LoginHomePageTest::logic;
    using LoginHomePageTest::routes;
};

TEST_P(LoginHomeKeysTest, TabReachesEveryControlAndAKeyPressesIt) {
    // The user does not act in the browser, so a provider's flow waits for its callback.
    browser.loads = false;
    openScreen(QSize(800, 620));
    std::vector<QQuickItem*> stops;
    // The order of this list is the expected Tab order, so a control added to or moved on the
    // screen needs the same change here.
    for (const char* name : {test::kWindowMinimise, test::kWindowClose, "loginUserNameInput", "loginPasswordInput",
                             "loginPasswordEye", "loginForgotPassword", "login_submit_button", "login_google_button",
                             "login_apple_button", "loginSignUp"}) {
        stops.push_back(item(QString::fromLatin1(name)));
    }
    ASSERT_TRUE(test::tabsWalk(bench.window(), stops));
    QQuickItem* pressed = item(QString::fromLatin1(GetParam().pressed));
    // The walk may leave focus on any stop, so Tab is pressed until the wanted control has it. The
    // ten stops bound the loop to one full round, and the ASSERT below reports a control that was
    // not reached.
    for (std::size_t tab = 0; tab < stops.size() && bench.window().activeFocusItem() != pressed; ++tab) {
        QTest::keyClick(&bench.window(), Qt::Key_Tab);
    }
    ASSERT_EQ(bench.window().activeFocusItem(), pressed);
    bench.grab(QStringLiteral("keys_%1").arg(QLatin1String(GetParam().name)));
    QTest::keyClick(&bench.window(), GetParam().key);
    EXPECT_TRUE(test::runUntil([&] { return GetParam().done(*this); }));
}

// Between them the rows cover Space, Return and Enter; Qt's Key_Enter is the keypad key and
// Key_Return the main one. Row names become part of the test names, so they must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Controls, LoginHomeKeysTest,
    ::testing::Values(
        LoginHomeKeysCase{"EyeBySpace", "loginPasswordEye", Qt::Key_Space, [](auto& t) { return t.logic->showPassword(); }},
        LoginHomeKeysCase{"ForgotPasswordByEnter", "loginForgotPassword", Qt::Key_Enter,
                          [](auto& t) { return t.routes().back() == "/forgetPasswordPage"; }},
        LoginHomeKeysCase{"GoogleByReturn", "login_google_button", Qt::Key_Return,
                          [](auto& t) { return t.logic->isGoogleLoginLoading(); }},
        LoginHomeKeysCase{"AppleBySpace", "login_apple_button", Qt::Key_Space,
                          [](auto& t) { return t.logic->isAppleLoginLoading(); }},
        LoginHomeKeysCase{"SignUpByEnter", "loginSignUp", Qt::Key_Enter,
                          [](auto& t) { return t.routes().back() == "/signUpPage"; }}),
    [](const auto& info) { return std::string(info.param.name); });

// An edit of the user name as the platform's input delivers it, and what the field keeps.
struct UserNameEdit {
    const char* name;
    QString committed;
    QString kept;
    // Counted in the text as kept, not as committed: "a" and an em dash are two characters, yet
    // the caret ends at 4 after "a---".
    int caret;
};

class UserNameEditTest : public LoginHomePageTest, public ::testing::WithParamInterface<UserNameEdit> {};

TEST_P(UserNameEditTest, RunsThroughTheFormattersWithTheCaretWhereTheyPutIt) {
    openScreen(QSize(800, 620));
    QQuickItem* input = userNameInput();
    input->forceActiveFocus();
    // The whole text arrives in one commit, so several replacements can fall within a single edit.
    commitText(GetParam().committed);
    EXPECT_EQ(input->property("text").toString(), GetParam().kept);
    EXPECT_EQ(input->property("cursorPosition").toInt(), GetParam().caret);
    // The controller must hold the formatted text as well, not the raw commit.
    EXPECT_EQ(logic->userName(), GetParam().kept);
}

// In the second row five characters are committed; the ellipsis grows by 2 and the en dash by 1,
// giving a caret of 8. In the last row two of five characters are dropped, so it ends at 3.
INSTANTIATE_TEST_SUITE_P(
    Formatters, UserNameEditTest,
    ::testing::Values(UserNameEdit{"em_dash_before_the_caret", QStringLiteral("a\u2014"), QStringLiteral("a---"), 4},
                      UserNameEdit{"ellipsis_and_en_dash", QStringLiteral("x\u2026y\u2013z"), QStringLiteral("x...y--z"), 8},
                      UserNameEdit{"plain_text_unchanged", QStringLiteral("ann.b"), QStringLiteral("ann.b"), 5},
                      UserNameEdit{"cjk_run_dropped", QStringLiteral("ab\u6F22\u5B57c"), QStringLiteral("abc"), 3}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
