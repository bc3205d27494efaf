// Binding a Google or Apple sign-in to an account: the binding screen's controller on its
// route above the sign-in screen, against the control-plane stand-in over TLS (its issued
// tickets, the account's password and two-step verification), with the real navigator,
// the two-factor page's controller, stores in memory and the user controller.
#include "app/pages/login/bind_email/bind_email_logic.h"

#include "tests/app/pages/login/login_home/login_home_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumvale {
namespace {

using namespace login_test;

// Both the scripted replies and the request counts go by this path, so a typo here would make the
// zero-request checks pass for the wrong reason.
constexpr const char* kBindPath = "/cloud-basic/cloud/v2/oauth/bind";
constexpr const char* kBindRoute = "/bindEmailPage";
constexpr const char* kEmail = "ann@b.test";

// The blank-ticket test looks for these same values in the request body, so a change here has to
// be made there too.
OAuthPayload googlePayload() {
    return {.provider = OAuthProvider::google,
            .authorizationCode = "code-1",
            .redirectUrl = "http://127.0.0.1:20000",
            .oauthClientId = "desktop-client"};
}

// Tests call openBinding before bindWith, because bindWith uses the controller that openBinding
// looks up.
class BindEmailTest : public LoginHomeTest {
protected:
    // The binding screen over the sign-in screen over the hub, as the sign-in opens it.
    void openBinding(const std::optional<QString>& ticket, bool withPayload = true) {
        // Puts the sign-in screen above the hub, so the stack under test reads /homePage,
        // /loginPage, /bindEmailPage from the bottom up.
        openLogin({"/homePage"});
        QVariantMap arguments{{"email", QString::fromLatin1(kEmail)}};
        // Without a payload the key is left out altogether rather than passed as an empty map.
        if (withPayload) arguments.insert("payload", QVariant::fromValue(googlePayload().toMap()));
        // An empty optional leaves the key out, while a string of blanks is still handed to the
        // controller, which has to judge it for itself.
        if (ticket) arguments.insert("oauthBindTicket", *ticket);
        (void)router.push(QString::fromLatin1(kBindRoute), arguments);
        // The cast gives null when the controller is absent or of another type, and the assertion
        // then ends this helper only, not the test that called it.
        binding = qobject_cast<BindEmailLogic*>(router.find(QStringLiteral("BindEmailLogic")));
        ASSERT_TRUE(binding);
    }
    // The ticket is issued for the same address and provider that the screen is opened with, and
    // it ages on the fake clock from this moment.
    QString issuedTicket() { return QString::fromStdString(standin.plane().issueBindTicket(kEmail, "google")); }
    // Sets the password through the edit handler and then starts the binding. The returned future
    // is still pending while a reply is awaited, so callers run the event loop until it completes.
    base::Future<void> bindWith(const QString& password) {
        binding->onPasswordChanged(password);
        return binding->bindAccount();
    }
    // Reads the latest request on the bind path. At least one must have been sent, since back() on
    // an empty list is undefined.
    Json sentBody() const { return bodyOf(standin.requestsTo(kBindPath).back()); }
    // Gives the text a toast is expected to show: the translation of the key less one final full
    // stop, so "Done." becomes "Done" and a text without a stop is left as it is.
    std::string toasted(const char* key) const {
        std::string text = library.translate(QString::fromLatin1(key)).toStdString();
        if (!text.empty() && text.back() == '.') text.pop_back();
        return text;
    }

    // A guarded pointer, which turns null if the controller is deleted along with its route.
    QPointer<BindEmailLogic> binding;
};

TEST_F(BindEmailTest, ABoundAccountKeepsTheTokenAndClosesBothScreensWithTrue) {
    openBinding(issuedTicket());
    ASSERT_TRUE(test::runUntilComplete(bindWith(QString::fromLatin1(kPassword))));
    EXPECT_EQ(toastText(), toasted("auth_identityAccountBoundSuccess"));
    // A missing token is looked up as an empty string, so the check needs no access to an empty
    // optional.
    EXPECT_TRUE(standin.plane().knowsUserToken(storedToken().value_or("")));
    // The completed binding does not by itself show that the user has been loaded, so this is
    // waited for separately. The next line dereferences the user and needs it present.
    ASSERT_TRUE(test::runUntil([&] { return users.loggedIn(); }));
    EXPECT_EQ(users.user()->email, kEmail);
    EXPECT_EQ(routes(), (Stack{"/homePage"}));
    // This future belongs to whoever opened the sign-in screen, so its completion shows that the
    // lower screen was closed with a result and not merely removed from view.
    ASSERT_TRUE(test::runUntilComplete(loginResult));
    EXPECT_EQ(test::await(loginResult), QVariant(true)) << "the sign-in screen's opener gets true";
    EXPECT_TRUE(standin.plane().accounts().at("ann").boundProviders.contains("google"));

    const Json sent = sentBody();
    EXPECT_FALSE(sent.contains("authorizationCode")) << "a ticket replaces the code";
    EXPECT_EQ(sent["authorizationEmail"], kEmail);
    EXPECT_EQ(sent["deviceId"], "install-1");
    // The password travels encrypted, so it is decrypted with the test key before it is compared.
    // The result is an optional, which is why the expected value is wrapped in one.
    EXPECT_EQ(control_plane_test::signatureKey()->decrypt(QByteArray::fromStdString(sent["password"].get<std::string>())),
              std::optional<std::string>(kPassword));
}

// What a refusal case prepares against.
struct RefusalSetup {
    // References to the fixture's own objects, so a case changes the very control plane and clock
    // that the screen then works against.
    ControlPlaneStandin& standin;
    base::FakeClock& clock;

    // Issues a new ticket at each call, so the moment of the call decides when its lifetime
    // starts.
    QString ticket() const { return QString::fromStdString(standin.plane().issueBindTicket(kEmail, "google")); }
};

// The cases are built when the tests are registered, before any fixture exists. Preparation is
// therefore a function that runs inside the test body and gets the fixture's objects passed in.
struct RefusalCase {
    const char* name;
    // Prepares the refusal; answers the ticket to open the screen with.
    std::function<std::optional<QString>(const RefusalSetup&)> prepare;
    const char* password;
    const char* toastKey;
};

class BindEmailRefusalTest : public BindEmailTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(BindEmailRefusalTest, ARefusalToastsAndKeepsTheScreenAndThePassword) {
    // Runs before the screen opens, so the account, the clock or the scripted reply is already in
    // its refusing state when the request goes out.
    const std::optional<QString> ticket = GetParam().prepare(RefusalSetup{standin, *clock});
    openBinding(ticket);
    const QString password = QString::fromLatin1(GetParam().password);
    ASSERT_TRUE(test::runUntilComplete(bindWith(password)));
    // Exactly one request shows that the refusal came from the reply and not from a check on the
    // screen, and that nothing was sent again.
    EXPECT_EQ(requestCount(kBindPath), 1);
    EXPECT_EQ(toastText(), toasted(GetParam().toastKey));
    EXPECT_FALSE(binding->isBinding());
    // The typed password has to survive the refusal, so that the user can try again without
    // entering it anew.
    EXPECT_EQ(binding->password(), password);
    EXPECT_FALSE(storedToken());
    EXPECT_EQ(routes(), (Stack{"/homePage", "/loginPage", kBindRoute}));
}

// The last lambda turns each case's name into the test's suffix, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Replies, BindEmailRefusalTest,
    ::testing::Values(
        RefusalCase{"password_mismatch", [](const RefusalSetup& at) { return at.ticket(); }, "wrong-password",
                    "auth_identityPasswordNotMatch"},
        RefusalCase{"expired_ticket",
                    [](const RefusalSetup& at) {
                        // The ticket is taken before the clock moves; issued afterwards it would
                        // still be fresh.
                        const QString ticket = at.ticket();
                        // Advancing by exactly the lifetime is enough, so a ticket at its limit
                        // already counts as expired.
                        at.clock.advance(InMemoryControlPlane::kBindTicketLifetime);
                        return ticket;
                    },
                    kPassword, "auth_oauthBindingTimeout"},
        RefusalCase{"mailbox_already_bound",
                    [](const RefusalSetup& at) {
                        // This is a copy of the record, so the added provider reaches the control
                        // plane only through addAccount below.
                        AccountRecord ann = at.standin.plane().accounts().at("ann");
                        ann.boundProviders.insert("google");
                        at.standin.plane().addAccount(ann);
                        // The ticket itself is valid, which leaves the provider already bound to
                        // the account as the cause of the refusal.
                        return at.ticket();
                    },
                    kPassword, "auth_oauthEmailAlreadyBound"},
        RefusalCase{"another_code",
                    [](const RefusalSetup& at) {
                        // A code without a text of its own ends in the general failure toast, and
                        // the reply's "busy" is not shown.
                        at.standin.script(kBindPath, ScriptedReply{.code = 40400, .msg = "busy"});
                        return at.ticket();
                    },
                    kPassword, "auth_identityAccountBoundFailed"},
        // A ticket of blanks is no ticket: the provider's code goes, which this control
        // plane cannot redeem without the provider.
        RefusalCase{"blank_ticket_sends_the_code",
                    [](const RefusalSetup&) { return std::optional<QString>(QStringLiteral("   ")); }, kPassword,
                    "auth_oauthAuthenticationFailed"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BindEmailTest, ABlankTicketSendsTheCodeAndTheProvidersDetails) {
    openBinding(QStringLiteral("   "));
    // The controller holds no ticket at all for a string of blanks, and that is what makes the
    // request fall back to the code.
    EXPECT_FALSE(binding->oauthBindTicket());
    ASSERT_TRUE(test::runUntilComplete(bindWith(QString::fromLatin1(kPassword))));
    // The control plane refuses this binding, but the request was recorded and its body can still
    // be read.
    const Json sent = sentBody();
    EXPECT_FALSE(sent.contains("oauthBindTicket"));
    EXPECT_EQ(sent["authorizationCode"], "code-1");
    EXPECT_EQ(sent["redirectUrl"], "http://127.0.0.1:20000");
    EXPECT_EQ(sent["oauthClientId"], "desktop-client");
}

// The payload is missing throughout, yet the first two attempts report only the password: the
// field is checked before the payload, and its errors stand at the field without a toast.
TEST_F(BindEmailTest, AMissingPayloadOrAShortPasswordSendsNothing) {
    openBinding(issuedTicket(), /*withPayload=*/false);
    ASSERT_TRUE(test::runUntilComplete(bindWith(QString())));
    EXPECT_EQ(binding->passwordErrorText(), "auth_enterPasswordTip");
    // Five characters are one short of the minimum of six.
    ASSERT_TRUE(test::runUntilComplete(bindWith(QStringLiteral("12345"))));
    EXPECT_EQ(binding->passwordErrorText(), "auth_passwordMinLengthTip");
    EXPECT_EQ(toastText(), "");
    // A long enough password clears the field's error, and only now does the missing payload come
    // up, as a toast.
    ASSERT_TRUE(test::runUntilComplete(bindWith(QString::fromLatin1(kPassword))));
    EXPECT_EQ(binding->passwordErrorText(), "");
    EXPECT_EQ(toastText(), toasted("payload_missing"));
    // Counts all three attempts together.
    EXPECT_EQ(requestCount(kBindPath), 0);
    binding->onPasswordFocusChanged(true);
    EXPECT_TRUE(binding->isPasswordFocused());
}

TEST_F(BindEmailTest, APasswordTooLongForTheKeyToastsTheAllowedCharacters) {
    openBinding(issuedTicket());
    // Each of these characters takes two bytes in UTF-8, so 27 of them make 54 bytes. The password
    // passes the minimum length and is turned down before any request is made.
    ASSERT_TRUE(test::runUntilComplete(bindWith(QString(27, QChar(0x00E9)))));
    EXPECT_EQ(requestCount(kBindPath), 0);
    EXPECT_EQ(toastText(), toasted("auth_passwordRuleAllowedChars"));
    EXPECT_FALSE(binding->isBinding());
}

TEST_F(BindEmailTest, AChallengeOnTheBindPathOpensTwoFactorWithTheAddressAsFallback) {
    // The empty msg object carries no address, so the one the two-factor page receives has to come
    // from the binding screen.
    standin.script(kBindPath, ScriptedReply{.rawBody = R"({"code":-2010,"msg":{},"info":"2fa-x"})"});
    test::await(app.deviceInfo.loadInfo());
    openBinding(issuedTicket());
    // The binding stays pending while the two-factor page is open, so the test waits for the route
    // here and for the future only after the page has closed.
    const base::Future<void> bound = bindWith(QString::fromLatin1(kPassword));
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/twoFactorAuthPage"; }));
    EXPECT_EQ(navigator_.top()->arguments().toMap().value("emailAddress").toString(), kEmail);
    // Closing the page without a checked code gives up the binding, which must still complete and
    // leave the screen ready for another try.
    navigator_.pop();
    ASSERT_TRUE(test::runUntilComplete(bound));
    EXPECT_FALSE(binding->isBinding()) << "idle";
    EXPECT_FALSE(storedToken()) << "signed out";
    EXPECT_FALSE(users.loggedIn());
    EXPECT_EQ(routes(), (Stack{"/homePage", "/loginPage", kBindRoute}));
}

TEST_F(BindEmailTest, AnAccountWithTwoStepVerificationIsBoundOnceTheCodeIsChecked) {
    // Changed on a copy and stored again, before the binding starts, so that the control plane
    // itself asks for the second step.
    AccountRecord ann = standin.plane().accounts().at("ann");
    ann.twoStepVerification = true;
    standin.plane().addAccount(ann);
    test::await(app.deviceInfo.loadInfo());
    openBinding(issuedTicket());
    const base::Future<void> bound = bindWith(QString::fromLatin1(kPassword));
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/twoFactorAuthPage"; }));
    const QVariantMap arguments = navigator_.top()->arguments().toMap();
    const std::string code = mailedTwoFactorCode(arguments, kEmail);
    // Checks the code with the control plane first; the callback below then reports that success
    // to the waiting binding.
    EXPECT_EQ(submit(arguments, code), (Json{{"success", true}}));
    // The test stands in for the page's confirm step by calling the callback found in the route's
    // arguments. This lets the pending binding finish.
    arguments.value("onSuccess").value<TwoFactorSuccess>()(submission(arguments, code));
    ASSERT_TRUE(test::runUntilComplete(bound));
    EXPECT_TRUE(standin.plane().knowsUserToken(storedToken().value_or("")));
    ASSERT_TRUE(test::runUntil([&] { return users.loggedIn(); }));
    // The two-factor page, the binding screen and the sign-in screen are all gone, leaving the
    // hub.
    EXPECT_EQ(routes(), (Stack{"/homePage"}));
    EXPECT_EQ(test::await(loginResult), QVariant(true));
}

}  // namespace
}  // namespace lumvale
