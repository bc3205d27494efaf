// The forgotten-password screen offscreen, opened from the sign-in screen, against the
// control-plane stand-in (which mails the reset link): the address rule, the entry and
// sent views (grabs kept), back, resend, and replies after the screen has gone.
#include "tests/app/pages/login/sign_in_screen_fixture.h"

namespace lumvale {
namespace {

using namespace login_test;

constexpr const char* kResetMailPath = "/cloud-basic/cloud/v3/auth/password/reset";

class ForgetPasswordPageTest : public SignInScreenTest {
protected:
    // Call this first: the helpers below need the page on screen. An ASSERT in here ends only this
    // function, so after a failure the calling test runs on with `page` null.
    void openFromSignIn() {
        show(QSize(800, 620));
        openLogin({"/homePage"});
        ASSERT_TRUE(shown(QStringLiteral("loginHomePage")));
        finishSlide();
        tap(QStringLiteral("loginForgotPassword"));
        ASSERT_TRUE(shown(QStringLiteral("forgetPasswordPage")));
        finishSlide();
        ASSERT_TRUE(test::runUntil(
            [&] { return (page = qobject_cast<ForgetPasswordLogic*>(router.find("ForgetPasswordLogic"))); }));
    }
    // typeText() names no item, so the input takes the focus before the keys are sent.
    void typeAddress(const QString& text) {
        item(QStringLiteral("forgetPasswordEmailInput"))->forceActiveFocus();
        typeText(text);
    }
    // Call it only once a request has arrived, since back() needs a non-empty list. "<absent>"
    // tells a missing parameter from one sent empty.
    std::string sentEmail() const {
        return standin.requestsTo(kResetMailPath).back().queryValue("email").value_or("<absent>");
    }
    int resetMails(const std::string& address) {
        int count = 0;
        for (const MailMessage& mail : standin.plane().mailbox().messages()) {
            count += mail.address == address && mail.kind == "passwordReset" ? 1 : 0;
        }
        return count;
    }

    // Becomes null by itself when the route destroys the controller.
    QPointer<ForgetPasswordLogic> page;
};

// The name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores.
struct AddressCase {
    const char* name;
    const char* address;
    bool valid;
};

class ForgetPasswordRuleTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ForgetPasswordRuleTest, AcceptsDottedOrQuotedLocalPartsAndDottedOrBracketedDomains) {
    EXPECT_EQ(ForgetPasswordLogic::isValidEmail(QString::fromUtf8(GetParam().address)), GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ForgetPasswordRuleTest,
    ::testing::Values(AddressCase{"plain", "a@b.io", true}, AddressCase{"surrounding_blanks", " a@b.io ", true},
                      AddressCase{"single_label_domain", "a@b", false},
                      AddressCase{"bracketed_ipv4", "a@[1.2.3.4]", true},
                      AddressCase{"ipv4_without_brackets_has_a_numeric_top_label", "a@1.2.3.4", false},
                      AddressCase{"quoted_local_part", "\"a b\"@c.de", true},
                      AddressCase{"double_dot_in_local_part", "a..b@c.de", false},
                      AddressCase{"one_letter_top_label", "a@b.c", false},
                      AddressCase{"newline_before_the_end", "a@b.io\nx", false},
                      AddressCase{"empty", "   ", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ForgetPasswordPageTest, AnAddressWithBlanksIsSentTrimmedAndShownAsTyped) {
    openFromSignIn();
    EXPECT_TRUE(bench.hasText(QStringLiteral("forgetPasswordTitle"), {.text = QStringLiteral("Reset Password")}));
    bench.grab(QStringLiteral("entry"));
    typeAddress(QStringLiteral(" ann@b.test "));
    tap(QStringLiteral("forget_password_send_button"));
    ASSERT_TRUE(test::runUntil([&] { return page->isEmailSent(); }));
    EXPECT_EQ(sentEmail(), "ann@b.test");
    EXPECT_EQ(standin.requestsTo(kResetMailPath).back().queryValue("clientId"), "oxVexDesktop");
    EXPECT_EQ(resetMails("ann@b.test"), 1);
    EXPECT_EQ(toastText(), "success") << "the reply's own message";
    EXPECT_TRUE(bench.hasText(QStringLiteral("forgetPasswordTitle"), {.text = QStringLiteral("Email Sent")}));
    const QString shownText = item(QStringLiteral("forgetPasswordSentText"))->property("text").toString();
    EXPECT_TRUE(shownText.contains(QStringLiteral("> ann@b.test </font>"))) << shownText.toStdString();
    bench.grab(QStringLiteral("sent"));

    // Resend sends the same address again; back returns to the entry with the text kept.
    tap(QStringLiteral("forgetPasswordResend"));
    // The count reaches 2 as soon as the request arrives, while its reply is still under way;
    // isSending() turning false marks the end of the exchange.
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kResetMailPath) == 2 && !page->isSending(); }));
    EXPECT_EQ(resetMails("ann@b.test"), 2);
    tapItem(within(QStringLiteral("forgetPasswordTopBar"), QStringLiteral("topNavigationBack")));
    EXPECT_FALSE(page->isEmailSent());
    EXPECT_EQ(item(QStringLiteral("forgetPasswordEmailInput"))->property("text").toString(), QStringLiteral(" ann@b.test "));
    // The same button now leaves the page, because the entry view is showing; the first press only
    // switched views and kept the route.
    tapItem(within(QStringLiteral("forgetPasswordTopBar"), QStringLiteral("topNavigationBack")));
    EXPECT_TRUE(test::runUntil([&] { return routes() == Stack{"/homePage", "/loginPage"}; }));
}

TEST_F(ForgetPasswordPageTest, AnEmptyOrMalformedAddressShowsItsErrorUntilTheInputChanges) {
    openFromSignIn();
    tap(QStringLiteral("forget_password_send_button"));
    EXPECT_TRUE(bench.hasText(QStringLiteral("forgetPasswordEmailError"),
                              {.text = QStringLiteral("Please enter Email"), .color = 0xFFE04C7E}));
    typeAddress(QStringLiteral("a@b"));
    EXPECT_FALSE(page->hasEmailError()) << "typing clears it";
    // The button takes no second press within its debounce.
    advance(500);
    tap(QStringLiteral("forget_password_send_button"));
    EXPECT_TRUE(bench.hasText(QStringLiteral("forgetPasswordEmailError"), {.text = QStringLiteral("Please enter a valid email")}));
    EXPECT_EQ(borderOf(QStringLiteral("forgetPasswordEmailBox")), QColor::fromRgba(0xFFE04C7E));
    bench.grab(QStringLiteral("error"));
    // Covers both presses: the empty and the malformed address are each stopped before a request
    // is made.
    EXPECT_EQ(requestCount(kResetMailPath), 0);
}

TEST_F(ForgetPasswordPageTest, AFailedResendKeepsTheSentView) {
    openFromSignIn();
    typeAddress(QStringLiteral("ann@b.test"));
    tap(QStringLiteral("forget_password_send_button"));
    ASSERT_TRUE(test::runUntil([&] { return page->isEmailSent(); }));
    // Scripted only after the first mail succeeded, so just the resend fails. Its message is two
    // blanks, which counts as no message and brings up the general network text.
    standin.script(kResetMailPath, ScriptedReply{.code = 40400, .msg = "  "});
    tap(QStringLiteral("forgetPasswordResend"));
    ASSERT_TRUE(test::runUntil([&] { return requestCount(kResetMailPath) == 2 && !page->isSending(); }));
    EXPECT_TRUE(page->isEmailSent());
    EXPECT_EQ(toastText(), "Please check your network");
}

TEST_F(ForgetPasswordPageTest, AReplyAfterTheControllerHasGoneShowsNothing) {
    base::Completer<CloudService::Response> reply;
    std::vector<std::string> shown;
    bool requested = false;
    // Made by hand instead of by the router, so the test decides when it dies. The replaced
    // operations hold the reply in `reply` and record every message in `shown`.
    auto controller = std::make_unique<ForgetPasswordLogic>(
        ForgetPasswordServices{.cloud = app.cloud, .router = router, .toasts = toast, .texts = textPort},
        ForgetPasswordOperations{.resetPasswordByEmail = [&](base::Json) {
                                     requested = true;
                                     return reply.future();
                                 },
                                 .showSuccess = [&](const std::string& text) { shown.push_back("success " + text); },
                                 .showFailure = [&](const std::string& text) { shown.push_back("failure " + text); }});
    controller->onEmailChanged(QStringLiteral("ann@b.test"));
    const base::Future<void> sending = controller->handleResend();
    // The controller may go only once the call is pending; destroyed earlier, it would never have
    // a late reply to handle.
    ASSERT_TRUE(test::runUntil([&] { return requested; }));
    controller.reset();
    CloudService::Response failed;
    failed.code = 40400;
    failed.msg = "late";
    reply.complete(failed);
    // The suspended send must still run to its end, without touching the destroyed controller.
    ASSERT_TRUE(test::runUntilComplete(sending));
    EXPECT_TRUE(shown.empty());
}

}  // namespace
}  // namespace lumvale
