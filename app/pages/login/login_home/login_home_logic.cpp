#include "app/pages/login/login_home/login_home_logic.h"

#include "app/controller/user_controller.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/network/_models/model_json.h"
#include "app/pages/login/login_home/login_error_code.h"
#include "app/pages/login/login_home/login_route_args.h"
#include "app/pages/login/two_factor/two_factor_login_challenge.h"
#include "app/routes/app_router.h"
#include "app/storage/stores/auth_store.h"
#include "app/utils/desktop_info_util.h"
#include "app/utils/logan/logan.h"
#include "app/utils/rsa_util.h"
#include "app/widgets/theme/ox_alert_dialog.h"
#include "base/async/combinators.h"

#include <exception>
#include <memory>

namespace lumvale {

namespace {

constexpr const char* kHomeRoute = "/homePage";
constexpr const char* kLoginUserNameRoute = "/loginUserNamePage";
constexpr const char* kTwoFactorRoute = "/twoFactorAuthPage";
constexpr const char* kForgetPasswordRoute = "/forgetPasswordPage";
constexpr const char* kSignUpRoute = "/signUpPage";

QString routeName(const char* name) { return QString::fromLatin1(name); }

// The token a successful reply carries: its payload as text; none without one.
std::optional<std::string> tokenOf(const CloudService::Response& reply) {
    if (!reply.data || reply.data->is_null()) return std::nullopt;
    return reply.data->is_string() ? reply.data->get<std::string>() : reply.data->dump();
}

// The latest check reply of one two-factor page, kept for the success path.
using KeptReply = std::shared_ptr<std::optional<CloudService::Response>>;

base::Future<base::Json> submitTwoFactorCheck(LoginHomeOperations::Request check, KeptReply kept,
                                              base::Json submission) {
    CloudService::Response reply = co_await check(TwoFactorLoginChallenge::buildCheckPayload(submission));
    const bool success = reply.successed();
    *kept = std::move(reply);
    co_return base::Json{{"success", success}};
}

// The page that calls this may be inside its own controller, which closing deletes:
// close it on the next turn.
base::Future<void> backLater(std::function<void(const QVariant&)> back) {
    co_await base::completed();
    back(QVariant(true));
}

// The operations the owner left empty, over the real services.
LoginHomeOperations withDefaults(LoginHomeOperations ops, const LoginHomeServices& s) {
    CloudService& cloud = s.cloud;
    if (!ops.appLoginReq) ops.appLoginReq = [&cloud](base::Json body) { return cloud.appLoginReq(std::move(body)); };
    if (!ops.appCheck2FAReq) {
        ops.appCheck2FAReq = [&cloud](base::Json body) { return cloud.appCheck2FAReq(std::move(body)); };
    }
    if (!ops.getUserInfo) ops.getUserInfo = [&cloud] { return cloud.getUserInfo(); };
    if (!ops.saveUserToken) {
        ops.saveUserToken = [auth = s.auth](std::optional<std::string> token) {
            return auth ? auth->saveUserToken(std::move(token)) : base::completed();
        };
    }
    if (!ops.updateUserInfo) {
        ops.updateUserInfo = [users = s.users](User user) {
            if (users) users->updateUserInfo(std::move(user));
        };
    }
    AppToastPort& toasts = s.toasts;
    if (!ops.showFailure) ops.showFailure = [&toasts](const std::string& text) { toasts.showFailure(text); };
    if (!ops.showSuccess) ops.showSuccess = [&toasts](const std::string& text) { toasts.showSuccess(text); };
    if (!ops.showNotice) {
        ops.showNotice = [&alerts = s.alerts, &texts = s.texts](const QString& content, const QString& confirmKey,
                                                                 std::function<void()> onConfirm, bool showCancel) {
            base::spawn(alerts.showReplacing(confirmKey, content, std::move(onConfirm),
                                             QString::fromStdString(texts.translate("auth_notice")),
                                             QStringLiteral("base_cancel"), std::nullopt, {}, showCancel));
        };
    }
    if (!ops.delay) ops.delay = [&clock = s.clock](base::Duration wait) { return base::delay(wait, clock); };
    AppRouter& router = s.router;
    AppNavigator& navigator = router.navigator();
    if (!ops.toNamed) {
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
            return stack.size() < 2 ? QString() : stack[stack.size() - 2]->name();
        };
    }
    return ops;
}

}  // namespace

LoginHomeLogic::LoginHomeLogic(LoginHomeServices services, QVariant routeArguments, LoginHomeOperations operations,
                               QObject* parent)
    : QObject(parent),
      _services(services),
      _ops(withDefaults(std::move(operations), services)),
      _routeArguments(std::move(routeArguments)) {
    setObjectName(QStringLiteral("LoginHomeLogic"));
}

LoginHomeLogic::~LoginHomeLogic() = default;

void LoginHomeLogic::setShowPassword(bool shown) {
    if (_showPassword == shown) return;
    _showPassword = shown;
    emit stateChanged();
}

void LoginHomeLogic::onUserNameChanged(const QString& text) {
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

bool LoginHomeLogic::validateLoginInputs() {
    _userNameError = _userName.trimmed().isEmpty();
    _passwordError = false;
    _passwordErrorText.clear();
    // The password's length counts its blanks; only the sent text is trimmed.
    if (_password.isEmpty()) {
        _passwordError = true;
        _passwordErrorText = QStringLiteral("auth_enterPasswordTip");
    } else if (_password.size() < kPasswordMinLength) {
        _passwordError = true;
        _passwordErrorText = QStringLiteral("auth_passwordMinLengthTip");
    }
    emit stateChanged();
    return !_userNameError && !_passwordError;
}

base::Future<void> LoginHomeLogic::handleLogin() {
    if (isLoginBusy() || !validateLoginInputs()) co_return;
    _setLoginLoading(true);
    const QPointer<LoginHomeLogic> self(this);
    co_await base::completed();
    if (!self) co_return;

    bool keepBusy = false;
    std::exception_ptr unexpected;
    try {
        const RsaEncryption password = RSAUtil::encrypt(_password.trimmed().toStdString());
        if (!password) {
            // Only characters outside the allowed set make a password too long for the key.
            Logan::error("LoginHome: password not encrypted: " + password.error, std::string("LoginHome"), true);
            _ops.showFailure(text("auth_passwordRuleAllowedChars"));
        } else {
            const base::Json body{{"name", _userName.trimmed().toStdString()},
                                  {"password", *password.base64},
                                  {"deviceId", _services.installationId},
                                  {"loginType", "oxVexDesktop"}};
            CloudService::Response reply = co_await _ops.appLoginReq(body);
            if (!self) co_return;
            if (reply.successed()) {
                keepBusy = true;
                co_await _completeLoginSuccess(std::move(reply));
            } else {
                _stopLoginLoading();
                const std::optional<LoginErrorCode> known = LoginErrorCode::fromCode(reply.code);
                if (known == LoginErrorCode::twoFAVerify && TwoFactorLoginChallenge::shouldOpen(reply)) {
                    keepBusy = co_await _openCredentialTwoFactorAuth(std::move(reply));
                } else if (known == LoginErrorCode::oauthToGoogleLogin) {
                    _showThirdPartyAccountDialog(reply);
                } else if (known == LoginErrorCode::oauthNeedSetPassword) {
                    _showSetPasswordDialog();
                } else {
                    _showLoginFailureToast(reply);
                }
            }
        }
    } catch (...) {
        unexpected = std::current_exception();
    }
    if (self) endLoginAttempt(keepBusy);
    if (unexpected) std::rethrow_exception(unexpected);
}

void LoginHomeLogic::handleForgotPassword() { (void)_ops.toNamed(routeName(kForgetPasswordRoute), {}); }

void LoginHomeLogic::handleSignup() { (void)_ops.toNamed(routeName(kSignUpRoute), {}); }

void LoginHomeLogic::handleBack(BackActions actions) {
    if (isForcedLogoutDrawerLoginFlow(_routeArguments)) {
        actions.returnToHub ? actions.returnToHub() : _returnToHubRoute();
        return;
    }
    const bool canPop = actions.canPopLoginPage ? actions.canPopLoginPage() : _ops.canPop();
    if (!canPop) {
        actions.offAllNamed ? actions.offAllNamed(routeName(kHomeRoute)) : _ops.offAllNamed(routeName(kHomeRoute));
    } else {
        actions.back ? actions.back() : _ops.back(QVariant());
    }
}

void LoginHomeLogic::endLoginAttempt(bool keepBusy) {
    if (!keepBusy) {
        _stopLoginLoading();
    } else if (!isLoginBusy()) {
        _setLoginLoading(true);
    }
}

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
    _ops.showSuccess(text("auth_loginSuccess"));
    const QPointer<LoginHomeLogic> self(this);
    // The account is loaded even when the screen closes meanwhile: the token is kept
    // by then, and the account belongs with it.
    const auto getUserInfo = _ops.getUserInfo;
    const auto updateUserInfo = _ops.updateUserInfo;
    co_await _ops.saveUserToken(tokenOf(reply));
    const CloudService::Response info = co_await getUserInfo();
    if (!self || !info.successed() || !info.data) co_return;
    try {
        updateUserInfo(User::fromJson(*info.data));
    } catch (const JsonTypeError& error) {
        // An unreadable record leaves the shown account as it was; the token stays.
        Logan::error(std::string("LoginHome: user record not read: ") + error.what(), std::string("LoginHome"), true);
    }
}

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
    if (_ops.canPop() && !previous.isEmpty() && previous != current && previous != routeName(kLoginUserNameRoute)) {
        _ops.back(QVariant(true));
        return;
    }
    _ops.offAllNamed(routeName(kHomeRoute));
}

void LoginHomeLogic::_returnToHubRoute() { _ops.popUntilNamed(routeName(kHomeRoute)); }

base::Future<bool> LoginHomeLogic::_openCredentialTwoFactorAuth(CloudService::Response reply) {
    const KeptReply kept = std::make_shared<std::optional<CloudService::Response>>();
    const QVariantMap arguments = TwoFactorLoginChallenge::buildArguments(
        reply,
        [check = _ops.appCheck2FAReq, kept](base::Json submission) {
            return submitTwoFactorCheck(check, kept, std::move(submission));
        },
        [back = _ops.back](const base::Json&) { base::spawn(backLater(back)); },
        _services.deviceInfo.clientName(), _userName.trimmed().toStdString());

    const QPointer<LoginHomeLogic> self(this);
    const QVariant result = co_await _ops.toNamed(routeName(kTwoFactorRoute), arguments);
    if (!self || result != QVariant(true) || !kept->has_value()) co_return false;
    _setLoginLoading(true);
    co_await _completeLoginSuccess(**kept);
    co_return true;
}

void LoginHomeLogic::_showLoginFailureToast(const CloudService::Response& reply) {
    _ops.showFailure(resolveLoginFailureMessage(reply.code, text("base_noNetworkTip"), reply.msg));
}

void LoginHomeLogic::_showSetPasswordDialog() {
    const QPointer<LoginHomeLogic> self(this);
    _ops.showNotice(QString::fromStdString(text("auth_noPasswordSetPleaseResetViaForgotPassword")),
                    QStringLiteral("auth_setPassword"),
                    [self] {
                        if (self) self->handleForgotPassword();
                    },
                    /*showCancel=*/true);
}

void LoginHomeLogic::_showThirdPartyAccountDialog(const CloudService::Response& reply) {
    QString content = QString::fromStdString(text("auth_thirdPartyLinkedEmailUseGoogleLogin"));
    content.replace(QStringLiteral("@provider@"),
                    QString::fromStdString(resolveThirdPartyLoginProviderLabel(reply.response ? reply.response->data
                                                                                              : base::Json())));
    _ops.showNotice(content, QStringLiteral("base_ok"), {}, /*showCancel=*/false);
}

std::string LoginHomeLogic::text(std::string_view key) const { return _services.texts.translate(key); }

}  // namespace lumvale
