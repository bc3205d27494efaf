#pragma once
// The sign-in screen's controller on its route, against the control-plane stand-in
// over TLS, with the real navigator and route table (the two-factor, forgotten-password,
// code and account entry, account-binding, password and web pages' controllers included),
// stores in memory, the user controller, the toast layer, the alert dialogs, the system
// clipboard, the fake clock, the fake browser and a URL launcher that waits to be answered.
#include "app/common/langs/current_language.h"
#include "app/common/langs/translation_library.h"
#include "app/controller/user_controller.h"
#include "app/pages/login/bind_email/bind_email_binding.h"
#include "app/pages/login/login_home/login_home_logic.h"
#include "app/pages/login/reset_password/reset_password_first_binding.h"
#include "app/pages/login/reset_password/reset_password_second_binding.h"
#include "app/common/clipboard_text_reader.h"
#include "app/pages/login/enter_account/enter_account_binding.h"
#include "app/pages/login/enter_code/enter_code_binding.h"
#include "app/pages/login/forget_password/forget_password_binding.h"
#include "app/pages/login/two_factor/two_factor_auth_logic.h"
#include "app/pages/login/two_factor/two_factor_login_challenge.h"
#include "app/pages/personal/web_page/web_pages.h"
#include "app/pages/login/third_party/apple_sign_in_service.h"
#include "app/provider/translation_library_port.h"
#include "app/routes/app_router.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "app/widgets/after_next_frame.h"
#include "app/widgets/theme/ox_app_toast.h"
#include "base/async/combinators.h"
#include "base/async/fake_clock.h"
#include "tests/app/network/servers/network/service_fixture.h"
#include "tests/support/fake_browser.h"
#include "tests/support/linux/held_loopback_port.h"
#include "tests/support/recording_url_launcher.h"
#include "tests/support/run_loop.h"

#include <QPointer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace lumvale::login_test {

using namespace std::chrono_literals;
using base::Json;

constexpr const char* kLoginPath = "/cloud-basic/cloud/v2/auth/login";
constexpr const char* kUserPath = "/cloud-basic/cloud/v2/user";
constexpr const char* kCheckPath = "/cloud-basic/cloud/v2/user/check";
constexpr const char* kPassword = "s3cret-pass";

using Stack = std::vector<std::string>;

class LoginHomeTest : public service_test::ServiceFixture {
protected:
    LoginHomeTest() {
        standin.plane().addAccount({.id = "u-1", .username = "ann", .email = "ann@b.test", .password = kPassword});
    }

    // An alert still open would resume its opener after the fixture is gone: close it here.
    void TearDown() override {
        webLauncher.answerAll(false);
        while (alert()) navigator_.pop();
        // The opener resumes on a later turn, before a turn queued after it.
        bool drained = false;
        const auto drain = [&]() -> base::Future<void> {
            co_await base::completed();
            drained = true;
        };
        const base::Future<void> turn = drain();
        ASSERT_TRUE(test::runUntil([&] { return drained; }));
        // A sign-in hands the profile to the user controller, which writes it on its own;
        // writes of one key are chained, so a later write of it ends after those.
        ASSERT_TRUE(test::runUntilComplete(storage->auth().saveUserInfo(users.user())));
    }

    // Opens `route` on top of `below` (none: as the only route); completes with its result.
    base::Future<QVariant> openOver(const Stack& below, const char* route, const QVariant& arguments = {}) {
        for (std::size_t i = 0; i < below.size(); ++i) {
            const QString name = QString::fromStdString(below[i]);
            i == 0 ? (void)router.pushAndRemoveAll(name) : (void)router.push(name);
        }
        const QString name = QString::fromLatin1(route);
        return below.empty() ? router.pushAndRemoveAll(name, arguments) : router.push(name, arguments);
    }
    // Opens the screen on top of `below` (none: as the only route), as the route table does.
    void openLogin(const Stack& below, const QVariant& arguments = {}, const char* route = "/loginPage") {
        loginResult = openOver(below, route, arguments);
        logic = qobject_cast<LoginHomeLogic*>(router.find(QStringLiteral("LoginHomeLogic")));
        ASSERT_TRUE(logic);
    }
    // Signs `username` in as a finished sign-in leaves it: token and account stored.
    void signInAs(const std::string& username) {
        test::await(storage->auth().saveUserToken(standin.plane().signIn(username)));
        const auto info = test::await(app.cloud.getUserInfo());
        ASSERT_TRUE(info.successed()) << info.msg;
        users.updateUserInfo(User::fromJson(*info.data));
        ASSERT_TRUE(users.loggedIn());
    }
    base::Future<void> signIn(const QString& name, const QString& password) {
        logic->onUserNameChanged(name);
        logic->onPasswordChanged(password);
        return logic->handleLogin();
    }
    Stack routes() const {
        Stack names;
        for (const auto& route : navigator_.stack()) names.push_back(route->name().toStdString());
        return names;
    }
    int routeId(std::size_t index) const { return navigator_.stack().at(index)->id(); }
    // The text the user sees in the toast layer; empty when nothing was shown.
    std::string toastText() const { return toast.notificationId() == 0 ? "" : toast.message().toStdString(); }
    const AlertDialogModel* alert() const {
        const Route* top = navigator_.top();
        return top && top->kind() == RouteKind::dialog ? qobject_cast<AlertDialogModel*>(top->controller()) : nullptr;
    }
    std::optional<std::string> storedToken() const { return storage->auth().userToken(); }
    // The form fields of the latest sign-in request, in the order sent, decoded.
    std::vector<std::pair<std::string, std::string>> sentForm() const {
        std::vector<std::pair<std::string, std::string>> fields;
        const QUrlQuery form(QString::fromUtf8(standin.requestsTo(kLoginPath).back().body));
        for (const auto& [key, value] : form.queryItems(QUrl::FullyDecoded)) {
            fields.emplace_back(key.toStdString(), value.toStdString());
        }
        return fields;
    }
    std::string sentPassword() const {
        for (const auto& [key, value] : sentForm()) {
            if (key == "password") return control_plane_test::signatureKey()->decrypt(QByteArray::fromStdString(value)).value_or("?");
        }
        return "";
    }
    // What the two-factor page sends: its "verifyData", the code and the page's own keys.
    static Json submission(const QVariantMap& arguments, const std::string& code) {
        Json sent = arguments.value("verifyData").value<Json>();
        sent["code"] = code;
        sent["type"] = "email";
        sent["trustDevice"] = false;
        return sent;
    }
    // The page's submission of `code`, as the page makes it.
    Json submit(const QVariantMap& arguments, const std::string& code) {
        return test::await(arguments.value("onSubmit").value<TwoFactorSubmit>()(submission(arguments, code)));
    }
    // Asks for the code by mail as the page does, and reads it at `address` as the user does.
    std::string mailedTwoFactorCode(const QVariantMap& arguments, const std::string& address) {
        const auto sent = test::await(app.cloud.appSend2FAEmailCodeReq(arguments.value("resendData").value<Json>()));
        EXPECT_TRUE(sent.successed()) << sent.msg;
        return standin.plane().mailbox().latestCode(address, TwoStepVerification::kMailKind).value_or("");
    }
    // Runs until the success path waits its 500 ms, then checks that nothing moves a
    // millisecond before it ends.
    void runThroughSuccessWait() {
        ASSERT_TRUE(test::runUntil([&] { return successWaits == 1; }));
        const Stack before = routes();
        (*clock).advance(499ms);
        EXPECT_EQ(routes(), before) << "before the 500 ms are over";
        EXPECT_TRUE(logic && logic->isLoginBusy()) << "busy while it navigates away";
        (*clock).advance(1ms);
    }

    base::ScopedFakeClock clock;
    CurrentLanguage language;
    TranslationLibrary library{language};
    TranslationLibraryPort textPort{library};
    AppNavigator navigator_;
    AppToast toast{*clock, library};
    OxAlertDialog alerts{navigator_, *clock};
    UserController users{&storage->auth()};
    AppleSignInService appleSignIn;
    test::FakeBrowser browser;
    // The sign-in callback listener's port, of this test alone.
    const test::HeldLoopbackPort callbackPort;
    LoginHomeServices services{app.cloud, &storage->auth(), &users, router, toast, alerts, textPort,
                               app.deviceInfo, "install-1", *clock, &appleSignIn, &browser, callbackPort.port()};
    int successWaits = 0;
    // The default operations, with the success wait counted so that a test advances
    // the clock only once the wait has begun.
    LoginHomeOperations operations{.delay = [this](base::Duration wait) {
        successWaits += wait == LoginHomeLogic::kSuccessWait ? 1 : 0;
        return base::delay(wait, *clock);
    }};
    SystemClipboardTextReader clipboard;
    // Where the policy pages' addresses go; a launch waits until the test answers it.
    test::RecordingUrlLauncher webLauncher;
    // Without a window: on the next turn. Screen tests run it after their window's frame.
    std::function<void(std::function<void()>)> afterNextFrame = [](std::function<void()> task) {
        runAfterNextFrame(static_cast<QWindow*>(nullptr), std::move(task));
    };
    AppRouter router{navigator_,
                     {{QStringLiteral("LoginHomeLogic"),
                       [this](const QVariant& arguments) {
                           auto made = std::make_unique<LoginHomeLogic>(services, arguments, operations);
                           made->onInit();
                           return made;
                       }},
                      {QStringLiteral("EnterCodeLogic"), EnterCodeBinding(router).factory()},
                      {QStringLiteral("EnterAccountLogic"), EnterAccountBinding::factory()},
                      {QStringLiteral("WebPageLogic"),
                       [this](const QVariant& arguments) {
                           return std::make_unique<WebPagesState>(webLauncher, navigator_,
                                                                  arguments.toMap().value(QStringLiteral("url")).toString());
                       }},
                      {QStringLiteral("ForgetPasswordLogic"),
                       ForgetPasswordBinding({.cloud = app.cloud, .router = router, .toasts = toast, .texts = textPort})
                           .factory()},
                      {QStringLiteral("ResetPasswordFirstLogic"),
                       ResetPasswordFirstBinding({.cloud = app.cloud, .router = router, .toasts = toast, .texts = textPort})
                           .factory()},
                      {QStringLiteral("ResetPasswordSecondLogic"),
                       ResetPasswordSecondBinding({.cloud = app.cloud,
                                                   .auth = &storage->auth(),
                                                   .users = &users,
                                                   .router = router,
                                                   .toasts = toast,
                                                   .texts = textPort})
                           .factory()},
                      {QStringLiteral("BindEmailLogic"),
                       BindEmailBinding({.cloud = app.cloud,
                                         .auth = &storage->auth(),
                                         .users = &users,
                                         .router = router,
                                         .toasts = toast,
                                         .texts = textPort,
                                         .deviceInfo = app.deviceInfo,
                                         .installationId = "install-1"})
                           .factory()},
                      {QStringLiteral("TwoFactorAuthLogic"),
                       [this](const QVariant& arguments) {
                           return std::make_unique<TwoFactorAuthLogic>(
                               TwoFactorAuthServices{.cloud = app.cloud,
                                                     .router = router,
                                                     .toasts = toast,
                                                     .clipboard = clipboard,
                                                     .texts = textPort,
                                                     .clock = *clock,
                                                     .afterNextFrame = [this](std::function<void()> task) {
                                                         afterNextFrame(std::move(task));
                                                     }},
                               arguments);
                       }}},
                     [] { return 800.0; }};
    base::Future<QVariant> loginResult;
    QPointer<LoginHomeLogic> logic;
};

}  // namespace lumvale::login_test
