// The current-password check and the new-password page offscreen, against the
// control-plane stand-in: what the user types through the keyboard, the rule line that
// keeps its space, the live rule list's colours, the mismatch line, and the change
// that signs the user out (grabs kept).
#include "app/pages/login/reset_password/reset_password_second_logic.h"
#include "tests/app/pages/login/sign_in_screen_fixture.h"

namespace lumvale {
namespace {

using namespace login_test;

// Marks both a focused field's border and a rule that is met.
constexpr QRgb kAccent = 0xFF5271EC;
// Marks an unfocused field's border when its text breaks the rule, and the lines that say what is
// wrong.
constexpr QRgb kError = 0xFFE04C7E;

class PasswordPagesScreenTest : public SignInScreenTest {
protected:
    // The account has to exist before signInAs("sam") runs, and its password is what the check and
    // change pages are measured against.
    PasswordPagesScreenTest() {
        standin.plane().addAccount({.id = "u-8", .username = "sam", .email = "sam@s.test", .password = "Sam-pass-01"});
    }

    // Pushes the page over /homePage, so closing it leaves exactly that one route. The slide is
    // finished before returning because positions and focus are used at once.
    void openPage(const char* route, const QVariant& arguments, const QString& pageName) {
        show(QSize(800, 620));
        opened = openOver({"/homePage"}, route, arguments);
        ASSERT_TRUE(shown(pageName));
        finishSlide();
    }
    void typeInto(const QString& input, const QString& text) {
        item(input)->forceActiveFocus();
        typeText(text);
    }
    // Return goes to the focused item, so a test must leave focus in the field it submits from.
    void pressDone() { QTest::keyClick(&bench.window(), Qt::Key_Return); }
    QColor colourOf(const char* name) const { return item(QString::fromLatin1(name))->property("color").value<QColor>(); }
    qreal sceneY(const QString& name) const { return item(name)->mapToScene(QPointF(0, 0)).y(); }

    // A member, so that the route's result outlives openPage.
    base::Future<QVariant> opened;
};

TEST_F(PasswordPagesScreenTest, TheCheckPageShowsTheLengthRuleInItsOwnSpaceAndKeeps32Characters) {
    signInAs("sam");
    openPage("/resetPasswordFirstPage", QVariantMap{{"source", "accounts"}}, QStringLiteral("resetPasswordPage"));
    EXPECT_TRUE(bench.hasText(QStringLiteral("resetPasswordTitle"),
                              {.text = QStringLiteral("Reset Password"), .weight = QFont::Bold}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("resetPasswordLabel"), {.text = QStringLiteral("Current Password")}));
    // Taken while the rule line is hidden, to compare with the position once it shows: the line's
    // space is reserved from the start.
    const qreal nextY = sceneY(QStringLiteral("resetPasswordNext"));
    EXPECT_FALSE(item(QStringLiteral("resetPasswordRuleLine"))->isVisible());
    EXPECT_FALSE(item(QStringLiteral("resetPasswordNext"))->isEnabled());

    // Nine characters, one short of the minimum.
    typeInto(QStringLiteral("resetPasswordFieldInput"), QStringLiteral("123456789"));
    ASSERT_TRUE(item(QStringLiteral("resetPasswordRuleLine"))->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("resetPasswordRuleLine"),
                              {.text = QStringLiteral("At least 10 characters and up to 32 characters are required"),
                               .color = kError}));
    EXPECT_EQ(sceneY(QStringLiteral("resetPasswordNext")), nextY) << "nothing below moves";
    EXPECT_FALSE(item(QStringLiteral("resetPasswordNext"))->isEnabled());
    EXPECT_EQ(borderOf(QStringLiteral("resetPasswordField")), QColor::fromRgba(kAccent)) << "focused";
    // Moving focus to the page blurs the field. Focus takes precedence in the border's colour, so
    // the error shows there only now, although the text was already too short.
    item(QStringLiteral("resetPasswordPage"))->forceActiveFocus();
    EXPECT_EQ(borderOf(QStringLiteral("resetPasswordField")), QColor::fromRgba(kError));
    bench.grab(QStringLiteral("rule_line"));

    item(QStringLiteral("resetPasswordFieldInput"))->forceActiveFocus();
    EXPECT_FALSE(item(QStringLiteral("resetPasswordRuleLine"))->isVisible()) << "refocusing hides it";
    // The nine characters are still there, so 24 more would make 33; the field stops at 32, which
    // is within the rule and enables Next.
    typeText(QString(24, QLatin1Char('a')));
    EXPECT_EQ(item(QStringLiteral("resetPasswordFieldInput"))->property("text").toString().size(), 32);
    EXPECT_TRUE(item(QStringLiteral("resetPasswordNext"))->isEnabled());
    pressDone();
    // The typed text is long enough but is not sam's password. The refusal comes as a toast and
    // the page stays open.
    ASSERT_TRUE(test::runUntil([&] { return toastText() == "Wrong password"; }));
    EXPECT_EQ(routes(), (Stack{"/homePage", "/resetPasswordFirstPage"}));
}

TEST_F(PasswordPagesScreenTest, TheNewPasswordPageShowsItsRulesLiveAndTheMismatch) {
    signInAs("sam");
    // The current password travels in the arguments, so this page can be opened directly without
    // passing the check page first.
    openPage("/resetPasswordSecondPage",
             QVariantMap{{"mode", "reset"}, {"source", "accounts"}, {"currentPassword", "Sam-pass-01"}},
             QStringLiteral("resetPasswordSecondPage"));
    EXPECT_TRUE(bench.hasText(QStringLiteral("resetPasswordSecondTitle"), {.text = QStringLiteral("Reset Password")}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("resetPasswordSecondLabel"), {.text = QStringLiteral("New Password")}));
    EXPECT_FALSE(item(QStringLiteral("passwordRuleList"))->isVisible());

    item(QStringLiteral("newPasswordFieldInput"))->forceActiveFocus();
    ASSERT_TRUE(item(QStringLiteral("passwordRuleList"))->isVisible());
    // With nothing typed the rules are neither met nor broken, so all three keep the neutral
    // secondary colour.
    for (const char* rule : {"passwordRule0", "passwordRule1", "passwordRule2"}) {
        EXPECT_EQ(colourOf(rule), colors.secondaryText()) << rule;
    }
    // Ten lowercase letters satisfy the first two rules but are only one kind of character, so the
    // third alone turns to the error colour.
    typeText(QStringLiteral("abcdefghij"));
    EXPECT_EQ(colourOf("passwordRule0"), QColor::fromRgba(kAccent));
    EXPECT_EQ(colourOf("passwordRule1"), QColor::fromRgba(kAccent));
    EXPECT_TRUE(bench.hasText(
        QStringLiteral("passwordRule2"),
        {.text = QStringLiteral("At least two items of uppercase letters, lowercase letters, numbers, and symbols are "
                                "required"),
         .color = kError}));
    bench.grab(QStringLiteral("rules"));
    // Swapping the last letter for a digit gives "abcdefghi1": still ten characters, now of two
    // kinds, so the third rule is met.
    QTest::keyClick(&bench.window(), Qt::Key_Backspace);
    typeText(QStringLiteral("1"));
    EXPECT_EQ(colourOf("passwordRule2"), QColor::fromRgba(kAccent));

    // Differs from the new password in the last character only. Moving focus to this field also
    // hides the rule list.
    typeInto(QStringLiteral("rePasswordFieldInput"), QStringLiteral("abcdefghi2"));
    EXPECT_FALSE(item(QStringLiteral("passwordRuleList"))->isVisible());
    ASSERT_TRUE(item(QStringLiteral("passwordMismatchLine"))->isVisible());
    EXPECT_TRUE(bench.hasText(QStringLiteral("passwordMismatchLine"),
                              {.text = QStringLiteral("Passwords do not match"), .color = kError}));
    EXPECT_FALSE(item(QStringLiteral("resetPasswordConfirm"))->isEnabled());
    bench.grab(QStringLiteral("mismatch"));

    // Focus is still in the repeat field, so this turns its text into "abcdefghi1" and the two
    // match.
    QTest::keyClick(&bench.window(), Qt::Key_Backspace);
    typeText(QStringLiteral("1"));
    EXPECT_FALSE(item(QStringLiteral("passwordMismatchLine"))->isVisible());
    ASSERT_TRUE(item(QStringLiteral("resetPasswordConfirm"))->isEnabled());
    pressDone();
    ASSERT_TRUE(test::runUntil([&] { return routes() == Stack{"/homePage"}; }));
    EXPECT_EQ(standin.plane().accounts().at("sam").password, "abcdefghi1");
    // Changing a password in reset mode ends the session: the user is signed out and the stored
    // token is gone.
    EXPECT_FALSE(users.loggedIn());
    EXPECT_FALSE(storedToken());
}

// This account is added without a password, and the arguments carry no current one, since set mode
// gives a first password instead of replacing one. Unlike a reset, it leaves the user signed in.
TEST_F(PasswordPagesScreenTest, TheSetModeNamesItselfAndClosesWhileSignedIn) {
    standin.plane().addAccount({.id = "u-9", .username = "noa", .email = "noa@n.test"});
    signInAs("noa");
    openPage("/resetPasswordSecondPage", QVariantMap{{"mode", "set"}, {"source", "accounts"}},
             QStringLiteral("resetPasswordSecondPage"));
    EXPECT_TRUE(bench.hasText(QStringLiteral("resetPasswordSecondTitle"), {.text = QStringLiteral("Set Password")}));
    EXPECT_TRUE(bench.hasText(QStringLiteral("resetPasswordSecondLabel"), {.text = QStringLiteral("Password")}));
    // Eleven characters with letters, digits and symbols meet every rule, and the same text in
    // both fields lets Return submit from the second.
    typeInto(QStringLiteral("newPasswordFieldInput"), QStringLiteral("Noa-pass-22"));
    typeInto(QStringLiteral("rePasswordFieldInput"), QStringLiteral("Noa-pass-22"));
    bench.grab(QStringLiteral("set_mode"));
    pressDone();
    ASSERT_TRUE(test::runUntil([&] { return routes() == Stack{"/homePage"}; }));
    EXPECT_EQ(standin.plane().accounts().at("noa").password, "Noa-pass-22");
    EXPECT_TRUE(users.loggedIn());
}

}  // namespace
}  // namespace lumvale
