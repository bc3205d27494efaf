/*
 * Runs the sign-in screen: a password login and a Google or Apple login send a request, and both
 * meet in one success path that saves the token, loads the account, waits and then navigates.
 * Refusals branch into a toast, a notice or the two-factor page, whose accepted check joins the
 * same success path. Three loading flags are shared by all flows and let one attempt run at a
 * time. The controller can be deleted with its route at any suspension, so the coroutines hold a
 * QPointer and test it before they touch members again.
 */
#include "app/pages/login/login_home/login_home_logic.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/network/_models/model_json.h"
#include "app/pages/login/auth_log_tag.h"
#include "app/pages/login/login_home/login_error_code.h"
#include "app/pages/login/login_home/login_route_args.h"
#include "app/pages/login/login_home/prevent_auto_replace_formatter.h"
#include "app/pages/login/sign_in_support.h"
#include "app/pages/login/third_party/oauth_callback_server.h"
#include "app/pages/login/third_party/oauth_errors.h"
#include "app/pages/login/third_party/third_party_auth_service.h"
#include "app/pages/login/two_factor/two_factor_login_challenge.h"
#include "app/routes/app_router.h"
#include "app/utils/desktop_info_util.h"
#include "app/utils/basic_text_input_formatters.h"
#include "app/utils/logan/logan.h"
#include "app/utils/no_chinese_text_input_formatter.h"
#include "app/utils/text_util.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "base/async/combinators.h"

#include <exception>
#include <memory>

namespace lumvale {

namespace {

constexpr const char* kHomeRoute = "/homePage";
// Only compared with the previous route's name after a sign-in; nothing here opens it.
constexpr const char* kLoginUserNameRoute = "/loginUserNamePage";
constexpr const char* kTwoFactorRoute = "/twoFactorAuthPage";
constexpr const char* kForgetPasswordRoute = "/forgetPasswordPage";
constexpr const char* kSignUpRoute = "/signUpPage";
constexpr const char* kBindEmailRoute = "/bindEmailPage";

QString routeName(const char* name) { return QString::fromLatin1(name); }

// The operations the owner left empty, over the real services.
LoginHomeOperations withDefaults(LoginHomeOperations ops, const LoginHomeServices& s) {
    // The default operations capture references to the services, not copies, so the services must
    // outlive the controller and any operation still held by a running call.
    CloudService& cloud = s.cloud;
    // An operation the owner supplied is kept. After this function every member is filled, which
    // is why the rest of the class calls them without testing for empty ones.
    if (!ops.appLoginReq) ops.appLoginReq = [&cloud](base::Json body) { return cloud.appLoginReq(std::move(body)); };
    if (!ops.appCheck2FAReq) {
        ops.appCheck2FAReq = [&cloud](base::Json body) { return cloud.appCheck2FAReq(std::move(body)); };
    }
    if (!ops.appOAuthLoginReq) {
        ops.appOAuthLoginReq = [&cloud](base::Json body, int timeoutMs) {
            return cloud.appOAuthLoginReq(std::move(body), timeoutMs);
        };
    }
    if (!ops.getUserInfo) ops.getUserInfo = [&cloud] { return cloud.getUserInfo(); };
    if (!ops.saveUserToken) ops.saveUserToken = sign_in_support::savingUserToken(s.auth);
    if (!ops.updateUserInfo) ops.updateUserInfo = sign_in_support::updatingUserInfo(s.users);
    AppToastPort& toasts = s.toasts;
    if (!ops.showFailure) ops.showFailure = [&toasts](const std::string& text) { toasts.showFailure(text); };
    if (!ops.showSuccess) ops.showSuccess = [&toasts](const std::string& text) { toasts.showSuccess(text); };
    if (!ops.showNotice) {
        ops.showNotice = [&alerts = s.alerts](const QString& title, const QString& content, const QString& confirmKey,
                                              std::function<void()> onConfirm, bool showCancel) {
            // The alert runs on its own and its result is not awaited, so showNotice returns at
            // once and the choice comes back only through onConfirm. The title moves behind the
            // content and callback in this call.
            base::spawn(alerts.showReplacing(confirmKey, content, std::move(onConfirm), title,
                                             QStringLiteral("base_cancel"), std::nullopt, {}, showCancel));
        };
    }
    if (!ops.delay) ops.delay = [&clock = s.clock](base::Duration wait) { return base::delay(wait, clock); };
    AppRouter& router = s.router;
    AppNavigator& navigator = router.navigator();
    if (!ops.toNamed) {
        // The future yields the value the opened page closes with; the two-factor flow depends on
        // that.
        ops.toNamed = [&router](const QString& route, const QVariant& arguments) { return router.push(route, arguments); };
    }
    if (!ops.back) ops.back = [&navigator](const QVariant& result) { navigator.pop(result); };
    if (!ops.popUntilNamed) {
        ops.popUntilNamed = [&navigator](const QString& route) {
            navigator.popUntil([route](const Route& top) { return top.name() == route; });
        };
    }
    if (!ops.offAllNamed) {
        ops.offAllNamed = [&router](const QString& route) { (void)router.pushAndRemoveAll(route); };
    }
    if (!ops.canPop) ops.canPop = [&navigator] { return navigator.canPop(); };
    if (!ops.currentRoute) ops.currentRoute = [&navigator] { return navigator.currentName(); };
    if (!ops.previousRoute) {
        ops.previousRoute = [&navigator] {
            const auto& stack = navigator.stack();
            // The entry below the top one: with "/homePage" under "/loginPage" the size is 2 and
            // index 0 gives "/homePage". A stack of one or none gives an empty name, which keeps
            // the index from wrapping below zero.
            return stack.size() < 2 ? QString() : stack[stack.size() - 2]->name();
        };
    }
    return ops;
}

}  // namespace

// The defaults are built from the `services` parameter rather than from the member, so they don't
// depend on the order in which the members are declared. The callback server is handed over to the
// auth service, which owns it from then on.
LoginHomeLogic::LoginHomeLogic(LoginHomeServices services, QVariant routeArguments, LoginHomeOperations operations,
                               QObject* parent)
    : QObject(parent),
      _services(services),
      _ops(withDefaults(std::move(operations), services)),
      _authService(std::make_unique<ThirdPartyAuthService>(
          services.appleSignIn, std::make_unique<OAuthCallbackServer>(services.clock, services.oauthCallbackPort),
          services.urlLauncher)),
      _routeArguments(std::move(routeArguments)),
      _userNameFormatters(NoChineseTextInputFormatter::append(
          TextInputFormatters{std::make_shared<const PreventIOSAutoReplaceFormatter>()})),
      _passwordFormatters(sign_in_support::passwordFormatters()) {
    // The same text as LoginHomeBinding::kRegistration; keep the two in step.
    setObjectName(QStringLiteral("LoginHomeLogic"));
}

QVariantMap LoginHomeLogic::formatUserNameEdit(const QString& oldText, int oldCaret, const QString& newText,
                                               int newCaret) const {
    return formatCaretEdit(_userNameFormatters, oldText, oldCaret, newText, newCaret);
}

QVariantMap LoginHomeLogic::formatPasswordEdit(const QString& oldText, int oldCaret, const QString& newText,
                                               int newCaret) const {
    return formatCaretEdit(_passwordFormatters, oldText, oldCaret, newText, newCaret);
}

// Starts the coroutine without waiting, for callers that can't await. A repeated press ends at the
// busy test inside handleLogin.
void LoginHomeLogic::login() { base::spawn(handleLogin()); }

void LoginHomeLogic::googleLogin() { base::spawn(onGoogleLoginPressed()); }

void LoginHomeLogic::appleLogin() { base::spawn(onAppleLoginPressed()); }

LoginHomeLogic::~LoginHomeLogic() { (void)_authService->dispose(); }

// Kept out of the constructor, so whoever makes the controller must call it once; LoginHomeBinding
// does so before it hands the controller over.
void LoginHomeLogic::onInit() { base::spawn(_refreshAppleSignInAvailability()); }

base::Future<void> LoginHomeLogic::_refreshAppleSignInAvailability() {
    // The pointer is taken before the wait because the route may delete the controller while the
    // check runs. Until the answer arrives the availability keeps its initial value.
    const QPointer<LoginHomeLogic> self(this);
    const base::Future<bool> available = _authService->isAppleSignInAvailable();
    const bool result = co_await available;
    if (!self) co_return;
    _appleSignInAvailable = result;
    emit stateChanged();
}

void LoginHomeLogic::setShowPassword(bool shown) {
    // Setting the same value again emits nothing.
    if (_showPassword == shown) return;
    _showPassword = shown;
    emit stateChanged();
}

void LoginHomeLogic::onUserNameChanged(const QString& text) {
    // Stored exactly as typed; trimming happens at validation and when the request is built. The
    // error goes at the first edit and is not judged again until the next login.
    _userName = text;
    _userNameError = false;
    emit stateChanged();
}

void LoginHomeLogic::onPasswordChanged(const QString& text) {
    _password = text;
    _passwordError = false;
    _passwordErrorText.clear();
    emit stateChanged();
}

// Both fields are judged on each call, so an empty account and a bad password show their errors
// together. An account of blanks counts as empty.
bool LoginHomeLogic::validateLoginInputs() {
    _userNameError = _userName.trimmed().isEmpty();
    _passwordError = false;
    _passwordErrorText.clear();
    // The password's length counts its blanks; only the sent text is trimmed.
    _passwordErrorText = sign_in_support::passwordEntryError(_password);
    _passwordError = !_passwordErrorText.isEmpty();
    emit stateChanged();
    return !_userNameError && !_passwordError;
}

base::Future<void> LoginHomeLogic::handleLogin() {
    // The busy test comes first, so a press during a running attempt neither validates again nor
    // changes the shown errors.
    if (isLoginBusy() || !validateLoginInputs()) co_return;
    // Set before the first suspension; otherwise a second press during that wait would pass the
    // busy test and send a second request.
    _setLoginLoading(true);
    const QPointer<LoginHomeLogic> self(this);
    co_await base::completed();
    if (!self) co_return;

    // Stays false for a refusal, a failed encryption or an unfinished second factor, and so
    // decides at the end whether the screen becomes usable again.
    bool keepBusy = false;
    std::exception_ptr unexpected;
    try {
        const std::optional<std::string> password =
            sign_in_support::encryptForRequest(_password.trimmed(), _ops.showFailure, _services.texts, "LoginHome");
        // Without an encrypted password no request is sent, and the attempt goes straight to its
        // ending, which clears the busy state.
        if (password) {
            const base::Json body{{"name", _userName.trimmed().toStdString()},
                                  {"password", *password},
                                  {"deviceId", _services.installationId},
                                  {"loginType", "oxVexDesktop"}};
            CloudService::Response reply = co_await _ops.appLoginReq(body);
            // A reply that arrives after the controller has gone is dropped here, before any
            // member is read.
            if (!self) co_return;
            if (reply.successed()) {
                keepBusy = true;
                co_await _completeLoginSuccess(std::move(reply));
            } else {
                // Cleared before a dialog or the two-factor page opens, so the screen isn't left
                // busy behind it. The two-factor flow sets it again once the check has passed.
                _stopLoginLoading();
                const std::optional<LoginErrorCode> known = LoginErrorCode::fromCode(reply.code);
                // Both conditions must hold. A reply with code -2010 that doesn't ask for the
                // two-factor page matches none of the later branches and ends in the toast with
                // that code's own message.
                if (known == LoginErrorCode::twoFAVerify && TwoFactorLoginChallenge::shouldOpen(reply)) {
                    keepBusy = co_await _openCredentialTwoFactorAuth(std::move(reply));
                } else if (known == LoginErrorCode::oauthToGoogleLogin) {
                    _showThirdPartyAccountDialog(reply);
                } else if (known == LoginErrorCode::oauthNeedSetPassword) {
                    _showSetPasswordDialog();
                } else {
                    // Takes the codes with no dialog of their own, such as -2001 and 10001053, and
                    // every code the table doesn't know.
                    _showLoginFailureToast(reply);
                }
            }
        }
    } catch (...) {
        // Held back so that the busy state is settled first; the error then goes on to whoever
        // awaits this call.
        unexpected = std::current_exception();
    }
    // The success path may have navigated away and deleted the controller, so it is tested once
    // more.
    if (self) endLoginAttempt(keepBusy);
    if (unexpected) std::rethrow_exception(unexpected);
}

void LoginHomeLogic::handleForgotPassword() { (void)_ops.toNamed(routeName(kForgetPasswordRoute), {}); }

void LoginHomeLogic::handleSignup() { (void)_ops.toNamed(routeName(kSignUpRoute), {}); }

// Each action the caller supplies replaces the matching operation; an empty one falls back to it.
// A forced-logout login returns to the hub without asking whether the page can be popped.
void LoginHomeLogic::handleBack(BackActions actions) {
    if (isForcedLogoutDrawerLoginFlow(_routeArguments)) {
        actions.returnToHub ? actions.returnToHub() : _returnToHubRoute();
        return;
    }
    const bool canPop = actions.canPopLoginPage ? actions.canPopLoginPage() : _ops.canPop();
    if (!canPop) {
        // With nothing below this page to return to, the home route is opened in place of the
        // whole stack.
        actions.offAllNamed ? actions.offAllNamed(routeName(kHomeRoute)) : _ops.offAllNamed(routeName(kHomeRoute));
    } else {
        // Closes with an invalid QVariant, while a successful sign-in closes with true, so the
        // opener can tell the two apart.
        actions.back ? actions.back() : _ops.back(QVariant());
    }
}

// With `keepBusy` the flags are touched only when none reports busy: during a Google login the
// Google flag stays as it is and the password flag isn't added to it.
void LoginHomeLogic::endLoginAttempt(bool keepBusy) {
    if (!keepBusy) {
        _stopLoginLoading();
    } else if (!isLoginBusy()) {
        _setLoginLoading(true);
    }
}

// Clears all three flags, so callers needn't know which button started the attempt, and emits one
// signal for the lot.
void LoginHomeLogic::_stopLoginLoading() {
    _isLoginLoading = false;
    _isGoogleLoginLoading = false;
    _isAppleLoginLoading = false;
    emit stateChanged();
}

void LoginHomeLogic::_setLoginLoading(bool loading) {
    _isLoginLoading = loading;
    emit stateChanged();
}

base::Future<void> LoginHomeLogic::_completeLoginSuccess(CloudService::Response reply) {
    co_await _onLoginSuccess(std::move(reply));
}

// The shared end of the password, provider and two-factor logins. The order is fixed: store the
// session, wait, then navigate, with a test after each wait because leaving the screen in between
// cancels the navigation.
base::Future<void> LoginHomeLogic::_onLoginSuccess(CloudService::Response reply) {
    endLoginAttempt(true);
    const QPointer<LoginHomeLogic> self(this);
    co_await _persistLoginSession(std::move(reply));
    if (!self) co_return;
    co_await _ops.delay(kSuccessWait);
    if (!self) co_return;
    _finishSuccessfulLogin();
}

base::Future<void> LoginHomeLogic::_persistLoginSession(CloudService::Response reply) {
    // Shown before the token is saved and the account is loaded, so it reports the accepted login
    // and not the end of these steps.
    _ops.showSuccess(text("auth_loginSuccess"));
    const QPointer<LoginHomeLogic> self(this);
    // The account is loaded even when the screen closes meanwhile: the token is kept
    // by then, and the account belongs with it.
    const auto getUserInfo = _ops.getUserInfo;
    const auto updateUserInfo = _ops.updateUserInfo;
    // The account is asked for only once the save has finished.
    co_await _ops.saveUserToken(sign_in_support::tokenOf(reply));
    const CloudService::Response info = co_await getUserInfo();
    if (!self || !info.successed() || !info.data) co_return;
    try {
        updateUserInfo(User::fromJson(*info.data));
    } catch (const JsonTypeError& error) {
        // An unreadable record leaves the shown account as it was; the token stays.
        Logan::error(std::string("LoginHome: user record not read: ") + error.what(), std::string("LoginHome"), true);
    }
}

// Picks where a signed-in user lands. The forced flows are tested first and ignore the previous
// route: one pops back to the home route, the other replaces the whole stack with it.
void LoginHomeLogic::_finishSuccessfulLogin() {
    // Every branch may remove this controller's route: nothing runs after the navigation.
    if (isForcedLogoutDrawerLoginFlow(_routeArguments)) {
        _returnToHubRoute();
        return;
    }
    if (isForcedUserTokenExpiredLoginFlow(_routeArguments)) {
        _ops.offAllNamed(routeName(kHomeRoute));
        return;
    }
    const QString previous = _ops.previousRoute().trimmed();
    const QString current = _ops.currentRoute().trimmed();
    // Going back needs a named page below that is not a login page. From "/loginPage" over
    // "/homePage" it closes with true; over "/loginUserNamePage", or over a second "/loginPage",
    // it opens home instead, since going back would show another login.
    if (_ops.canPop() && !previous.isEmpty() && previous != current && previous != routeName(kLoginUserNameRoute)) {
        _ops.back(QVariant(true));
        return;
    }
    _ops.offAllNamed(routeName(kHomeRoute));
}

// Pops down to the home route that is already on the stack, unlike offAllNamed, which opens a new
// one.
void LoginHomeLogic::_returnToHubRoute() { _ops.popUntilNamed(routeName(kHomeRoute)); }

base::Future<bool> LoginHomeLogic::_openCredentialTwoFactorAuth(CloudService::Response reply) {
    // The typed account goes along as the fallback; a provider login has no typed account and
    // passes none.
    return _openTwoFactorPage(std::move(reply), _userName.trimmed().toStdString());
}

base::Future<bool> LoginHomeLogic::_openTwoFactorAuth(CloudService::Response reply) {
    return _openTwoFactorPage(std::move(reply), std::nullopt);
}

base::Future<bool> LoginHomeLogic::_openTwoFactorPage(CloudService::Response reply,
                                                      std::optional<std::string> fallbackAccount) {
    // A slot shared between the check callback given to the page and this coroutine, which is
    // suspended while the page is open. It starts empty and is read after the page closes.
    const sign_in_support::KeptCheckReply kept = std::make_shared<std::optional<CloudService::Response>>();
    const QVariantMap arguments = TwoFactorLoginChallenge::buildArguments(
        reply, sign_in_support::keepingCheckSubmit(_ops.appCheck2FAReq, kept),
        sign_in_support::closingWithTrue(_ops.back), _services.deviceInfo.clientName(), fallbackAccount);

    const QPointer<LoginHomeLogic> self(this);
    // Resumes only when the two-factor page closes, with that page's result.
    const QVariant result = co_await _ops.toNamed(routeName(kTwoFactorRoute), arguments);
    // Success needs the result true and a kept reply. Leaving the page by going back yields no
    // true, so the caller gets false and ends the attempt as not busy.
    if (!self || result != QVariant(true) || !kept->has_value()) co_return false;
    // Both callers cleared the busy state before the page opened, so it is set again for the
    // success path.
    _setLoginLoading(true);
    // The token is taken from the check's reply, not from the refusal that opened the page.
    co_await _onLoginSuccess(**kept);
    co_return true;
}

void LoginHomeLogic::_showLoginFailureToast(const CloudService::Response& reply) {
    // Code -2001 shows its table text whatever the server wrote; an unknown code with a blank
    // message shows the no-network tip.
    _ops.showFailure(resolveLoginFailureMessage(reply.code, text("base_noNetworkTip"), reply.msg));
}

void LoginHomeLogic::_showSetPasswordDialog() {
    // The dialog may still be open when this controller is deleted, so the callback holds a weak
    // pointer and does nothing then.
    const QPointer<LoginHomeLogic> self(this);
    // Title and content are passed already translated, the confirm button as its key.
    _ops.showNotice(QString::fromStdString(text("auth_notice")),
                    QString::fromStdString(text("auth_noPasswordSetPleaseResetViaForgotPassword")),
                    QStringLiteral("auth_setPassword"),
                    [self] {
                        if (self) self->handleForgotPassword();
                    },
                    /*showCancel=*/true);
}

void LoginHomeLogic::_showThirdPartyAccountDialog(const CloudService::Response& reply) {
    QString content = QString::fromStdString(text("auth_thirdPartyLinkedEmailUseGoogleLogin"));
    // The text carries a placeholder for the provider's name. A reply without a response passes a
    // null body, which gives "Google".
    content.replace(QStringLiteral("@provider@"),
                    QString::fromStdString(resolveThirdPartyLoginProviderLabel(reply.response ? reply.response->data
                                                                                              : base::Json())));
    // A plain notice: no confirm action and no cancel button.
    _ops.showNotice(QString::fromStdString(text("auth_notice")), content, QStringLiteral("base_ok"), {},
                    /*showCancel=*/false);
}

base::Future<void> LoginHomeLogic::onGoogleLoginPressed() { return _thirdPartyLogin(OAuthProvider::google); }

base::Future<void> LoginHomeLogic::onAppleLoginPressed() { return _thirdPartyLogin(OAuthProvider::apple); }

// Gets the provider's credentials first and submits them second. Unlike handleLogin, it turns a
// standard exception into a toast instead of passing it on to the caller.
base::Future<void> LoginHomeLogic::_thirdPartyLogin(OAuthProvider provider) {
    if (isLoginBusy()) co_return;
    (provider == OAuthProvider::google ? _isGoogleLoginLoading : _isAppleLoginLoading) = true;
    emit stateChanged();
    const QPointer<LoginHomeLogic> self(this);
    bool keepBusy = false;
    // The failure's text, or empty for a silent end (cancelled, or the screen is gone).
    std::string failure;
    try {
        const base::Future<OAuthPayload> flow =
            provider == OAuthProvider::google ? _authService->signInWithGoogle() : _authService->signInWithApple();
        OAuthPayload payload = co_await flow;
        // If the screen closed while the provider's flow ran, the credentials are dropped and no
        // login request is sent.
        if (self) {
            const base::Future<bool> submitted = _submitLogin(std::move(payload));
            keepBusy = co_await submitted;
        }
    } catch (const OAuthAuthException& error) {
        // A cancelled sign-in leaves the text empty, so the attempt ends without a toast.
        if (self && error.kind() != OAuthErrorKind::cancelled) failure = error.displayMessage(_services.texts);
    } catch (const std::exception& error) {
        // The detail goes to the log only; the user sees a general text.
        Logan::error(std::string("LoginLogic: third-party sign-in failed: ") + error.what(), std::string(kAuthLogTag));
        if (self) failure = text("auth_unknown_error");
    }
    if (!self) co_return;
    if (!failure.empty()) _ops.showFailure(failure);
    endLoginAttempt(keepBusy);
}

base::Future<bool> LoginHomeLogic::_submitLogin(OAuthPayload payload) {
    const std::string provider(oauthProviderName(payload.provider));
    Logan::code("LoginLogic: " + provider + " " + std::string(oauthFlowName(payload.flow)) + " login request", false,
                std::string(kAuthLogTag));
    // The native flow gets 20 seconds for the login request, any other flow 10.
    const int limitMs = payload.flow == OAuthFlow::nativeSdk ? 20000 : 10000;
    const QPointer<LoginHomeLogic> self(this);
    const base::Future<CloudService::Response> request =
        _ops.appOAuthLoginReq(payload.toLoginMap(_services.installationId), limitMs);
    CloudService::Response reply = co_await request;
    // The -200 only marks in the log that the reply carries no response; no decision uses it.
    const int status = reply.response ? reply.response->statusCode : -200;
    // Logged before the test of the controller, so the outcome is recorded even if the screen has
    // closed.
    Logan::code("LoginLogic: " + provider + " response success=" + (reply.successed() ? "true" : "false") + ", code=" +
                    std::to_string(reply.code) + ", status=" + std::to_string(status) + ", message=" + reply.msg,
                false, std::string(kAuthLogTag));
    if (!self) co_return false;
    if (reply.successed()) {
        co_await _onLoginSuccess(std::move(reply));
        co_return true;
    }
    _stopLoginLoading();
    // Read before the next line moves the reply away. Inside that call the order of the arguments
    // isn't fixed, and the email could be read from an emptied reply.
    std::string email = _extractEmailFromBindResponse(reply);
    const base::Future<bool> handled = _handleOAuthError(std::move(reply), std::move(email), std::move(payload));
    co_return co_await handled;
}

// Returns true only when a second factor completes the login. Each other outcome, the bind dialog
// included, returns false, so the caller ends the busy state.
base::Future<bool> LoginHomeLogic::_handleOAuthError(CloudService::Response reply, std::string email,
                                                     OAuthPayload payload) {
    const std::string provider(oauthProviderName(payload.provider));
    const std::optional<OAuthErrorCode> known = OAuthErrorCode::fromCode(reply.code);
    if (!known) {
        // Reached only for codes that OAuthErrorCode doesn't know; a known code never opens the
        // two-factor page, whatever the reply holds.
        if (TwoFactorLoginChallenge::shouldOpen(reply)) {
            const base::Future<bool> opened = _openTwoFactorAuth(std::move(reply));
            co_return co_await opened;
        }
        Logan::code(
            "LoginLogic: " + provider + " login failed: " + reply.msg + " (code: " + std::to_string(reply.code) + ")",
            false, std::string(kAuthLogTag));
        const std::string message = text_util::trimmed(reply.msg);
        // A blank server message gives way to the translation whose key is the provider's name
        // followed by "_login_failed".
        _ops.showFailure(message.empty() ? text(provider + "_login_failed") : message);
        co_return false;
    }
    Logan::code("LoginLogic: " + provider + " sign-in failed: " + std::string(known->message()) + " (" +
                    std::to_string(reply.code) + ")",
                false, std::string(kAuthLogTag));
    if (*known == OAuthErrorCode::oauthNeedBind) {
        _showBindDialog(email, payload, _extractOAuthBindTicket(reply));
    } else {
        // The key is put together from the provider's name and the code's suffix, so each provider
        // needs its own translation for each suffix.
        _ops.showFailure(text(provider + std::string(known->toastKeySuffix())));
    }
    co_return false;
}

std::optional<std::string> LoginHomeLogic::_extractOAuthBindTicket(const CloudService::Response& reply) {
    if (!reply.response || !reply.response->data.is_object()) return std::nullopt;
    const auto it = reply.response->data.find("oauthBindTicket");
    // The type is tested first because get<std::string>() throws on any other JSON type. A
    // missing, non-text or blank ticket counts as none.
    if (it == reply.response->data.end() || !it->is_string()) return std::nullopt;
    std::string ticket = text_util::trimmed(it->get<std::string>());
    if (ticket.empty()) return std::nullopt;
    return ticket;
}

std::string LoginHomeLogic::_extractEmailFromBindResponse(const CloudService::Response& reply) {
    // The code is tested because "info" has another use: for a refused password login the same
    // field names the provider. An empty result means no email was found.
    if (reply.code != OAuthErrorCode(OAuthErrorCode::oauthNeedBind).code() || !reply.response || !reply.response->data.is_object()) return "";
    const auto it = reply.response->data.find("info");
    if (it == reply.response->data.end() || !it->is_string()) return "";
    return text_util::trimmed(it->get<std::string>());
}

void LoginHomeLogic::_showBindDialog(const std::string& email, const OAuthPayload& payload,
                                     const std::optional<std::string>& bindTicket) {
    // The arguments are built now and copied into the callback, since the reply and the payload
    // are gone by the time the user confirms.
    QVariantMap arguments{{QStringLiteral("email"), QString::fromStdString(email)},
                          {QStringLiteral("payload"), QVariant::fromValue(payload.toMap())}};
    // Left out entirely when there is no ticket, so the bind page finds no such key rather than an
    // empty text.
    if (bindTicket) arguments.insert(QStringLiteral("oauthBindTicket"), QString::fromStdString(*bindTicket));
    const QPointer<LoginHomeLogic> self(this);
    _ops.showNotice(QString::fromStdString(text("auth_associatedAccountDetectedTitle")),
                    QString::fromStdString(text("auth_associatedAccountDetectedContent")), QStringLiteral("auth_bind"),
                    [self, arguments] {
                        if (self) (void)self->_ops.toNamed(routeName(kBindEmailRoute), arguments);
                    },
                    /*showCancel=*/true);
}

std::string LoginHomeLogic::text(std::string_view key) const { return _services.texts.translate(key); }

}  // namespace lumvale
