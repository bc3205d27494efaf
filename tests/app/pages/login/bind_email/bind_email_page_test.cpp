// The account-binding screen offscreen above the sign-in screen, against the
// control-plane stand-in: the three-part request with the address in bold, the password
// error, and the binding through the keyboard's done key (grabs kept).
#include "tests/app/pages/login/sign_in_screen_fixture.h"

namespace lumvale {
namespace {

using namespace login_test;

class BindEmailPageTest : public SignInScreenTest {
protected:
    // The window is shown first, and the sign-in screen's slide has to end before the binding
    // screen is opened on top of it.
    void openBinding() {
        show(QSize(800, 620));
        openLogin({"/homePage"});
        ASSERT_TRUE(shown(QStringLiteral("loginHomePage")));
        finishSlide();
        openBindingOfAnn();
    }
};

TEST_F(BindEmailPageTest, TheRequestNamesTheAccountInBoldAndTheDoneKeyBinds) {
    openBinding();
    EXPECT_TRUE(bench.hasText(QStringLiteral("bindEmailTitle"),
                              {.text = QStringLiteral("Identity Verification"), .pixelSize = 32, .weight = QFont::Bold}));
    // The prompt is one marked-up string, so its start, bold address and end are checked
    // separately.
    const QString prompt = item(QStringLiteral("bindEmailPrompt"))->property("text").toString();
    EXPECT_TRUE(prompt.contains(QStringLiteral("<b>ann@b.test's</b>"))) << prompt.toStdString();
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("Please enter your ostrane account:<br>"))) << prompt.toStdString();
    EXPECT_TRUE(prompt.endsWith(QStringLiteral("<br>password to complete verification."))) << prompt.toStdString();
    bench.grab(QStringLiteral("binding"));

    item(QStringLiteral("bindEmailPasswordInput"))->forceActiveFocus();
    // Five characters, one below the minimum, so the Return key shows the error and sends no
    // request.
    typeText(QStringLiteral("12345"));
    QTest::keyClick(&bench.window(), Qt::Key_Return);
    EXPECT_TRUE(bench.hasText(QStringLiteral("bindEmailPasswordError"),
                              {.text = QStringLiteral("Password must be at least 6 characters"), .color = 0xFFE04C7E}));
    EXPECT_EQ(borderOf(QStringLiteral("bindEmailPassword")), QColor::fromRgba(0xFFE04C7E));
    bench.grab(QStringLiteral("password_error"));
    EXPECT_EQ(requestCount("/cloud-basic/cloud/v2/oauth/bind"), 0);

    // The field keeps its focus and text, so this makes "12345x-pass": long enough to be sent, but
    // refused by the control plane.
    typeText(QStringLiteral("x-pass"));
    EXPECT_FALSE(item(QStringLiteral("bindEmailPasswordError"))->isVisible()) << "an edit clears it";
    QTest::keyClick(&bench.window(), Qt::Key_Return);
    // The toast follows the reply, so it has to be waited for.
    ASSERT_TRUE(test::runUntil([&] { return toastText() == "User password not match"; }));
    // A refused password leaves the binding screen open.
    EXPECT_EQ(routes(), (Stack{"/homePage", "/loginPage", "/bindEmailPage"}));
}

}  // namespace
}  // namespace lumvale
