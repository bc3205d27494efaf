// Every form with labelled text fields, driven offscreen with keys alone after one tap on
// its first field, in a window short enough that each form scrolls: text, Tab, text, ...
// lands each text in its own field; Tab from the last field goes on to the controls the
// keyboard works (a tick box, the submit button) and then comes round through the window's
// minimise and close to the first field, and Shift+Tab walks back through them all, past
// the other buttons and the read-only fields; every stop the keyboard reaches is scrolled
// into view whole. Enter moves on from a "next" field, submits where the form submits on
// Enter, and elsewhere leaves the focus where it is. The filled forms are grabbed (kept).
#include "app/pages/login/sign_up/sign_up_binding.h"
#include "tests/app/pages/personal/accounts/account_pages_fixture.h"
#include "tests/support/tab_walk.h"

#include <algorithm>

namespace lumvale {
namespace {

using namespace account_test;

enum class OnEnter { next, stays, submits };

struct FormField {
    const char* input;
    const char* typed;
    // What the field shows afterwards, when it held text before.
    const char* shown;
    OnEnter enter;
    // The Tab stop between the field and the next one (a password's eye), if any.
    const char* eye = nullptr;
};

class FormKeysTest;

struct FormCase {
    const char* name;
    std::function<void(FormKeysTest&)> open;
    std::vector<FormField> fields;
    // The stops after the fields, in order: the controls that the keyboard works.
    std::vector<const char*> controls;
    // The request the form's submission sends; a form that Enter does not submit sends none.
    const char* submitPath;
    friend void PrintTo(const FormCase& row, std::ostream* out) { *out << row.name; }
};

class FormKeysTest : public AccountPagesTest, public ::testing::WithParamInterface<FormCase> {
public:
    using AccountPagesTest::signInAs;
    using SignInScreenTest::openBindingOfAnn;

    FormKeysTest() { provideQmlSingleton(bench.engine(), signUp); }

    // The routes end before the fixture does, and with them what awaits them.
    void TearDown() override {
        settleUserWrites();
        SignInScreenTest::TearDown();
    }

    // Short enough that every form scrolls.
    static constexpr QSize kWindow{800, 360};

    void openSignIn() {
        show(kWindow);
        openLogin({"/homePage"});
        ASSERT_TRUE(shown(QStringLiteral("loginHomePage")));
        finishSlide();
    }
    // Opens `route` over the sign-in screen, as its links do (at this height the links
    // lie below the view).
    void openOverSignIn(const char* route, const char* page) {
        openSignIn();
        (void)router.push(QString::fromLatin1(route));
        ASSERT_TRUE(shown(QString::fromLatin1(page)));
        finishSlide();
    }
    void openOverHome(const char* route, const QVariant& arguments, const char* page) {
        show(kWindow);
        (void)openOver({"/homePage"}, route, arguments);
        ASSERT_TRUE(shown(QString::fromLatin1(page)));
        finishSlide();
    }
    // An account page opened from the account page, after that page's opening refresh:
    // the account page slides under it, hidden, as it does for a person.
    void openAccountPage(const char* route, const QVariant& arguments, const char* page) {
        (void)open(QStringLiteral("/accountsPage"));
        show(kWindow);
        settle(QStringLiteral("accountsPage"));
        if (AccountsLogic* accounts = controller<AccountsLogic>()) waitForOpeningRefresh(*accounts);
        (void)pages.push(QString::fromLatin1(route), arguments);
        settle(QString::fromLatin1(page));
        finishSlide();
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(&bench.window(), key, modifiers); }
    bool focused(const QQuickItem* stop) { return bench.window().activeFocusItem() == stop; }
    bool focused(const char* name) { return focused(item(QString::fromLatin1(name))); }
    bool focused(const FormField& field) { return focused(field.input); }
    // The item lies whole inside every scrolling view around it.
    static bool shownWhole(const QQuickItem* target) {
        for (QQuickItem* view = target->parentItem(); view; view = view->parentItem()) {
            if (!view->inherits("QQuickFlickable")) continue;
            const QRectF box = target->mapRectToItem(view, QRectF(0, 0, target->width(), target->height()));
            if (box.top() < 0 || box.bottom() > view->height()) return false;
        }
        return true;
    }
    // In the frame drawn now, as a person sees it.
    bool focusShownWhole() {
        (void)bench.window().grabWindow();
        return shownWhole(bench.window().activeFocusItem());
    }
    QString textOf(const FormField& field) const {
        return item(QString::fromLatin1(field.input))->property("text").toString();
    }
    // Nothing submitted so far: no request, and no toast of the form's checks.
    bool untouched() const { return requestCount(GetParam().submitPath) == 0 && toastText().empty(); }

    SignUpBinding signUp{SignUpServices{.cloud = app.cloud,
                                        .router = router,
                                        .toasts = toast,
                                        .alerts = alerts,
                                        .texts = textPort,
                                        .clock = *clock,
                                        .policies = SignUpPolicyPages::under(QStringLiteral("https://site.test"))}};
};

TEST_P(FormKeysTest, KeysAloneFillTheFieldsInOrderAndEnterDoesWhatEachFieldSays) {
    const FormCase& form = GetParam();
    const std::vector<FormField>& fields = form.fields;
    const std::size_t count = fields.size();
    form.open(*this);
    ASSERT_FALSE(HasFatalFailure());
    // From the first field round: the window's buttons of the header above come last.
    std::vector<QQuickItem*> stops;
    for (const FormField& field : fields) {
        stops.push_back(item(QString::fromLatin1(field.input)));
        if (field.eye) stops.push_back(item(QString::fromLatin1(field.eye)));
    }
    for (const char* control : form.controls) stops.push_back(item(QString::fromLatin1(control)));
    const std::vector<QQuickItem*> windowButtons{
        test::nearestNamed(stops.front(), QString::fromLatin1(test::kWindowMinimise)),
        test::nearestNamed(stops.front(), QString::fromLatin1(test::kWindowClose))};
    stops.insert(stops.end(), windowButtons.begin(), windowButtons.end());
    ASSERT_TRUE(std::all_of(stops.begin(), stops.end(), [](const QQuickItem* stop) { return stop != nullptr; }));
    ASSERT_FALSE(std::all_of(stops.begin(), stops.end(), [&](const QQuickItem* stop) { return shownWhole(stop); }))
        << "the form scrolls: a stop starts out of view";

    tap(QString::fromLatin1(fields[0].input));
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(focused(fields[i])) << fields[i].input;
        EXPECT_TRUE(focusShownWhole()) << fields[i].input;
        typeText(QString::fromUtf8(fields[i].typed));
        key(Qt::Key_Tab);
        if (const char* eye = fields[i].eye) {
            ASSERT_TRUE(focused(eye)) << "Tab reaches " << eye;
            key(Qt::Key_Tab);
        }
    }
    for (const char* control : form.controls) {
        ASSERT_TRUE(focused(control)) << "Tab reaches " << control;
        EXPECT_TRUE(focusShownWhole()) << control;
        key(Qt::Key_Tab);
    }
    for (const QQuickItem* button : windowButtons) {
        ASSERT_TRUE(focused(button)) << "Tab comes round to " << button->objectName().toStdString();
        key(Qt::Key_Tab);
    }
    EXPECT_TRUE(focused(fields[0])) << "Tab from the window's close goes on to the first field";
    for (const FormField& field : fields) {
        EXPECT_EQ(textOf(field), QString::fromUtf8(field.shown ? field.shown : field.typed)) << field.input;
    }

    for (std::size_t back = 1; back <= stops.size(); ++back) {
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        const QQuickItem* expected = stops[(stops.size() - back) % stops.size()];
        ASSERT_TRUE(focused(expected)) << "Shift+Tab " << back << " times: " << expected->objectName().toStdString();
        EXPECT_TRUE(focusShownWhole()) << "Shift+Tab to " << expected->objectName().toStdString();
        if (back == 1) bench.grab(QStringLiteral("typed"));
    }

    bool submits = false;
    for (std::size_t i = 0; i < count; ++i) {
        ASSERT_TRUE(focused(fields[i])) << fields[i].input;
        EXPECT_TRUE(untouched()) << "before Enter in " << fields[i].input;
        key(Qt::Key_Return);
        switch (fields[i].enter) {
        case OnEnter::next:
            EXPECT_TRUE(focused(fields[i + 1])) << "Enter moves on from " << fields[i].input;
            break;
        case OnEnter::stays:
            EXPECT_TRUE(focused(fields[i])) << "Enter keeps the focus in " << fields[i].input;
            if (i + 1 < count) key(Qt::Key_Tab);
            if (i + 1 < count && fields[i].eye) key(Qt::Key_Tab);
            break;
        case OnEnter::submits:
            submits = true;
            ASSERT_TRUE(test::runUntil([&] { return requestCount(form.submitPath) == 1; })) << fields[i].input;
            break;
        }
    }
    if (!submits) {
        EXPECT_TRUE(untouched()) << "no key submits this form";
    }
    for (const FormField& field : fields) {
        EXPECT_EQ(textOf(field), QString::fromUtf8(field.shown ? field.shown : field.typed)) << field.input;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, FormKeysTest,
    ::testing::Values(
        FormCase{"sign_in",
                 [](FormKeysTest& t) { t.openSignIn(); },
                 {{"loginUserNameInput", "ann", nullptr, OnEnter::next},
                  {"loginPasswordInput", "wrong-pass", nullptr, OnEnter::submits, "loginPasswordEye"}},
                 {"loginForgotPassword", "login_submit_button", "login_google_button", "login_apple_button",
                  "loginSignUp"},
                 login_test::kLoginPath},
        FormCase{"sign_up",
                 [](FormKeysTest& t) { t.openOverSignIn("/signUpPage", "signUpPage"); },
                 {{"signUpUserNameInput", "newbie", nullptr, OnEnter::next},
                  {"signUpPasswordInput", "Secret-pass1", nullptr, OnEnter::stays, "signUpPasswordEye"},
                  {"signUpRePasswordInput", "Secret-pass1", nullptr, OnEnter::stays, "signUpRePasswordEye"},
                  {"signUpEmailInput", "new@b.test", nullptr, OnEnter::stays},
                  {"signUpCodeInput", "123456", nullptr, OnEnter::stays}},
                 {"signUpSendButton", "signUpTermsCheck", "signUpTermsText/privacyPolicy", "signUpTermsText/termsOfService",
                  "sign_up_submit_button", "signUpSignIn"},
                 "/cloud-basic/cloud/v2/user/register"},
        FormCase{"forgotten_password",
                 [](FormKeysTest& t) { t.openOverSignIn("/forgetPasswordPage", "forgetPasswordPage"); },
                 {{"forgetPasswordEmailInput", "ann@b.test", nullptr, OnEnter::submits}},
                 {"forget_password_send_button"},
                 "/cloud-basic/cloud/v3/auth/password/reset"},
        FormCase{"binding_a_sign_in",
                 [](FormKeysTest& t) {
                     t.openSignIn();
                     t.openBindingOfAnn();
                 },
                 {{"bindEmailPasswordInput", "x-pass-1", nullptr, OnEnter::submits, "bindEmailPasswordEye"}},
                 {"bindEmailBind"},
                 "/cloud-basic/cloud/v2/oauth/bind"},
        FormCase{"current_password",
                 [](FormKeysTest& t) {
                     t.signInAs("ann");
                     t.openOverHome("/resetPasswordFirstPage", QVariantMap{{"source", "accounts"}}, "resetPasswordPage");
                 },
                 {{"resetPasswordFieldInput", "Ann-pass-0001", nullptr, OnEnter::submits, "resetPasswordFieldEye"}},
                 {"resetPasswordNext"},
                 "/cloud-basic/cloud/v3/auth/checkPassword"},
        FormCase{"new_password",
                 [](FormKeysTest& t) {
                     t.signInAs("carl");
                     t.openOverHome("/resetPasswordSecondPage", QVariantMap{{"mode", "set"}, {"source", "accounts"}},
                                    "resetPasswordSecondPage");
                 },
                 {{"newPasswordFieldInput", "Carl-pass-22", nullptr, OnEnter::next, "newPasswordFieldEye"},
                  {"rePasswordFieldInput", "Carl-pass-22", nullptr, OnEnter::submits, "rePasswordFieldEye"}},
                 {"resetPasswordConfirm"},
                 "/cloud-basic/cloud/v2/user/resetPassword"},
        FormCase{"new_email",
                 [](FormKeysTest& t) {
                     t.signInAs("carl");
                     t.openAccountPage("/editEmailPage", QVariantMap{{"email", ""}}, "editEmailPage");
                 },
                 {{"editEmailAddressInput", "carl@c.test", nullptr, OnEnter::next},
                  {"editEmailCodeInput", "123456", nullptr, OnEnter::stays}},
                 {"edit_email_submit_button"},
                 kNewCheckPath},
        // The current address shows read-only: the code is the form's only field.
        FormCase{"current_email",
                 [](FormKeysTest& t) {
                     t.signInAs("ann");
                     t.openAccountPage("/editEmailPage", QVariantMap{{"email", "ann@b.test"}}, "editEmailPage");
                 },
                 {{"editEmailCodeInput", "123456", nullptr, OnEnter::stays}},
                 {"edit_email_submit_button"},
                 kCurrentCheckPath},
        FormCase{"user_name",
                 [](FormKeysTest& t) {
                     t.signInAs("ann");
                     t.openAccountPage("/editNamePage", {}, "editNamePage");
                 },
                 {{"editNameInput", "bell", "annbell", OnEnter::submits}},
                 {"edit_name_confirm_button"},
                 kRenamePath}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
