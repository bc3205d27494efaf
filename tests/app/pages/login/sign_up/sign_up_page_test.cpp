// The sign-up screen offscreen, opened from the sign-in screen, with its own state
// against the control-plane stand-in (which mails the sign-up code): the submission's
// checks in order, the terms dialog, sending the code and its countdown on the wall
// clock across pauses, the registration, the rule lines, the password eyes, the tick box
// and the button worked by keys, and the screen's look (grabs kept).
#include "app/pages/login/sign_up/sign_up_agree_terms_dialog.h"
#include "app/pages/login/sign_up/sign_up_binding.h"
#include "app/pages/login/sign_up/sign_up_error_message.h"
#include "standins/control_plane/account_mail.h"
#include "tests/app/pages/login/sign_in_screen_fixture.h"
#include "tests/app/widgets/fake_lifecycle_source.h"
#include "tests/support/mark_pixels.h"
#include "tests/support/open_gl_run.h"

#include <QFont>
#include <QFontMetricsF>

namespace lumvale {
namespace {

using namespace login_test;

// Works the sign-up form as a user does, by taps, keys and typed text on named items of an
// offscreen window, then checks the form's state, toasts, dialogs, routes and recorded requests.
// Each page test calls openFromSignIn before touching an item, because that loads the view and
// sets `form`, which helpers rely on. Time has two handles: `advance` moves the shared fake clock,
// its timers and the animations, while `wall` can shift the wall time alone. The link tests also
// compare drawn pixels with the place of the items. Failure messages are tested without a page at
// the end.
constexpr const char* kSendPath = "/cloud-basic/cloud/v2/user/auth/send";
constexpr const char* kRegisterPath = "/cloud-basic/cloud/v2/user/register";
// Twelve characters with letters, a hyphen and a digit, so it passes the password rules and a form
// using it gets on to the later checks.
constexpr const char* kSignUpPassword = "Secret-pass1";
// TextInput.Normal and TextInput.Password.
constexpr int kEchoNormal = 0;
constexpr int kEchoPassword = 2;

// The process's fake clock with a wall time that a test may move on its own, as a
// suspended machine or a changed system clock moves it while no timer runs.
class ShiftableWallClock final : public base::Clock {
public:
    // Keeps only a reference, so the fake clock must outlive this object.
    explicit ShiftableWallClock(base::FakeClock& clock) : _clock(clock) {}
    // Only this reading carries the shift. After a shift of 20,000 ms it is 20 seconds later,
    // while no timer has come any closer to firing.
    WallTime now() const override { return _clock.now() + _shift; }
    MonotonicTime monotonicNow() const override { return _clock.monotonicNow(); }
    // Timers are started on the fake clock itself, so `advance` fires them and its count of
    // pending timers includes them.
    base::Timer startTimer(base::Duration after, std::function<void()> callback, bool periodic) override {
        return _clock.startTimer(after, std::move(callback), periodic);
    }
    void runAfter(base::Duration after, std::function<void()> callback) override {
        _clock.runAfter(after, std::move(callback));
    }
    // Shifts add up, and a negative one sets the wall clock back.
    void shiftWall(base::Duration by) { _shift += by; }

private:
    base::FakeClock& _clock;
    base::Duration _shift{0};
};

class SignUpPageTest : public SignInScreenTest {
protected:
    // Goes the user's way through the sign-in screen, so that the routes below the page are the
    // ones a finished registration returns to.
    void openFromSignIn(QSize size = QSize(800, 900)) {
        // Provided before `show` loads the QML, as `show` does with the other singletons.
        provideQmlSingleton(bench.engine(), binding);
        show(size);
        openLogin({"/homePage"});
        ASSERT_TRUE(shown(QStringLiteral("loginHomePage")));
        // The page stack takes no taps while a page slides, so the tap on the sign-up link has to
        // wait for this; the second call does the same for the new page.
        finishSlide();
        tap(QStringLiteral("loginSignUp"));
        ASSERT_TRUE(shown(QStringLiteral("signUpPage")));
        finishSlide();
        // The state is taken from the page's own property, so tests read the very object the view
        // is bound to.
        form = qobject_cast<SignUpPageState*>(item(QStringLiteral("signUpPage"))->property("form").value<QObject*>());
        ASSERT_TRUE(form);
    }
    // Sends real key clicks, so the input's own filters and checks run on each character. The keys
    // carry Latin-1 only; anything else goes through `commitText`.
    void typeInto(const QString& input, const QString& text) {
        item(input)->forceActiveFocus();
        typeText(text);
    }
    // A form that passes every check before the terms.
    void fillValidForm(const QString& email = QStringLiteral("new@b.test")) {
        // The tick box and the code are left alone: submitting this form opens the terms dialog,
        // and agreeing there leads on to the warning about the code.
        typeInto(QStringLiteral("signUpUserNameInput"), QStringLiteral("newbie"));
        typeInto(QStringLiteral("signUpPasswordInput"), QString::fromLatin1(kSignUpPassword));
        typeInto(QStringLiteral("signUpRePasswordInput"), QString::fromLatin1(kSignUpPassword));
        typeInto(QStringLiteral("signUpEmailInput"), email);
    }
    // Opens the terms dialog as "Sign up" on a form without the tick does, and ends its slide.
    void openTermsDialog() {
        fillValidForm();
        tap(QStringLiteral("sign_up_submit_button"));
        // The dialog's model can be there before its panel is on screen, so the two are awaited
        // one after the other.
        ASSERT_TRUE(test::runUntil([&] { return alert() != nullptr; }));
        ASSERT_TRUE(shown(QStringLiteral("dialogPanel")));
        // Moves the clock and the animations on far enough to bring the panel to rest before keys
        // or grabs use it.
        advance(400);
    }
    // Presses Tab until `stop` has the keyboard, at most six times; whether it has it.
    bool tabTo(const QQuickItem* stop) {
        // The bound keeps a stop that Tab never reaches from looping for ever.
        for (int tab = 0; tab < 6 && bench.window().activeFocusItem() != stop; ++tab) {
            QTest::keyClick(&bench.window(), Qt::Key_Tab);
        }
        // Testing `stop` first keeps a missing item from counting as reached when nothing has the
        // focus.
        return stop && bench.window().activeFocusItem() == stop;
    }
    void sendCode() {
        tap(QStringLiteral("signUpSendButton"));
        // Both conditions are needed: before the send starts the flag is still false, and once the
        // request is recorded the reply may not be handled yet. The count is not compared with an
        // earlier one, so this suits a test's first send.
        ASSERT_TRUE(test::runUntil([&] { return !form->isSendingCode() && requestCount(kSendPath) > 0; }));
    }
    // An address without a mailed code gives an empty text.
    std::string mailedCode(const std::string& address) {
        return standin.plane().mailbox().latestCode(address, kSignUpMailKind).value_or("");
    }
    // The warning shown last, or "" when the latest toast is no warning.
    std::string warning() const { return toast.type() == AppToastType::warning ? toastText() : ""; }
    QColor textColour(const QString& name) const { return item(name)->property("color").value<QColor>(); }
    void pause() { lifecycleSource.set(false, false); }
    void resume() { lifecycleSource.set(true, true); }

    // The order of these members matters: the binding is handed `wall` and `lifecycle`, and
    // `lifecycle` its source, so each must be built before its user and destroyed after it.
    ShiftableWallClock wall{*clock};
    FakeLifecycleSource lifecycleSource;
    AppLifecycle lifecycle{lifecycleSource};
    // The form gets `wall` and not the plain fake clock, so that a pause can move its time. The
    // policy pages hang under a fixed site, which lets the link tests compare whole addresses.
    SignUpBinding binding{SignUpServices{.cloud = app.cloud,
                                         .router = router,
                                         .toasts = toast,
                                         .alerts = alerts,
                                         .texts = textPort,
                                         .clock = wall,
                                         .lifecycle = &lifecycle,
                                         .policies = SignUpPolicyPages::under(QStringLiteral("https://site.test"))}};
    // Becomes null when the page and its state are destroyed, so it does not dangle after the
    // route closes.
    QPointer<SignUpPageState> form;
};

// A form typed up to one check, and the one warning the submission gives.
struct SubmissionCase {
    const char* name;
    QString username, password, rePassword, email;
    bool agreed;
    // Sends a real code before the code field is filled; without that, the submission stops at the
    // missing send and never looks at the digits.
    bool sendFirst;
    QString code;
    std::string warning;
};

class SignUpSubmissionTest : public SignUpPageTest, public ::testing::WithParamInterface<SubmissionCase> {};

TEST_P(SignUpSubmissionTest, StopsAtTheFirstFailingCheckInOrder) {
    const SubmissionCase& c = GetParam();
    openFromSignIn();
    // An empty text leaves the field untouched, with no focus and no keys, as a user who skipped
    // it would.
    const auto typeIf = [&](const char* input, const QString& text) {
        if (!text.isEmpty()) typeInto(QString::fromLatin1(input), text);
    };
    typeIf("signUpUserNameInput", c.username);
    typeIf("signUpPasswordInput", c.password);
    typeIf("signUpRePasswordInput", c.rePassword);
    typeIf("signUpEmailInput", c.email);
    // The send needs the address typed above and has to come before the code is submitted, hence
    // its place between the two.
    if (c.sendFirst) sendCode();
    typeIf("signUpCodeInput", c.code);
    // Set on the state, because a tap would toggle the box and could not simply ask for a value.
    form->setAgreed(c.agreed);
    // A row that sends first already has one request on record, so the check below is for no
    // further send instead of for none.
    const int sends = requestCount(kSendPath);

    tap(QStringLiteral("sign_up_submit_button"));
    // Waits for a toast of the warning type, so the notice left by a successful send does not end
    // the wait early.
    ASSERT_TRUE(test::runUntil([&] { return !warning().empty(); }));
    EXPECT_EQ(warning(), c.warning);
    // Most rows leave the terms unticked, so the missing dialog shows that the field checks run
    // before the terms.
    EXPECT_FALSE(alert()) << "no terms dialog";
    EXPECT_EQ(requestCount(kRegisterPath), 0);
    EXPECT_EQ(requestCount(kSendPath), sends);
}

// Each row is valid up to the check it names, and the rows follow the order of the checks. "abcd"
// is one letter short of the minimum of five; "abcdefghijk" is long enough but has one kind of
// character; "new@b" lacks a top-level label. The last two rows agree to the terms, since the
// dialog would otherwise come before the code is looked at, and "123456" is refused despite its
// six digits because nothing was sent.
INSTANTIATE_TEST_SUITE_P(
    Checks, SignUpSubmissionTest,
    ::testing::Values(
        SubmissionCase{"every_field_empty", "", "", "", "", false, false, "", "Username is required"},
        SubmissionCase{"name_too_short", "abcd", "", "", "", false, false, "", "The username format is incorrect"},
        SubmissionCase{"no_password", "newbie", "", "", "", false, false, "", "Password is required"},
        SubmissionCase{"one_kind_of_character", "newbie", "abcdefghijk", "", "", false, false, "",
                       "The password format is incorrect"},
        SubmissionCase{"no_confirmation", "newbie", kSignUpPassword, "", "", false, false, "",
                       "Confirm Password is required"},
        SubmissionCase{"confirmation_differs", "newbie", kSignUpPassword, "Secret-pass2", "", false, false, "",
                       "Passwords do not match"},
        SubmissionCase{"no_email", "newbie", kSignUpPassword, kSignUpPassword, "", false, false, "",
                       "Email Address is required"},
        SubmissionCase{"email_without_top_label", "newbie", kSignUpPassword, kSignUpPassword, "new@b", false, false, "",
                       "Please enter a valid email address"},
        SubmissionCase{"a_code_typed_before_any_send", "newbie", kSignUpPassword, kSignUpPassword, "new@b.test", true,
                       false, "123456", "Please send and enter verification code"},
        SubmissionCase{"five_digits", "newbie", kSignUpPassword, kSignUpPassword, "new@b.test", true, true, "12345",
                       "Please enter the 6-digit verification code"}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows one dialog from opening, through a policy page laid over it and back, to agreeing. The
// form is complete but for the tick and the code, so the warning at the end shows how far the
// second submission got.
TEST_F(SignUpPageTest, UntickedTermsOpenTheDialogBeforeTheCodeCheckAndAgreeResubmits) {
    openFromSignIn();
    fillValidForm();
    tap(QStringLiteral("sign_up_submit_button"));
    ASSERT_TRUE(test::runUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(warning(), "") << "the dialog comes before the code check";
    EXPECT_EQ(alert()->title(), QStringLiteral("Notice"));
    ASSERT_TRUE(shown(QStringLiteral("dialogPanel")));
    bench.grab(QStringLiteral("terms_dialog"));

    // A policy link opens its page over the dialog, which stays beneath it: neither the
    // panel nor its barrier shows through the page.
    const_cast<AlertDialogModel*>(alert())->activateLink(QString::fromLatin1(SignUpAgreeTermsDialog::kPrivacyPolicyLink));
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/webPage"; }));
    EXPECT_EQ(navigator_.top()->arguments(),
              QVariant(QVariantMap{{"title", "Privacy Policy"},
                                   {"url", "https://site.test/policies/privacy-policy?country=HK"}}));
    const QQuickItem* web = shown(QStringLiteral("webPage"));
    ASSERT_TRUE(web);
    finishSlide();
    // The panel still exists under the page, so its place gives the two points to probe: one 16
    // pixels inside its corner, and one 10 pixels left of it, where the barrier would show. Both
    // must have the page's own colour.
    const QQuickItem* panel = item(QStringLiteral("dialogPanel"));
    const QRgb pageColour = web->property("color").value<QColor>().rgba();
    const QImage linkPage = bench.grab(QStringLiteral("terms_link_page"));
    EXPECT_TRUE(test::ScreenBench::hasPixel(linkPage, panel->mapToScene(QPointF(16, 16)).toPoint(), pageColour))
        << "the dialog's panel";
    EXPECT_TRUE(test::ScreenBench::hasPixel(linkPage, panel->mapToScene(QPointF(-10, panel->height() / 2)).toPoint(),
                                            pageColour))
        << "the dialog's barrier";

    // Back on the dialog, its own button takes the tap: nothing the page left catches it.
    navigator_.pop();
    // The page sliding away has to come to rest first, or the tap on the dialog's button would not
    // be taken.
    finishSlide();
    ASSERT_TRUE(alert());
    tap(QStringLiteral("confirmButton"));
    ASSERT_TRUE(test::runUntil([&] { return !warning().empty(); }));
    EXPECT_TRUE(form->isAgreed());
    // Agreeing ticks the box and submits again by itself; with no code sent, that run stops at the
    // next check.
    EXPECT_EQ(warning(), "Please send and enter verification code") << "resubmitted once, up to the code";
    EXPECT_FALSE(alert());
}

// Cancelling must neither tick the box nor submit again. The empty toast text shows the latter, as
// another run would have ended in a warning.
TEST_F(SignUpPageTest, CancellingTheTermsDialogChangesNothing) {
    openFromSignIn();
    fillValidForm();
    tap(QStringLiteral("sign_up_submit_button"));
    ASSERT_TRUE(test::runUntil([&] { return alert() != nullptr; }));
    const_cast<AlertDialogModel*>(alert())->cancel();
    ASSERT_TRUE(test::runUntil([&] { return alert() == nullptr; }));
    EXPECT_FALSE(form->isAgreed());
    EXPECT_EQ(toastText(), "");
    EXPECT_EQ(routes(), (Stack{"/homePage", "/loginPage", "/signUpPage"}));
}

TEST_F(SignUpPageTest, TheMailedCodeRegistersTheAccountAndReturnsToSignIn) {
    openFromSignIn();
    typeInto(QStringLiteral("signUpUserNameInput"), QStringLiteral("New.bie_1"));
    typeInto(QStringLiteral("signUpPasswordInput"), QString::fromLatin1(kSignUpPassword));
    typeInto(QStringLiteral("signUpRePasswordInput"), QString::fromLatin1(kSignUpPassword));
    // The blanks around the address must be gone from both the send and the registration, which
    // are checked separately below.
    typeInto(QStringLiteral("signUpEmailInput"), QStringLiteral("  new@b.test "));
    sendCode();
    EXPECT_EQ(toastText(), "Verification code sent successfully");
    EXPECT_EQ(standin.requestsTo(kSendPath).back().queryValue("email"), "new@b.test");
    EXPECT_EQ(standin.requestsTo(kSendPath).back().queryValue("appId"), "4");
    EXPECT_EQ(item(QStringLiteral("signUpSendLabel"))->property("text").toString(), QStringLiteral("60s"));
    // One second on the fake clock both fires the ticker and moves the wall time, so the label
    // drops from 60 to 59.
    advance(1000);
    EXPECT_EQ(item(QStringLiteral("signUpSendLabel"))->property("text").toString(), QStringLiteral("59s"));
    // The leading 40 is the alpha of an ARGB colour, so the label is drawn faint while the button
    // can do nothing.
    EXPECT_EQ(textColour(QStringLiteral("signUpSendLabel")), QColor::fromRgba(0x4014171C));
    tap(QStringLiteral("signUpSendButton"));
    EXPECT_EQ(requestCount(kSendPath), 1) << "no send while counting down";
    bench.grab(QStringLiteral("send_counting"));

    typeInto(QStringLiteral("signUpCodeInput"), QString::fromStdString(mailedCode("new@b.test")));
    tap(QStringLiteral("signUpTermsCheck"));
    ASSERT_TRUE(form->isAgreed());
    tap(QStringLiteral("sign_up_submit_button"));
    ASSERT_TRUE(test::runUntil([&] { return routes() == Stack{"/homePage", "/loginPage"}; }));
    EXPECT_EQ(toastText(), "Account created successfully");
    // Registering does not sign the user in: the page returns to the sign-in screen with no user
    // and no token.
    EXPECT_FALSE(users.loggedIn());
    EXPECT_FALSE(storedToken());

    const RecordedRequest sent = standin.requestsTo(kRegisterPath).back();
    const Json body = Json::parse(sent.body.toStdString());
    // The expected list is not alphabetical, so the comparison covers the order of the fields as
    // well as their names.
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "password", "rePassword", "email", "verificationCode", "appId",
                                              "phone", "phonecode", "clientId"}));
    EXPECT_EQ(body["name"], "New.bie_1");
    EXPECT_EQ(body["email"], "new@b.test");
    // The body carries the number 4, while the send's query above carries it as text.
    EXPECT_EQ(body["appId"], 4);
    // The two clear texts are equal, as the checks below confirm, so different values here mean
    // that encrypting the same text twice does not give the same result.
    EXPECT_NE(body["password"], body["rePassword"]) << "each encrypted on its own";
    // A value that cannot be decrypted becomes "?", which fails the comparison instead of ending
    // the test.
    const auto clear = [](const Json& value) {
        return control_plane_test::signatureKey()->decrypt(QByteArray::fromStdString(value.get<std::string>())).value_or("?");
    };
    EXPECT_EQ(clear(body["password"]), kSignUpPassword);
    EXPECT_EQ(clear(body["rePassword"]), kSignUpPassword);
    EXPECT_TRUE(standin.plane().accounts().contains("New.bie_1"));
}

// A scripted reply to the send and the toast it must lead to.
struct SendFailure {
    const char* name;
    ScriptedReply reply;
    std::string toast;
};

class SignUpSendFailureTest : public SignUpPageTest, public ::testing::WithParamInterface<SendFailure> {};

TEST_P(SignUpSendFailureTest, ShowsItsTextAndLeavesTheButtonReady) {
    // Scripted before the page opens, so the reply is in place for the first send.
    standin.script(kSendPath, GetParam().reply);
    openFromSignIn();
    typeInto(QStringLiteral("signUpEmailInput"), QStringLiteral("ann@b.test"));
    sendCode();
    EXPECT_EQ(toastText(), GetParam().toast);
    // A failed send must start no countdown, or the user would have to wait a minute before trying
    // again.
    EXPECT_FALSE(form->isCountingDown());
    EXPECT_FALSE(form->hasSentCode());
    EXPECT_EQ(item(QStringLiteral("signUpSendLabel"))->property("text").toString(), QStringLiteral("Send"));
}

// The code for a registered address gives the page's own text and ignores "exists". For other
// codes the reply's message is shown trimmed, and one of blanks only gives way to the network
// text.
INSTANTIATE_TEST_SUITE_P(
    Replies, SignUpSendFailureTest,
    ::testing::Values(SendFailure{"registered_address", ScriptedReply{.code = -2006, .msg = "exists"},
                                  "This email is already registered"},
                      SendFailure{"empty_message", ScriptedReply{.code = 40400, .msg = "  "}, "Please check your network"},
                      SendFailure{"own_message", ScriptedReply{.code = 40400, .msg = " Too many "}, "Too many"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignUpPageTest, TheStandInRefusesARegisteredAddress) {
    openFromSignIn();
    typeInto(QStringLiteral("signUpEmailInput"), QStringLiteral("ann@b.test"));
    sendCode();
    EXPECT_EQ(toastText(), "This email is already registered");
}

// Where the wall clock stands when the application comes back, and what the button shows.
struct PauseCase {
    const char* name;
    // How far the wall clock moves during the pause; a negative value sets it back.
    int shiftMs;
    QString shown;
    bool counting;
};

class SignUpCountdownTest : public SignUpPageTest, public ::testing::WithParamInterface<PauseCase> {};

// The fake clock is not advanced between pause and resume, so no tick can change the label.
// Whatever it shows afterwards was worked out from the wall time on resume.
TEST_P(SignUpCountdownTest, IsRecomputedFromTheWallClockOnResume) {
    openFromSignIn();
    typeInto(QStringLiteral("signUpEmailInput"), QStringLiteral("new@b.test"));
    sendCode();
    pause();
    // Taken while paused: a second ticker started on resume would raise this count by one.
    const std::size_t timers = (*clock).pendingTimers();
    wall.shiftWall(base::Duration(GetParam().shiftMs));
    resume();
    EXPECT_EQ(item(QStringLiteral("signUpSendLabel"))->property("text").toString(), GetParam().shown);
    EXPECT_EQ(form->isCountingDown(), GetParam().counting);
    if (GetParam().counting) {
        EXPECT_EQ((*clock).pendingTimers(), timers) << "the running ticker is kept";
    }
}

// From 60 seconds, 20 gone leave 40. After 59,999 ms one millisecond is left, and it is rounded up
// to "1s", so the label never shows zero while counting. 61 seconds are past the end. A clock set
// back by 5 seconds gives 65, as the remainder is not capped at 60.
INSTANTIATE_TEST_SUITE_P(
    Pauses, SignUpCountdownTest,
    ::testing::Values(PauseCase{"twenty_seconds", 20'000, QStringLiteral("40s"), true},
                      PauseCase{"just_under_a_minute", 59'999, QStringLiteral("1s"), true},
                      PauseCase{"sixty_one_seconds", 61'000, QStringLiteral("Send"), false},
                      PauseCase{"clock_set_back", -5'000, QStringLiteral("65s"), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SignUpPageTest, TheCountdownEndsSixtySecondsAfterTheSend) {
    openFromSignIn();
    typeInto(QStringLiteral("signUpEmailInput"), QStringLiteral("new@b.test"));
    sendCode();
    // Unlike the pauses above, the timers run here. The countdown must hold through the last
    // millisecond and end exactly at 60,000 ms, with no extra tick.
    advance(59'999);
    EXPECT_EQ(item(QStringLiteral("signUpSendLabel"))->property("text").toString(), QStringLiteral("1s"));
    advance(1);
    EXPECT_EQ(item(QStringLiteral("signUpSendLabel"))->property("text").toString(), QStringLiteral("Send"));
    EXPECT_FALSE(form->isCountingDown());
    EXPECT_EQ(textColour(QStringLiteral("signUpSendLabel")), QColor::fromRgba(SignUpPageState::kAccent));
}

// "abcd" has four characters where five are needed and breaks neither of the other two rules, so
// one line turns to the error colour and two keep the accent.
TEST_F(SignUpPageTest, AShortNameShowsThreeRulesWithOnlyTheLengthInError) {
    openFromSignIn();
    typeInto(QStringLiteral("signUpUserNameInput"), QStringLiteral("abcd"));
    ASSERT_TRUE(item(QStringLiteral("signUpUserNameRules"))->isVisible());
    EXPECT_EQ(textColour(QStringLiteral("signUpUserNameRule0")), QColor::fromRgba(SignUpPageState::kError));
    EXPECT_EQ(textColour(QStringLiteral("signUpUserNameRule1")), QColor::fromRgba(SignUpPageState::kAccent));
    EXPECT_EQ(textColour(QStringLiteral("signUpUserNameRule2")), QColor::fromRgba(SignUpPageState::kAccent));
    EXPECT_TRUE(bench.hasText(QStringLiteral("signUpUserNameRule0"),
                              {.text = QStringLiteral("Between 5 to 15 characters"), .color = SignUpPageState::kError}));
    bench.grab(QStringLiteral("rules_shown"));
    // The fifth letter meets the last rule and the list goes at once, without the delay the
    // password's list has.
    typeText(QStringLiteral("e"));
    EXPECT_FALSE(item(QStringLiteral("signUpUserNameRules"))->isVisible());
}

TEST_F(SignUpPageTest, ThePasswordRulesGoASecondAfterThePasswordBecomesValid) {
    openFromSignIn();
    // The confirmation is filled first, so it is in error until the password has caught up with
    // it.
    typeInto(QStringLiteral("signUpRePasswordInput"), QStringLiteral("Secret-pass"));
    EXPECT_TRUE(form->rePasswordError());
    typeInto(QStringLiteral("signUpPasswordInput"), QStringLiteral("Secret-pas"));
    // "Secret-pas" has ten characters of more than one kind and is already valid, yet its rules
    // stay on screen for now.
    EXPECT_TRUE(item(QStringLiteral("signUpPasswordRules"))->isVisible());
    EXPECT_FALSE(form->passwordError());
    // This letter makes the two fields equal. Typing moves no time on the fake clock, so the whole
    // second lies in the two advances below.
    typeText(QStringLiteral("s"));
    EXPECT_FALSE(form->rePasswordError()) << "the confirmation is checked again";
    advance(999);
    EXPECT_TRUE(item(QStringLiteral("signUpPasswordRules"))->isVisible());
    advance(1);
    EXPECT_FALSE(item(QStringLiteral("signUpPasswordRules"))->isVisible());
}

TEST_F(SignUpPageTest, A33rdCharacterAndCjkInputAreDropped) {
    openFromSignIn();
    // Exactly at the limit, so the next key is the first that has to be dropped.
    const QString full(32, QLatin1Char('a'));
    typeInto(QStringLiteral("signUpPasswordInput"), full);
    typeText(QStringLiteral("b"));
    EXPECT_EQ(item(QStringLiteral("signUpPasswordInput"))->property("text").toString(), full);
    // `commitText` sends its event to whichever item has the focus, so the field must have it
    // first.
    item(QStringLiteral("signUpUserNameInput"))->forceActiveFocus();
    // One commit brings four characters, and only the CJK one is taken out; the letters on both
    // sides of it stay.
    commitText(QStringLiteral("ab\u6F22c"));
    EXPECT_EQ(item(QStringLiteral("signUpUserNameInput"))->property("text").toString(), QStringLiteral("abc"));
    // The cursor stands after the three letters that were kept, not after the four that were
    // committed.
    EXPECT_EQ(item(QStringLiteral("signUpUserNameInput"))->property("cursorPosition").toInt(), 3);
}

// Each field is read through its own icon and input, starting hidden, shown by one tap and hidden
// by the next.
TEST_F(SignUpPageTest, EachEyeShowsAndHidesItsOwnPassword) {
    openFromSignIn();
    for (const QString& field : {QStringLiteral("signUpPassword"), QStringLiteral("signUpRePassword")}) {
        const QQuickItem* icon = item(field + QStringLiteral("EyeIcon"));
        ASSERT_TRUE(icon) << field.toStdString();
        // Checks at each reading that the icon and the echo mode agree, then returns whether the
        // password is shown. An icon that changed without its field would fail here.
        const auto shows = [&] {
            const bool open = icon->property("source").toString().endsWith(QStringLiteral("pw_show.png"));
            EXPECT_EQ(item(field + QStringLiteral("Input"))->property("echoMode").toInt(),
                      open ? kEchoNormal : kEchoPassword)
                << field.toStdString();
            return open;
        };
        EXPECT_FALSE(shows()) << field.toStdString();
        tap(field + QStringLiteral("Eye"));
        EXPECT_TRUE(shows()) << field.toStdString();
        tap(field + QStringLiteral("Eye"));
        EXPECT_FALSE(shows()) << field.toStdString();
    }
}

// Keys alone tick the terms and press "Sign up": Tab from the code reaches "Send", then the tick box,
// which shows the keyboard's ring and toggles on Space and on Enter, then the sentence's two
// links, then the button, which Enter presses and which keeps the keyboard after a refusal.
TEST_F(SignUpPageTest, KeysAloneTickTheTermsAndPressSignUp) {
    openFromSignIn();
    fillValidForm();
    // Leaves the focus on the code field, where the walk by Tab begins. No code was ever sent, so
    // the submission at the end has a check to stop at.
    typeInto(QStringLiteral("signUpCodeInput"), QStringLiteral("123456"));
    const auto key = [&](Qt::Key key) { QTest::keyClick(&bench.window(), key); };
    // Having the focus is not enough: the ring must be visible too. It is looked up inside the
    // named item, because the controls share the ring's name.
    const auto focusedWithRing = [&](const QString& name) {
        const QQuickItem* ring = within(name, QStringLiteral("keyboardFocusRing"));
        return bench.window().activeFocusItem() == item(name) && ring && ring->isVisible();
    };

    key(Qt::Key_Tab);
    ASSERT_TRUE(focusedWithRing(QStringLiteral("signUpSendButton")));
    key(Qt::Key_Tab);
    ASSERT_TRUE(focusedWithRing(QStringLiteral("signUpTermsCheck")));
    // Space ticks, Return unticks and Space ticks again, so both keys are seen to toggle and the
    // box ends ticked for the submission.
    key(Qt::Key_Space);
    EXPECT_TRUE(form->isAgreed());
    key(Qt::Key_Return);
    EXPECT_FALSE(form->isAgreed());
    key(Qt::Key_Space);
    EXPECT_TRUE(form->isAgreed());

    key(Qt::Key_Tab);
    ASSERT_TRUE(focusedWithRing(QStringLiteral("signUpTermsText/privacyPolicy")));
    key(Qt::Key_Tab);
    ASSERT_TRUE(focusedWithRing(QStringLiteral("signUpTermsText/termsOfService")));
    key(Qt::Key_Tab);
    ASSERT_TRUE(focusedWithRing(QStringLiteral("sign_up_submit_button")));
    bench.grab(QStringLiteral("keys_on_sign_up"));
    key(Qt::Key_Return);
    ASSERT_TRUE(test::runUntil([&] { return !warning().empty(); }));
    EXPECT_EQ(warning(), "Please send and enter verification code") << "agreed, so up to the code";
    EXPECT_TRUE(focusedWithRing(QStringLiteral("sign_up_submit_button"))) << "the keys can press it again";
}

// The terms dialog's policy link is a Tab stop too, and Space opens its page over the dialog.
TEST_F(SignUpPageTest, TheTermsDialogsLinkOpensByKeys) {
    openFromSignIn();
    // The dialog has to be at rest before the focus mark is checked as drawn whole.
    openTermsDialog();
    // A link's stop is named after its text item, a slash and the link, so the name is put
    // together from the dialog's own constant.
    QQuickItem* stop = item(QStringLiteral("bodyText/") + QString::fromLatin1(SignUpAgreeTermsDialog::kPrivacyPolicyLink));
    ASSERT_TRUE(tabTo(stop));
    EXPECT_TRUE(test::focusMarkDrawnWhole(stop, /*atRest=*/true));
    bench.grab(QStringLiteral("terms_dialog_link_by_keys"));
    QTest::keyClick(&bench.window(), Qt::Key_Space);
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/webPage"; }));
    EXPECT_EQ(navigator_.top()->arguments().toMap().value(QStringLiteral("title")), QVariant(QStringLiteral("Privacy Policy")));
}

// A stop, the key pressed on it, and the title and address its page must be opened with. The part
// of `stop` after the slash is the link's name in the sentence.
struct TermsLinkCase {
    const char* name;
    const char* stop;
    Qt::Key key;
    const char* title;
    const char* url;
};

class SignUpTermsLinkTest : public SignUpPageTest, public ::testing::WithParamInterface<TermsLinkCase> {};

// Each link of the terms sentence is a stop laid over its own words, and Space, Enter or
// Return open its page as a click on the words does; the box stays as it was.
TEST_P(SignUpTermsLinkTest, KeysOnALinkOpenItsPage) {
    const TermsLinkCase& row = GetParam();
    openFromSignIn(QSize(800, 620));
    QQuickItem* text = item(QStringLiteral("signUpTermsText"));
    QQuickItem* stop = item(QString::fromLatin1(row.stop));
    ASSERT_TRUE(stop);
    // "signUpTermsText/privacyPolicy" gives "privacyPolicy", which is what the text reports for a
    // point on those words.
    const QString link = QString::fromLatin1(row.stop).section(QLatin1Char('/'), 1);
    // Asks the text item itself which link lies at a point, through the meta-object system, so the
    // stop is compared with the real layout of the words.
    const auto linkAt = [&](qreal x, qreal y) {
        QString link;
        QMetaObject::invokeMethod(text, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
        return link;
    };
    // The stop's rectangle is brought into the text's coordinates. Its centre must hit the link,
    // and points one unit beyond either side must miss it, so the stop is neither shifted nor
    // narrower than its words.
    const QRectF words = stop->mapRectToItem(text, QRectF(0, 0, stop->width(), stop->height()));
    EXPECT_EQ(linkAt(words.center().x(), words.center().y()), link) << "the stop lies over its link";
    EXPECT_NE(linkAt(words.left() - 1, words.center().y()), link) << "and covers the whole of it";
    EXPECT_NE(linkAt(words.right() + 1, words.center().y()), link) << "and covers the whole of it";

    // Starting on the tick box puts the links one and two Tabs away.
    item(QStringLiteral("signUpTermsCheck"))->forceActiveFocus();
    // The links are the two stops after the box.
    for (int tab = 0; tab < 2 && bench.window().activeFocusItem() != stop; ++tab) {
        QTest::keyClick(&bench.window(), Qt::Key_Tab);
    }
    ASSERT_EQ(bench.window().activeFocusItem(), stop);
    EXPECT_TRUE(test::focusMarkDrawnWhole(stop, /*atRest=*/true));
    bench.grab(QStringLiteral("link_ring_") + QString::fromLatin1(row.name));
    QTest::keyClick(&bench.window(), row.key);
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/webPage"; }));
    EXPECT_EQ(navigator_.top()->arguments(),
              QVariant(QVariantMap{{"title", QString::fromLatin1(row.title)}, {"url", QString::fromLatin1(row.url)}}));
    // The box had the focus a moment before, so this also shows that the key did not reach it.
    EXPECT_FALSE(form->isAgreed());
}

// Qt::Key_Return is the main key and Qt::Key_Enter the one on the keypad; both have to work, so
// both appear.
INSTANTIATE_TEST_SUITE_P(
    Links, SignUpTermsLinkTest,
    ::testing::Values(TermsLinkCase{"privacy_by_space", "signUpTermsText/privacyPolicy", Qt::Key_Space, "Privacy Policy",
                                    "https://site.test/policies/privacy-policy?country=HK"},
                      TermsLinkCase{"privacy_by_return", "signUpTermsText/privacyPolicy", Qt::Key_Return,
                                    "Privacy Policy", "https://site.test/policies/privacy-policy?country=HK"},
                      TermsLinkCase{"terms_by_enter", "signUpTermsText/termsOfService", Qt::Key_Enter,
                                    "Terms of Service", "https://site.test/policies/terms-of-service?country=HK"}),
    [](const auto& info) { return std::string(info.param.name); });

// One link or button, the language it is shown in and how the keyboard gets there. `from` chooses
// between the form and the terms dialog; `text` decides whether the letters' pixels can be
// checked.
struct SentenceRingCase {
    const char* name;
    const char16_t* language;
    // The stop one Tab before the link; none for a link of the terms dialog, which
    // Sign up opens and Tab reaches.
    const char* from;
    const char* stop;
    // The text that holds the link; none for a stop that is no link of a text.
    const char* text = nullptr;
    // Whether the sentence's full stop follows the link.
    bool endsSentence = false;
};

class SignUpSentenceRingTest : public SignUpPageTest, public ::testing::WithParamInterface<SentenceRingCase> {};

// A link inside a sentence, reached by Tab, shows a ring that runs neither through its own
// letters nor through the words beside it, in either language. In the terms dialog the
// links begin and end the body's last line, where its scrolling view clips.
TEST_P(SignUpSentenceRingTest, ALinksRingKeepsClearOfTheWordsBesideIt) {
    const SentenceRingCase& row = GetParam();
    // Set before the page opens, so that it is laid out in this language from the start.
    language.setLanguage(row.language);
    // "Sign up", which opens the dialog, lies below a window 620 high.
    openFromSignIn(QSize(800, row.from ? 620 : 900));
    if (row.from) {
        // Focus is put on the stop before and moved on by a real Tab, because the ring under test
        // is the one shown for the keyboard.
        item(QString::fromLatin1(row.from))->forceActiveFocus();
        QTest::keyClick(&bench.window(), Qt::Key_Tab);
    } else {
        openTermsDialog();
        ASSERT_TRUE(tabTo(item(QString::fromLatin1(row.stop))));
    }
    // Looked up after both ways in, since the dialog's items exist only once it is open.
    QQuickItem* stop = item(QString::fromLatin1(row.stop));
    ASSERT_TRUE(stop);
    ASSERT_EQ(bench.window().activeFocusItem(), stop);
    finishSlide();
    // The first two checks use the items' geometry; the pixel checks further down need the letters
    // of a text and are left out where the row names none.
    EXPECT_TRUE(test::focusMarkDrawnWhole(stop, /*atRest=*/true));
    EXPECT_TRUE(test::focusMarkClearOfText(stop));
    const QString name = QStringLiteral("sentence_ring_") + QString::fromLatin1(row.name);
    if (!row.text) {
        bench.grab(name);
        return;
    }
    // The window's pixels show the mark against the letters as they are drawn.
    QQuickItem* text = item(QString::fromLatin1(row.text));
    // The grabs are kept together, as the check for the full stop below measures on the same
    // pictures.
    const test::MarkOnLetters grabs = test::markOnLetters(bench, stop, text, name);
    EXPECT_TRUE(test::markClearOfLetters(grabs));
    if (row.endsSentence) {
        // The full stop keeps to the link as to any word it ends: closer than a space.
        const int gap = test::clearColumnsAfter(grabs, stop->mapRectToScene(QRectF(0, 0, stop->width(), stop->height())));
        EXPECT_GE(gap, 0) << "the full stop follows the link";
        EXPECT_LT(gap, QFontMetricsF(text->property("font").value<QFont>()).horizontalAdvance(QLatin1Char(' ')))
            << "the full stop reads as one after a space";
    }
}

// Form rows name the stop just before the link; dialog rows have none and are reached by `tabTo`.
// The sign-in rows name no text, so they end after the geometry checks and a grab. Only the
// dialog's privacy policy is marked as ending its sentence, in both languages.
INSTANTIATE_TEST_SUITE_P(
    Rings, SignUpSentenceRingTest,
    ::testing::Values(SentenceRingCase{"privacy_policy", u"en", "signUpTermsCheck", "signUpTermsText/privacyPolicy", "signUpTermsText"},
                      SentenceRingCase{"terms_of_service", u"en", "signUpTermsText/privacyPolicy", "signUpTermsText/termsOfService",
                                       "signUpTermsText"},
                      SentenceRingCase{"sign_in", u"en", "sign_up_submit_button", "signUpSignIn"},
                      SentenceRingCase{"privacy_policy_zh", u"zh", "signUpTermsCheck", "signUpTermsText/privacyPolicy", "signUpTermsText"},
                      SentenceRingCase{"terms_of_service_zh", u"zh", "signUpTermsText/privacyPolicy",
                                       "signUpTermsText/termsOfService", "signUpTermsText"},
                      SentenceRingCase{"sign_in_zh", u"zh", "sign_up_submit_button", "signUpSignIn"},
                      SentenceRingCase{"dialog_terms_of_service", u"en", nullptr, "bodyText/termsOfService", "bodyText"},
                      SentenceRingCase{"dialog_privacy_policy", u"en", nullptr, "bodyText/privacyPolicy", "bodyText", true},
                      SentenceRingCase{"dialog_terms_of_service_zh", u"zh", nullptr, "bodyText/termsOfService", "bodyText"},
                      SentenceRingCase{"dialog_privacy_policy_zh", u"zh", nullptr, "bodyText/privacyPolicy", "bodyText", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The same rings on Qt Quick's OpenGL renderer, which draws a text's letters from
// distance fields unless the text asks for the font's own: a child run of this program
// on an X display of its own draws them there.
TEST(SignUpSentenceRingOnOpenGlTest, ALinksRingKeepsClearOfTheWordsBesideIt) {
    // The filter goes by suite and instantiation name, so renaming either "Rings" or
    // SignUpSentenceRingTest means changing it here as well. The size is that of the tallest
    // window those tests open.
    EXPECT_TRUE(test::passOnOpenGl(QStringLiteral("Rings/SignUpSentenceRingTest.*"), QSize(800, 900)));
}

// Back from a link's page with Escape, the keyboard is on the link that opened it (whose
// stop the hidden page laid out anew), so the next Tab goes on from there.
struct LinkBackCase {
    const char* name;
    // Whether the link lies in the terms dialog that Sign up opens, not in the form.
    bool inDialog;
    // A std::string and not a plain pointer, because one row joins its name from two parts at run
    // time.
    std::string stop;
};

class SignUpLinkBackTest : public SignUpPageTest, public ::testing::WithParamInterface<LinkBackCase> {};

TEST_P(SignUpLinkBackTest, TheKeyboardIsOnTheLinkAgain) {
    const LinkBackCase& row = GetParam();
    openFromSignIn();
    if (row.inDialog) {
        openTermsDialog();
    } else {
        // The links follow the tick box, so `tabTo` finds them well within its limit.
        item(QStringLiteral("signUpTermsCheck"))->forceActiveFocus();
    }
    const QString stopName = QString::fromStdString(row.stop);
    // The item is looked up by name at each call, since the stop may have been replaced while the
    // page was hidden and an older pointer would then be stale. The null check keeps a missing
    // stop from matching a missing focus.
    const auto onStop = [&] {
        const QQuickItem* focused = bench.window().activeFocusItem();
        return focused && focused == item(stopName);
    };
    ASSERT_TRUE(tabTo(item(stopName)));
    QTest::keyClick(&bench.window(), Qt::Key_Space);
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/webPage"; }));
    // The page has to be at rest before Escape closes it, and the form or dialog again before its
    // focus is judged.
    finishSlide();
    QTest::keyClick(&bench.window(), Qt::Key_Escape);
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() != "/webPage"; }));
    finishSlide();
    // The focus may come back only after further turns of the event loop, so this waits for it and
    // names the item that has it on failure.
    EXPECT_TRUE(test::runUntil(onStop)) << "the keyboard is on "
                                        << (bench.window().activeFocusItem()
                                                ? bench.window().activeFocusItem()->objectName().toStdString()
                                                : "nothing");
    EXPECT_TRUE(test::focusMarkDrawnWhole(item(stopName), /*atRest=*/true));
}

// Both links of the form and one of the dialog, so the return of the focus is seen with and
// without a dialog beneath the page.
INSTANTIATE_TEST_SUITE_P(
    Links, SignUpLinkBackTest,
    ::testing::Values(LinkBackCase{"privacy_policy", false, "signUpTermsText/privacyPolicy"},
                      LinkBackCase{"terms_of_service", false, "signUpTermsText/termsOfService"},
                      LinkBackCase{"the_terms_dialogs_privacy_policy", true,
                                   std::string("bodyText/") + SignUpAgreeTermsDialog::kPrivacyPolicyLink}),
    [](const auto& info) { return std::string(info.param.name); });

// Space on "Send" hands the keyboard to the code field once the code is on its way, and
// "Send" is no stop while it can do nothing: Tab from the code goes past the countdown to
// the tick box until the countdown ends. A refused address keeps the keyboard on "Send".
TEST_F(SignUpPageTest, SpaceOnSendHandsTheKeyboardToTheCodeAndTheCountdownIsNoStop) {
    openFromSignIn();
    const auto key = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(&bench.window(), key, modifiers);
    };
    // Compares by item name at the moment of the call, so the checks below read as a walk from
    // stop to stop.
    const auto focused = [&](const char* name) { return bench.window().activeFocusItem() == item(QString::fromLatin1(name)); };
    item(QStringLiteral("signUpCodeInput"))->forceActiveFocus();
    key(Qt::Key_Tab);
    ASSERT_TRUE(focused("signUpSendButton"));
    // With no address typed, the press only warns. The keyboard stays on the button, since there
    // is no code to wait for.
    key(Qt::Key_Space);
    EXPECT_EQ(warning(), "Please enter your email address first");
    EXPECT_TRUE(focused("signUpSendButton")) << "nothing was sent";

    typeInto(QStringLiteral("signUpEmailInput"), QStringLiteral("new@b.test"));
    // Typing the address moved the focus, so it is put back on the code field and "Send" is again
    // one Tab away.
    item(QStringLiteral("signUpCodeInput"))->forceActiveFocus();
    key(Qt::Key_Tab);
    key(Qt::Key_Space);
    // Checked before the reply has been waited for: the focus moves when the sending starts, not
    // when it succeeds.
    EXPECT_TRUE(focused("signUpCodeInput")) << "sending";
    ASSERT_TRUE(test::runUntil([&] { return form->isCountingDown(); }));
    EXPECT_TRUE(focused("signUpCodeInput"));
    bench.grab(QStringLiteral("send_by_keys"));
    key(Qt::Key_Tab);
    EXPECT_TRUE(focused("signUpTermsCheck")) << "the countdown is no stop";
    // Going backwards must skip the counting button too, from the tick box straight to the code.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(focused("signUpCodeInput"));

    // Exactly the length of the countdown, at which the button becomes a stop again.
    advance(60'000);
    key(Qt::Key_Tab);
    EXPECT_TRUE(focused("signUpSendButton")) << "a stop again after the countdown";
    // The first press, without an address, must not have reached the control plane.
    EXPECT_EQ(requestCount(kSendPath), 1);
}

TEST_F(SignUpPageTest, TheEmailAreaTakesTheErrorColourForABadAddressOrCode) {
    openFromSignIn();
    bench.grab(QStringLiteral("wide"));
    EXPECT_DOUBLE_EQ(item(QStringLiteral("signUpContent"))->width(), 456);
    EXPECT_TRUE(item(QStringLiteral("signUpBarTitle"))->isVisible());
    // "new@b" has no top-level label; the error colour must win although the field has the focus,
    // which would otherwise give the accent.
    typeInto(QStringLiteral("signUpEmailInput"), QStringLiteral("new@b"));
    EXPECT_EQ(borderOf(QStringLiteral("signUpEmailArea")), QColor::fromRgba(SignUpPageState::kError)) << "even focused";
    EXPECT_TRUE(bench.hasText(QStringLiteral("signUpEmailRule"), {.text = QStringLiteral("Please enter a valid email")}));
    bench.grab(QStringLiteral("email_area_error"));
    typeText(QStringLiteral(".io"));
    EXPECT_EQ(borderOf(QStringLiteral("signUpEmailArea")), QColor::fromRgba(SignUpPageState::kAccent)) << "focused";
    // The address is valid now, so the two digits of an unfinished code are what turns the shared
    // border red.
    typeInto(QStringLiteral("signUpCodeInput"), QStringLiteral("12"));
    EXPECT_EQ(borderOf(QStringLiteral("signUpEmailArea")), QColor::fromRgba(SignUpPageState::kError)) << "the code";
}

TEST(SignUpSendCodeFailureMessage, NamesARegisteredAddressElseTheTrimmedMessageElseTheNetwork) {
    // The library refers to the language and the port to the library, so they are declared in that
    // order.
    CurrentLanguage language;
    language.setLanguage(u"en");
    TranslationLibrary library{language};
    TranslationLibraryPort texts{library};
    CloudService::Response reply;
    // This code outranks the message, so "x" must not appear in the result.
    reply.code = -2006;
    reply.msg = "x";
    EXPECT_EQ(resolveSignUpSendCodeFailureMessage(reply, texts), "This email is already registered");
    reply.code = 1;
    reply.msg = "  busy ";
    EXPECT_EQ(resolveSignUpSendCodeFailureMessage(reply, texts), "busy");
    // Once trimmed nothing is left to show, so the text about the network takes its place.
    reply.msg = " ";
    EXPECT_EQ(resolveSignUpSendCodeFailureMessage(reply, texts), "Please check your network");
}

}  // namespace
}  // namespace lumvale
