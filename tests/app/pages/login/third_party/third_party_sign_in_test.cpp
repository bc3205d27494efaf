// Google and Apple sign-in end to end: the sign-in screen's controller opens the
// provider's address in the fake browser, the sign-in provider's stand-in (over
// TLS) picks the identity and sends the browser back, for Apple through the control
// plane's callback, to the real listener on a loopback port of the test's own, and
// the control-plane stand-in redeems the code with the
// provider. The fake clock drives the time-outs and the success wait.
#include "app/pages/login/third_party/third_party_auth_service.h"

#include "app/configs/deployment_settings.h"
#include "app/configs/sign_in_config.h"
#include "app/pages/login/third_party/oauth_callback_server.h"
#include "standins/sign_in_provider/sign_in_provider_standin.h"
#include "tests/app/pages/login/login_home/login_home_fixture.h"

#include <QTcpServer>
#include <QUrl>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace lumvale {
namespace {

using namespace login_test;

// Google and Apple sign-ins both post here. Counting the requests to this path therefore shows
// whether a flow got as far as the control plane, and scripting it replaces the answer for either
// provider.
constexpr const char* kOAuthLoginPath = "/cloud-basic/cloud/v2/oauth/login";

using Pairs = std::vector<std::pair<std::string, std::string>>;

// A list of pairs keeps the order and any repeated key, so the tests can compare a whole query and
// pick an item by position.
Pairs queryOf(const std::string& address) {
    Pairs items;
    // FullyDecoded undoes one level of percent-encoding. QUrlQuery leaves a plus sign alone, so a
    // scope joined as "name+email" would not match the expected "name email".
    for (const auto& [key, value] : QUrlQuery(QUrl(QString::fromStdString(address))).queryItems(QUrl::FullyDecoded)) {
        items.emplace_back(key.toStdString(), value.toStdString());
    }
    return items;
}

// The keys come out in the order the object stores them, which lets the tests check the order of a
// request body as well as its contents.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

// A state is exactly 26 characters from 0-9 and a-z. The length check also rejects an empty text,
// for which the character search alone would succeed.
bool isState(const std::string& text) {
    return text.size() == 26 && text.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") == std::string::npos;
}

// This runs while the fixture's members are being initialised, after the base fixture is built and
// before the constructor body changes the settings. Both client ids of each provider are
// registered, whichever of them the configuration picks. The identities listed here are the ones
// the tests choose by address.
SignInProviderStandin::Options providerOptions() {
    const SignInSettings& ids = DeploymentSettings::current().signIn;
    return {.googleClientIds = {ids.googleDesktopClientIdRelease, ids.googleDesktopClientIdOther},
            .appleClientIds = {ids.appleClientIdRelease, ids.appleClientIdTest},
            .appleRedirectUris = {AppleSignInConfig::redirectUrl()},
            .identities = {{"gina@g.test", "Gina"}, {"ann@b.test", "Ann"}, {"nia@n.test", "Nia"}}};
}

// The constructor points both sign-in origins at the test's own provider and connects the control
// plane to it, so a code issued by the one can be redeemed by the other. A test then picks an
// identity or a failure, opens the screen, presses a button and pumps events until the outcome
// shows.
class ThirdPartySignInTest : public LoginHomeTest {
protected:
    ThirdPartySignInTest() {
        // The settings are copied and two origins changed, so the rest of the base fixture's
        // configuration stays in force.
        DeploymentSettings settings = DeploymentSettings::current();
        settings.signIn.googleAuthOrigin = provider.origin();
        settings.signIn.appleAuthOrigin = provider.origin();
        // install() hands back the settings it replaces. The destructor installs them again, so
        // later tests in the same process do not use this provider's address.
        _previous = DeploymentSettings::install(std::move(settings));
        standin.plane().connectSignInProvider(provider, AppleSignInConfig::clientId());
        // This account is already linked to Google, so a sign-in as gina goes straight through
        // without the binding dialog. She is the default identity; tests that need another one
        // choose it before pressing the button.
        standin.plane().addAccount(
            {.id = "u-2", .username = "gina", .email = "gina@g.test", .linkedProvider = "google"});
        provider.chooseIdentity("gina@g.test");
    }
    ~ThirdPartySignInTest() override { DeploymentSettings::install(std::move(_previous)); }

    // The controller must exist, so openLogin() comes first. The future stands for the whole
    // attempt, including the wait after a success, which is why the successful tests move the
    // clock before they await it.
    base::Future<void> press(OAuthProvider which) {
        return which == OAuthProvider::google ? logic->onGoogleLoginPressed() : logic->onAppleLoginPressed();
    }
    // Takes the latest request and needs at least one to exist, so callers first wait for the
    // login or the dialog that follows it.
    Json loginBody() const { return bodyOf(standin.requestsTo(kOAuthLoginPath).back()); }
    // Where the browser comes back to.
    std::string loopback() const { return "http://127.0.0.1:" + std::to_string(callbackPort.port()); }
    // Tries to bind the callback port itself. The probe goes out of scope on return and releases
    // the port, so asking does not keep it taken.
    bool portFree() const {
        QTcpServer probe;
        return probe.listen(QHostAddress(QHostAddress::LocalHost), callbackPort.port());
    }
    std::string translated(const char* key) const { return library.translate(QString::fromLatin1(key)).toStdString(); }
    // A toast as the user sees it: the toast layer drops a final period.
    std::string toasted(const char* key) const {
        // One period is removed at most: "Failed." becomes "Failed", and "Wait..." becomes
        // "Wait..". The empty check is needed because back() on an empty string is undefined.
        std::string text = translated(key);
        if (!text.empty() && text.back() == '.') text.pop_back();
        return text;
    }

    SignInProviderStandin provider{sharedTestAuthority(), providerOptions()};
    // Members are initialised in the order they are declared, so this must stay below provider. It
    // also means the provider is listening by the time the constructor body asks for its origin.
    quint16 providerPort = provider.listen();
    QTcpServer portHolder;

private:
    DeploymentSettings _previous;
};

TEST_F(ThirdPartySignInTest, GoogleSignsInThroughTheBrowserAndTheLoopbackRedirect) {
    openLogin({"/homePage"});
    ASSERT_TRUE(test::runUntil([&] { return logic->appleSignInAvailable(); }));
    const base::Future<void> done = press(OAuthProvider::google);
    // No events have been processed since the press, so these flags must be set before the flow
    // first waits. A second press in the same moment would already find the screen busy.
    EXPECT_TRUE(logic->isGoogleLoginLoading());
    EXPECT_TRUE(logic->isLoginBusy());
    ASSERT_TRUE(test::runUntil([&] { return users.loggedIn(); }));

    ASSERT_EQ(browser.opened.size(), 1u);
    const QUrl opened(QString::fromStdString(browser.opened[0]));
    EXPECT_EQ(opened.path(), SignInProviderStandin::kGooglePath);
    const Pairs query = queryOf(browser.opened[0]);
    ASSERT_EQ(query.size(), 8u);
    // The state is different on each run, so it is taken from the address itself and put back into
    // the expected list; its form is checked separately. The size assertion above protects the
    // index.
    const std::string state = query[7].second;
    EXPECT_EQ(query, (Pairs{{"client_id", GoogleSignInConfig::desktopClientId()},
                            {"redirect_uri", loopback()},
                            {"response_type", "code"},
                            {"scope", "email profile openid"},
                            {"access_type", "offline"},
                            {"prompt", "select_account"},
                            {"include_granted_scopes", "true"},
                            {"state", state}}));
    EXPECT_TRUE(isState(state)) << state;

    const Json body = loginBody();
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"authorizationCode", "authorizationType", "deviceId",
                                                      "loginDeviceType", "redirectUrl", "oauthClientId"}));
    // rfind with position 0 is a prefix test. A code still encoded as "4%2F" would give npos and
    // fail.
    EXPECT_EQ(body["authorizationCode"].get<std::string>().rfind("4/", 0), 0u) << "the slash arrives decoded";
    EXPECT_EQ(body["authorizationType"], "google");
    EXPECT_EQ(body["deviceId"], "install-1");
    EXPECT_EQ(body["loginDeviceType"], "oxVexDesktop");
    EXPECT_EQ(body["redirectUrl"], loopback());
    EXPECT_EQ(body["oauthClientId"], GoogleSignInConfig::desktopClientId());
    // No code is left open at the provider, which shows that the control plane redeemed the one it
    // was sent.
    EXPECT_EQ(provider.liveCodes(), 0u);

    EXPECT_TRUE(standin.plane().knowsUserToken(storedToken().value_or("")));
    EXPECT_EQ(users.user()->email, "gina@g.test");
    ASSERT_FALSE(browser.pages.empty());
    EXPECT_TRUE(browser.pages.back().body.contains("You can return to Lumvale."));
    // The listener has to be gone as soon as the user is logged in, not just after the success
    // wait that follows.
    EXPECT_TRUE(portFree());
    // The success wait runs on the fake clock, so time has to be moved on here before the future
    // is awaited; real time passing would not end it.
    runThroughSuccessWait();
    EXPECT_EQ(routes(), (Stack{"/homePage"}));
    ASSERT_TRUE(test::runUntilComplete(done));
}

TEST_F(ThirdPartySignInTest, AppleSignsInThroughTheControlPlanesCallback) {
    provider.chooseIdentity("nia@n.test");
    openLogin({"/homePage"});
    const base::Future<void> done = press(OAuthProvider::apple);
    EXPECT_TRUE(logic->isAppleLoginLoading());
    ASSERT_TRUE(test::runUntil([&] { return users.loggedIn(); }));

    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(QUrl(QString::fromStdString(browser.opened[0])).path(), SignInProviderStandin::kApplePath);
    const Pairs query = queryOf(browser.opened[0]);
    ASSERT_EQ(query.size(), 6u);
    const std::string sentState = query[5].second;
    EXPECT_EQ(query, (Pairs{{"client_id", AppleSignInConfig::clientId()},
                            {"redirect_uri", AppleSignInConfig::redirectUrl()},
                            {"response_type", "code"},
                            {"response_mode", "form_post"},
                            {"scope", "name email"},
                            {"state", sentState}}));
    // For Apple the state has two parts, and the first 26 characters are the random one.
    EXPECT_TRUE(isState(sentState.substr(0, 26))) << sentState;
    EXPECT_EQ(sentState.substr(26), "__redirect__http%3A%2F%2F127.0.0.1%3A" + std::to_string(callbackPort.port()));
    EXPECT_EQ(AppleSignInConfig::redirectUrl(), "https://localhost:" + std::to_string(port) +
                                                    "/cloud-basic/cloud/v2/oauth/apple/callback?fromGoogle=true&path=/login");
    // Request 0 is the provider's page, 1 the form post to the control plane's callback, and 2 the
    // redirect from there to the loopback listener. Just the prefixes of the last two are
    // compared, as the rest varies from run to run.
    ASSERT_GE(browser.requests.size(), 3u);
    EXPECT_EQ(browser.requests[1].rfind("POST https://localhost:" + std::to_string(port) +
                                            "/cloud-basic/cloud/v2/oauth/apple/callback",
                                        0),
              0u);
    EXPECT_EQ(browser.requests[2].rfind(std::string("GET ") + loopback() + "/?code=", 0), 0u);

    const Json body = loginBody();
    EXPECT_EQ(keysOf(body), (std::vector<std::string>{"authorizationCode", "authorizationType", "deviceId",
                                                      "loginDeviceType", "systemType", "redirectUrl"}));
    EXPECT_EQ(body["authorizationType"], "apple");
    EXPECT_EQ(body["systemType"], "android");
    // Apple sends the control plane's callback address here, not the loopback one that Google
    // sends. It has to equal the redirect_uri of the authorization request.
    EXPECT_EQ(body["redirectUrl"], AppleSignInConfig::redirectUrl());
    EXPECT_EQ(users.user()->email, "nia@n.test");
    runThroughSuccessWait();
    EXPECT_EQ(routes(), (Stack{"/homePage"}));
    ASSERT_TRUE(test::runUntilComplete(done));
}

// The set drops duplicates, so a size of 50 means that no two of the fifty states were equal.
TEST_F(ThirdPartySignInTest, TheStateIsFreshForEveryAttempt) {
    std::set<std::string> states;
    for (int i = 0; i < 50; ++i) {
        const std::string state = ThirdPartyAuthService::_generateState();
        EXPECT_TRUE(isState(state)) << state;
        states.insert(state);
    }
    EXPECT_EQ(states.size(), 50u);
}

TEST_F(ThirdPartySignInTest, AStaleTabCannotEndTheSignInAndTheRealRedirectStillCompletesIt) {
    // With loads off, the fake browser records the address but does not fetch it. The flow stays
    // waiting for its callback, and the test decides what arrives and when.
    browser.loads = false;
    openLogin({"/homePage"});
    const base::Future<void> done = press(OAuthProvider::google);
    ASSERT_TRUE(test::runUntil([&] { return browser.opened.size() == 1; }));
    // This state has the right form, 26 characters from the allowed set, but is not the one sent
    // out. The request must therefore be turned down by comparing the value, not by its shape.
    browser.navigate(QUrl(QString::fromStdString(loopback() + "/?code=4%2Fold&state=0123456789abcdefghijklmnop")));
    // Waiting for the browser to go idle makes sure the stale request has been answered before the
    // checks; otherwise they could pass just because nothing had happened yet.
    ASSERT_TRUE(test::runUntil([&] { return browser.idle(); }));
    EXPECT_EQ(browser.pages.back().status, 200);
    EXPECT_TRUE(logic->isGoogleLoginLoading());
    EXPECT_EQ(requestCount(kOAuthLoginPath), 0);
    // Loading the recorded address now runs the genuine redirect, which shows that the listener
    // and its expected state survived the stale request.
    browser.navigate(QUrl(QString::fromStdString(browser.opened[0])));
    ASSERT_TRUE(test::runUntil([&] { return users.loggedIn(); }));
    runThroughSuccessWait();
    ASSERT_TRUE(test::runUntilComplete(done));
}

// What goes wrong before the control plane is asked.
enum class Mishap { declinedAtTheProvider, browserNotOpened, portTaken, noCallback };

// A flow that ends before the control plane is asked, and what the user sees.
struct FlowFailureCase {
    const char* name;
    OAuthProvider provider;
    Mishap mishap;
    // How long the test waits on the clock before the end (zero: it ends by itself).
    base::Duration wait;
    // A translation key; the test compares the toast with its translated text, less a final
    // period.
    const char* toastKey;
    // Whether the browser was asked to open an address, not whether it managed to. The fake
    // records the address even when opening fails.
    bool browserOpened;
};

class ThirdPartySignInFlowFailureTest : public ThirdPartySignInTest,
                                        public ::testing::WithParamInterface<FlowFailureCase> {
protected:
    // Must run before the button is pressed. It returns void because a fatal gtest assertion needs
    // that, and such a failure leaves just this function, so the test body would carry on.
    void arrange(Mishap mishap) {
        switch (mishap) {
            case Mishap::declinedAtTheProvider: provider.declineSignIns(true); break;
            case Mishap::browserNotOpened: browser.opens = false; break;
            case Mishap::portTaken:
                // Holding the port makes the flow's own listener fail to bind to it.
                ASSERT_TRUE(portHolder.listen(QHostAddress(QHostAddress::LocalHost), callbackPort.port()));
                break;
            case Mishap::noCallback: browser.loads = false; break;
        }
    }
};

TEST_P(ThirdPartySignInFlowFailureTest, EndsWithItsToastTheScreenIdleAndThePortClosed) {
    const FlowFailureCase& c = GetParam();
    arrange(c.mishap);
    openLogin({"/homePage"});
    const base::Future<void> done = press(c.provider);
    // The clock is moved once the browser has been asked to open, when the flow is waiting for its
    // callback. It stops one tick short of the time-out, where the screen must still be busy and
    // show no toast, and the last tick then ends the flow. This pins the limit from both sides.
    if (c.wait > base::Duration::zero()) {
        ASSERT_TRUE(test::runUntil([&] { return browser.opened.size() == 1; }));
        (*clock).advance(c.wait - base::Duration(1));
        EXPECT_TRUE(logic->isThirdPartyLoginLoading()) << "busy until the time-out";
        EXPECT_EQ(toastText(), "");
        (*clock).advance(base::Duration(1));
    }
    ASSERT_TRUE(test::runUntilComplete(done));
    EXPECT_EQ(toastText(), toasted(c.toastKey));
    EXPECT_FALSE(logic->isLoginBusy());
    EXPECT_EQ(browser.opened.size(), c.browserOpened ? 1u : 0u);
    EXPECT_EQ(requestCount(kOAuthLoginPath), 0);
    EXPECT_FALSE(storedToken());
    // In the port_taken case the test itself still holds the port, and the probe below would
    // report it as in use. For the other cases closing an idle server has no effect.
    portHolder.close();
    EXPECT_TRUE(portFree());
}

// port_taken is the one case where no address reaches the browser, because the listener is set up
// first. The waits use the service's own constants, so a changed limit moves the clock with it,
// although the 300 and 60 in the case names would then be out of date.
INSTANTIATE_TEST_SUITE_P(
    Ends, ThirdPartySignInFlowFailureTest,
    ::testing::Values(FlowFailureCase{"google_declined_at_the_provider", OAuthProvider::google,
                                      Mishap::declinedAtTheProvider, base::Duration::zero(), "oauth_callback_error", true},
                      FlowFailureCase{"apple_declined_at_the_provider", OAuthProvider::apple,
                                      Mishap::declinedAtTheProvider, base::Duration::zero(), "oauth_callback_error", true},
                      FlowFailureCase{"browser_not_opened", OAuthProvider::google, Mishap::browserNotOpened,
                                      base::Duration::zero(), "oauth_launch_browser_failed", true},
                      FlowFailureCase{"port_taken", OAuthProvider::apple, Mishap::portTaken, base::Duration::zero(),
                                      "oauth_server_error", false},
                      FlowFailureCase{"google_no_callback_within_300_s", OAuthProvider::google, Mishap::noCallback,
                                      ThirdPartyAuthService::kGoogleTimeout, "oauth_callback_error", true},
                      FlowFailureCase{"apple_no_callback_within_60_s", OAuthProvider::apple, Mishap::noCallback,
                                      ThirdPartyAuthService::kAppleTimeout, "oauth_callback_error", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A control-plane refusal after the browser came back, and the toast it shows.
struct RefusalCase {
    const char* name;
    OAuthProvider provider;
    // Scripted before the press, this answer takes the place of the control plane's own, so the
    // refusal does not depend on which accounts exist.
    ScriptedReply reply;
    // A translation key, or the text itself when `translatedKey` is false.
    const char* toast;
    // True sends the text through toasted(); false compares it as it stands, for messages that
    // come from the server.
    bool translatedKey;
};

class ThirdPartySignInRefusalTest : public ThirdPartySignInTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ThirdPartySignInRefusalTest, ShowsItsToastAndLeavesTheScreenIdle) {
    const RefusalCase& c = GetParam();
    provider.chooseIdentity("nia@n.test");
    standin.script(kOAuthLoginPath, c.reply);
    openLogin({"/homePage"});
    ASSERT_TRUE(test::runUntilComplete(press(c.provider)));
    // Exactly one request means that a refusal is not retried.
    EXPECT_EQ(requestCount(kOAuthLoginPath), 1);
    EXPECT_EQ(toastText(), c.translatedKey ? toasted(c.toast) : std::string(c.toast));
    EXPECT_FALSE(logic->isLoginBusy());
    EXPECT_FALSE(storedToken());
    EXPECT_FALSE(alert());
    // The login page is still on top, so the user can try again.
    EXPECT_EQ(routes(), (Stack{"/homePage", "/loginPage"}));
}

// The listed codes pick their toast by code and provider and ignore the server's "x". With the
// unlisted 40400 the message decides: " " counts as blank and gives the general failure text,
// while " Busy " is trimmed and shown as "Busy".
INSTANTIATE_TEST_SUITE_P(
    Codes, ThirdPartySignInRefusalTest,
    ::testing::Values(
        RefusalCase{"certification_failed", OAuthProvider::google, ScriptedReply{.code = 10000063, .msg = "x"},
                    "google_authentication_failed", true},
        RefusalCase{"user_information_failed", OAuthProvider::apple, ScriptedReply{.code = 10000064, .msg = "x"},
                    "apple_failed_get_user_info", true},
        RefusalCase{"binding_expired", OAuthProvider::apple, ScriptedReply{.code = 10000066, .msg = "x"},
                    "apple_binding_timeout", true},
        RefusalCase{"mailbox_bound", OAuthProvider::google, ScriptedReply{.code = 10000067, .msg = "x"},
                    "google_email_already_bound", true},
        RefusalCase{"already_linked", OAuthProvider::google, ScriptedReply{.code = 10000068, .msg = "x"},
                    "google_account_already_linked", true},
        RefusalCase{"unknown_code_without_message", OAuthProvider::google, ScriptedReply{.code = 40400, .msg = " "},
                    "google_login_failed", true},
        RefusalCase{"unknown_code_with_message", OAuthProvider::apple, ScriptedReply{.code = 40400, .msg = " Busy "},
                    "Busy", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThirdPartySignInTest, AnAddressWithAnAccountOpensTheBindingDialogWithTheTicket) {
    provider.chooseIdentity("ann@b.test");
    openLogin({"/homePage"});
    // The attempt completes while the dialog is still open, so the screen is idle beneath it and
    // the user's answer is handled afterwards.
    ASSERT_TRUE(test::runUntilComplete(press(OAuthProvider::google)));
    EXPECT_FALSE(logic->isLoginBusy());
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title().toStdString(), translated("auth_associatedAccountDetectedTitle"));
    EXPECT_EQ(alert()->contentText().toStdString(), translated("auth_associatedAccountDetectedContent"));
    EXPECT_EQ(alert()->confirmText(), "auth_bind");
    EXPECT_TRUE(alert()->showCancel());
    // Read before confirming, so that the code sent in the sign-in can be compared with the one
    // handed to the binding page.
    const Json sent = loginBody();
    // alert() gives access to a const model, but confirm() changes it; the cast lets the test act
    // as the user pressing the button.
    const_cast<AlertDialogModel*>(alert())->confirm();
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/bindEmailPage"; }));
    const QVariantMap arguments = navigator_.top()->arguments().toMap();
    // QVariantMap sorts its keys, so this list is alphabetical and says nothing about the order in
    // which the arguments were added.
    EXPECT_EQ(arguments.keys(), (QStringList{"email", "oauthBindTicket", "payload"}));
    EXPECT_EQ(arguments.value("email").toString(), "ann@b.test");
    EXPECT_EQ(arguments.value("oauthBindTicket").toString().left(5), "bind-");
    EXPECT_EQ(arguments.value("payload").value<Json>(), (Json{{"provider", "google"},
                                                              {"flow", "desktopBrowser"},
                                                              {"authorizationCode", sent["authorizationCode"]},
                                                              {"redirectUrl", loopback()},
                                                              {"oauthClientId", GoogleSignInConfig::desktopClientId()}}));
}

TEST_F(ThirdPartySignInTest, APaddedAddressIsTrimmedAndWithoutATicketTheTicketIsAbsent) {
    standin.script(kOAuthLoginPath,
                   ScriptedReply{.rawBody = R"({"code":10000065,"msg":"bind","info":"  ann@b.test  "})"});
    openLogin({"/homePage"});
    ASSERT_TRUE(test::runUntilComplete(press(OAuthProvider::apple)));
    ASSERT_TRUE(alert());
    const_cast<AlertDialogModel*>(alert())->confirm();
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/bindEmailPage"; }));
    const QVariantMap arguments = navigator_.top()->arguments().toMap();
    EXPECT_EQ(arguments.value("email").toString(), "ann@b.test");
    EXPECT_FALSE(arguments.contains("oauthBindTicket"));
    EXPECT_EQ(arguments.value("payload").value<Json>()["provider"], "apple");
}

TEST_F(ThirdPartySignInTest, ATwoFactorChallengeOpensThePageWithoutAFallbackAccountAndItsCheckSignsIn) {
    // Uses the id of the account added in the constructor, this time with the second step switched
    // on. It has to be in place before the button is pressed.
    standin.plane().addAccount({.id = "u-2",
                                .username = "gina",
                                .email = "gina@g.test",
                                .twoStepVerification = true,
                                .linkedProvider = "google"});
    test::await(app.deviceInfo.loadInfo());
    openLogin({"/homePage"});
    const base::Future<void> done = press(OAuthProvider::google);
    ASSERT_TRUE(test::runUntil([&] { return navigator_.currentName() == "/twoFactorAuthPage"; }));
    EXPECT_FALSE(logic->isLoginBusy()) << "idle beneath the page";
    const QVariantMap arguments = navigator_.top()->arguments().toMap();
    EXPECT_EQ(arguments.value("emailAddress").toString(), "gina@g.test");
    EXPECT_EQ(arguments.value("resendData").value<Json>(), (Json{{"email", "gina@g.test"}, {"username", "gina"}}));
    // The test plays the page's part: it submits the mailed code through the route's arguments,
    // and a good check returns success.
    EXPECT_EQ(submit(arguments, mailedTwoFactorCode(arguments, "gina@g.test")), (Json{{"success", true}}));
    // The check alone does not finish the sign-in; calling onSuccess, as the page would, lets the
    // login go on to store the token.
    arguments.value("onSuccess").value<TwoFactorSuccess>()(Json::object());
    ASSERT_TRUE(test::runUntil([&] { return users.loggedIn(); }));
    EXPECT_TRUE(standin.plane().knowsUserToken(storedToken().value_or("")));
    runThroughSuccessWait();
    EXPECT_EQ(routes(), (Stack{"/homePage"}));
    ASSERT_TRUE(test::runUntilComplete(done));
}

TEST_F(ThirdPartySignInTest, ClosingTheScreenWhileTheBrowserIsOpenEndsSilentlyAndFreesThePort) {
    browser.loads = false;
    openLogin({"/homePage"});
    const base::Future<void> done = press(OAuthProvider::apple);
    ASSERT_TRUE(test::runUntil([&] { return browser.opened.size() == 1; }));
    // Confirms that the listener really holds the port, without which the same check after closing
    // would prove nothing.
    EXPECT_FALSE(portFree());
    navigator_.pop();
    ASSERT_TRUE(test::runUntilComplete(done));
    // The controller is destroyed together with its screen, so nothing may go through logic from
    // here on.
    EXPECT_FALSE(logic);
    EXPECT_TRUE(portFree());
    (*clock).advance(ThirdPartyAuthService::kGoogleTimeout);
    // The clock has now passed the longer of the two time-outs, so a timer left behind by the
    // closed screen would have fired and shown a toast.
    EXPECT_EQ(toastText(), "");
    EXPECT_EQ(routes(), (Stack{"/homePage"}));
}

TEST_F(ThirdPartySignInTest, WhileOneSignInRunsEveryOtherIsIgnored) {
    browser.loads = false;
    openLogin({"/homePage"});
    const base::Future<void> google = press(OAuthProvider::google);
    ASSERT_TRUE(test::runUntil([&] { return browser.opened.size() == 1; }));
    // The ignored press still returns a future, and it completes without waiting for the Google
    // attempt. The password sign-in below behaves in the same way and sends no request.
    ASSERT_TRUE(test::runUntilComplete(press(OAuthProvider::apple)));
    ASSERT_TRUE(test::runUntilComplete(signIn(QStringLiteral("ann"), QString::fromLatin1(kPassword))));
    EXPECT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(requestCount(kLoginPath), 0);
    EXPECT_TRUE(logic->isGoogleLoginLoading());
    EXPECT_FALSE(logic->isAppleLoginLoading());
    // The first attempt is then finished normally, which shows that the ignored ones left its
    // listener and state untouched.
    browser.navigate(QUrl(QString::fromStdString(browser.opened[0])));
    ASSERT_TRUE(test::runUntil([&] { return users.loggedIn(); }));
    runThroughSuccessWait();
    ASSERT_TRUE(test::runUntilComplete(google));
}

}  // namespace
}  // namespace lumvale
