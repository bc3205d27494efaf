#pragma once
// The sign-in screen's controller: it checks the form, posts the password sign-in,
// turns each refusal into a toast or a notice, hands a two-factor challenge to the
// two-factor page, and on success keeps the user token, loads the account, waits
// 500 ms and returns the user to where the screen was opened from.
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/network/_models/user.h"
#include "app/pages/login/sign_in_support.h"
#include "app/pages/login/third_party/oauth_callback_server.h"
#include "app/pages/login/third_party/oauth_payload.h"
#include "app/utils/text_input_formatter.h"
#include "base/async/clock.h"
#include "base/async/future.h"
#include "base/json.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace engine {
class UrlLauncherPlugin;
}

namespace lumvale {

class AppleSignInService;
class AppRouter;
class AppToastPort;
class AuthStore;
class DesktopInfoUtil;
class OxAlertDialog;
class ThirdPartyAuthService;
class TranslationPort;
class UserController;

// What the controller reaches, as the owner hands it. `auth` and `users` are null when
// storage or the user controller is not there; those steps are then skipped.
struct LoginHomeServices {
    CloudService& cloud;
    AuthStore* auth;
    UserController* users;
    AppRouter& router;
    AppToastPort& toasts;
    OxAlertDialog& alerts;
    const TranslationPort& texts;
    const DesktopInfoUtil& deviceInfo;
    // This installation's id, read once at start-up; empty when storage has none.
    std::string installationId;
    base::Clock& clock;
    // Google and Apple sign-in: null when the object is not there (no Apple sign-in;
    // the browser cannot be opened).
    const AppleSignInService* appleSignIn = nullptr;
    engine::UrlLauncherPlugin* urlLauncher = nullptr;
    // Where the browser comes back from Google and Apple; tests give a port of their own.
    quint16 oauthCallbackPort = OAuthCallbackServer::kPort;
};

// The controller's outward effects. An empty operation takes its default, which calls
// the real service of `LoginHomeServices`; tests replace single ones.
struct LoginHomeOperations {
    using Request = std::function<base::Future<CloudService::Response>(base::Json body)>;

    Request appLoginReq;
    Request appCheck2FAReq;
    std::function<base::Future<CloudService::Response>(base::Json body, int timeoutMs)> appOAuthLoginReq;
    std::function<base::Future<CloudService::Response>()> getUserInfo;
    // None deletes the stored token.
    std::function<base::Future<void>(std::optional<std::string> token)> saveUserToken;
    std::function<void(User user)> updateUserInfo;
    std::function<void(const std::string& text)> showFailure;
    std::function<void(const std::string& text)> showSuccess;
    // The notice over the screen: `title` (shown as given), `content`, a confirm button
    // labelled by the translation key `confirmKey` that runs `onConfirm`, and a cancel
    // button when asked.
    std::function<void(const QString& title, const QString& content, const QString& confirmKey,
                       std::function<void()> onConfirm, bool showCancel)>
        showNotice;
    std::function<base::Future<void>(base::Duration wait)> delay;
    // Navigation by route name.
    std::function<base::Future<QVariant>(const QString& route, const QVariant& arguments)> toNamed;
    std::function<void(const QVariant& result)> back;
    std::function<void(const QString& route)> popUntilNamed;
    std::function<void(const QString& route)> offAllNamed;
    std::function<bool()> canPop;
    std::function<QString()> currentRoute;
    std::function<QString()> previousRoute;
};

// Thread rule: UI thread only. The controller goes with its route; every coroutine keeps
// a guard of it and, after each wait, stops when the route is gone: no toast, flag or
// navigation follows. Going, it ends a Google or Apple sign-in that waits for the
// browser (its listener stops). Not guaranteed: a sign-in reply that arrives after the
// route is gone is dropped, though the control plane may have signed the user in.
class LoginHomeLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString userName READ userName NOTIFY stateChanged)
    Q_PROPERTY(bool userNameError READ userNameError NOTIFY stateChanged)
    Q_PROPERTY(bool passwordError READ passwordError NOTIFY stateChanged)
    Q_PROPERTY(QString passwordErrorText READ passwordErrorText NOTIFY stateChanged)
    Q_PROPERTY(bool showPassword READ showPassword WRITE setShowPassword NOTIFY stateChanged)
    Q_PROPERTY(bool appleSignInAvailable READ appleSignInAvailable NOTIFY stateChanged)
    Q_PROPERTY(bool isLoginLoading READ isLoginLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isGoogleLoginLoading READ isGoogleLoginLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isAppleLoginLoading READ isAppleLoginLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isThirdPartyLoginLoading READ isThirdPartyLoginLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isLoginBusy READ isLoginBusy NOTIFY stateChanged)
    Q_PROPERTY(int maxPasswordLength READ maxPasswordLength CONSTANT)

public:
    static constexpr base::Duration kSuccessWait{500};
    static constexpr int kPasswordMinLength = sign_in_support::kSignInPasswordMinLength;
    static constexpr int kPasswordMaxLength = sign_in_support::kPasswordMaxLength;

    // The back action's steps; an empty one takes the default.
    struct BackActions {
        std::function<void()> back;
        std::function<bool()> canPopLoginPage;
        std::function<void(const QString& route)> offAllNamed;
        std::function<void()> returnToHub;
    };

    // `routeArguments`: the arguments the route was opened with, read once here.
    LoginHomeLogic(LoginHomeServices services, QVariant routeArguments, LoginHomeOperations operations = {},
                   QObject* parent = nullptr);
    // Closing: a Google or Apple sign-in still waiting ends as cancelled.
    ~LoginHomeLogic() override;

    // Starts asking whether Apple sign-in is available; returns at once.
    void onInit();

    QString userName() const { return _userName; }
    QString password() const { return _password; }
    bool userNameError() const { return _userNameError; }
    bool passwordError() const { return _passwordError; }
    QString passwordErrorText() const { return _passwordErrorText; }
    bool showPassword() const { return _showPassword; }
    void setShowPassword(bool shown);
    bool appleSignInAvailable() const { return _appleSignInAvailable; }
    bool isLoginLoading() const { return _isLoginLoading; }
    bool isGoogleLoginLoading() const { return _isGoogleLoginLoading; }
    bool isAppleLoginLoading() const { return _isAppleLoginLoading; }
    bool isThirdPartyLoginLoading() const { return _isGoogleLoginLoading || _isAppleLoginLoading; }
    bool isLoginBusy() const { return _isLoginLoading || isThirdPartyLoginLoading(); }
    static constexpr int maxPasswordLength() { return kPasswordMaxLength; }

    // The fields' edits through their formatters, as {"text", "caret"}: the user name's
    // undoing of typographic replacements then the CJK filter; the password's length
    // limit then the CJK filter.
    Q_INVOKABLE QVariantMap formatUserNameEdit(const QString& oldText, int oldCaret, const QString& newText,
                                               int newCaret) const;
    Q_INVOKABLE QVariantMap formatPasswordEdit(const QString& oldText, int oldCaret, const QString& newText,
                                               int newCaret) const;
    // The screen's taps on the sign-in buttons; errors reach the crash reporter.
    Q_INVOKABLE void login();
    Q_INVOKABLE void googleLogin();
    Q_INVOKABLE void appleLogin();

    Q_INVOKABLE void onUserNameChanged(const QString& text);
    Q_INVOKABLE void onPasswordChanged(const QString& text);
    // Both fields in one pass, so both errors can show at once.
    bool validateLoginInputs();
    // The password sign-in; does nothing while any sign-in runs or the form is invalid.
    // An unexpected error resets the busy flags (when the screen is still open) and
    // reaches the caller.
    base::Future<void> handleLogin();
    Q_INVOKABLE void handleForgotPassword();
    Q_INVOKABLE void handleSignup();
    Q_INVOKABLE void handleBack() { handleBack(BackActions{}); }
    void handleBack(BackActions actions);
    // Keep busy: stays (or becomes) busy unless another sign-in holds a flag; otherwise idle.
    void endLoginAttempt(bool keepBusy);
    // Google or Apple sign-in in the browser; each does nothing while any sign-in runs.
    base::Future<void> onGoogleLoginPressed();
    base::Future<void> onAppleLoginPressed();

    // The success path shared with the Google and Apple sign-ins: the token kept, the
    // account loaded, then after 500 ms the return routing.
    base::Future<void> _onLoginSuccess(CloudService::Response reply);

signals:
    void stateChanged();

public:
    // The sign-in with a Google or Apple payload; true when the screen stays busy
    // because it succeeded.
    base::Future<bool> _submitLogin(OAuthPayload payload);
    base::Future<bool> _handleOAuthError(CloudService::Response reply, std::string email, OAuthPayload payload);
    // The raw body's "oauthBindTicket" trimmed; none when absent or empty.
    static std::optional<std::string> _extractOAuthBindTicket(const CloudService::Response& reply);
    // The trimmed "info" text of a binding request (10000065); empty for anything else.
    static std::string _extractEmailFromBindResponse(const CloudService::Response& reply);

private:
    base::Future<void> _thirdPartyLogin(OAuthProvider provider);
    base::Future<void> _refreshAppleSignInAvailability();
    base::Future<bool> _openTwoFactorAuth(CloudService::Response reply);
    // The two-factor page for `reply`; on a checked code, the success path. `fallbackAccount`:
    // what the user typed, for the password sign-in.
    base::Future<bool> _openTwoFactorPage(CloudService::Response reply, std::optional<std::string> fallbackAccount);
    void _showBindDialog(const std::string& email, const OAuthPayload& payload,
                         const std::optional<std::string>& bindTicket);
    void _stopLoginLoading();
    void _setLoginLoading(bool loading);
    base::Future<void> _completeLoginSuccess(CloudService::Response reply);
    base::Future<void> _persistLoginSession(CloudService::Response reply);
    void _finishSuccessfulLogin();
    void _returnToHubRoute();
    base::Future<bool> _openCredentialTwoFactorAuth(CloudService::Response reply);
    void _showLoginFailureToast(const CloudService::Response& reply);
    void _showSetPasswordDialog();
    void _showThirdPartyAccountDialog(const CloudService::Response& reply);
    std::string text(std::string_view key) const;

    LoginHomeServices _services;
    LoginHomeOperations _ops;
    std::unique_ptr<ThirdPartyAuthService> _authService;
    QVariant _routeArguments;
    QString _userName;
    QString _password;
    bool _userNameError = false;
    bool _passwordError = false;
    QString _passwordErrorText;
    bool _showPassword = false;
    bool _appleSignInAvailable = false;
    bool _isLoginLoading = false;
    bool _isGoogleLoginLoading = false;
    bool _isAppleLoginLoading = false;
    TextInputFormatters _userNameFormatters;
    TextInputFormatters _passwordFormatters;
};

}  // namespace lumvale
