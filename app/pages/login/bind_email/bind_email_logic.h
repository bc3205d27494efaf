#pragma once
// The controller of the account-binding screen: a Google or Apple sign-in found an
// account with the same address, and the account's password binds the two. It posts the
// binding with the provider's payload, hands a two-factor challenge to the two-factor
// page, and on success keeps the user token, loads the account and closes this screen
// and the sign-in screen beneath it.
#include "app/network/_models/user.h"
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/pages/login/third_party/oauth_payload.h"
#include "app/utils/text_input_formatter.h"
#include "base/async/future.h"
#include "base/json.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class AppRouter;
class AppToastPort;
class AuthStore;
class DesktopInfoUtil;
class TranslationPort;
class UserController;

// What the defaults reach. `auth` and `users` are null when storage or the user
// controller is not there; those steps then do nothing.
struct BindEmailServices {
    CloudService& cloud;
    AuthStore* auth;
    UserController* users;
    AppRouter& router;
    AppToastPort& toasts;
    const TranslationPort& texts;
    const DesktopInfoUtil& deviceInfo;
    // This installation's id, read once at start-up; empty when storage has none.
    std::string installationId;
};

// The controller's outward effects; an empty one takes its default over the services.
struct BindEmailOperations {
    using Request = std::function<base::Future<CloudService::Response>(base::Json data)>;

    Request bindRequester;
    Request twoFactorRequester;
    std::function<base::Future<CloudService::Response>()> userInfoRequester;
    // None removes the stored token.
    std::function<base::Future<void>(std::optional<std::string> token)> saveUserToken;
    std::function<void(User user)> updateUserInfo;
    std::function<void(const std::string& text)> showSuccess;
    std::function<void(const std::string& text)> showFailure;
    // Opens the two-factor page with its arguments and answers its result.
    std::function<base::Future<QVariant>(const QVariantMap& arguments)> navigateToTwoFactor;
    // Back once (this screen), then back once more with true (the sign-in screen).
    std::function<void()> closeBindAndLoginPages;
};

// Thread rule: UI thread only. The controller goes with its route; after that no reply
// changes anything. Not guaranteed: a binding reply that arrives after the route is
// gone is dropped, though the control plane may have bound the sign-in.
class BindEmailLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email CONSTANT)
    Q_PROPERTY(QString password READ password NOTIFY stateChanged)
    Q_PROPERTY(QString passwordErrorText READ passwordErrorText NOTIFY stateChanged)
    Q_PROPERTY(bool showPassword READ showPassword NOTIFY stateChanged)
    Q_PROPERTY(bool isPasswordFocused READ isPasswordFocused NOTIFY stateChanged)
    Q_PROPERTY(bool isBinding READ isBinding NOTIFY stateChanged)

public:
    static constexpr std::int64_t kPasswordMismatch = -2003;
    static constexpr const char* kTwoFactorRoute = "/twoFactorAuthPage";

    // `routeArguments`: what the route was opened with, read once here.
    BindEmailLogic(BindEmailServices services, QVariant routeArguments, BindEmailOperations operations = {},
                   QObject* parent = nullptr);

    QString email() const { return _email; }
    const std::optional<OAuthPayload>& payload() const { return _payload; }
    const std::optional<std::string>& oauthBindTicket() const { return _oauthBindTicket; }
    QString password() const { return _password; }
    QString passwordErrorText() const { return _passwordErrorText; }
    bool showPassword() const { return _showPassword; }
    bool isPasswordFocused() const { return _isPasswordFocused; }
    bool isBinding() const { return _isBinding; }

    Q_INVOKABLE QVariantMap formatPasswordEdit(const QString& oldText, int oldCaret, const QString& newText,
                                               int newCaret) const;
    Q_INVOKABLE void onPasswordChanged(const QString& text);
    // The field gained or lost the focus; gaining it clears the shown error.
    Q_INVOKABLE void onPasswordFocusChanged(bool focused);
    Q_INVOKABLE void toggleShowPassword();
    // The password rule: not empty, at least 6 characters (blanks counted).
    bool validatePasswordInput();
    // The binding; nothing while one runs. An error clears the busy state and reaches
    // the caller.
    base::Future<void> bindAccount();
    Q_INVOKABLE void bind();
    base::Future<void> handleBindResponse(CloudService::Response reply);

signals:
    void stateChanged();

private:
    base::Future<void> _openTwoFactorAuth(CloudService::Response reply);
    base::Future<void> _onBindSuccess(CloudService::Response reply);
    void _readArguments(const QVariant& arguments);
    std::string text(std::string_view key) const;

    BindEmailServices _services;
    BindEmailOperations _ops;
    TextInputFormatters _passwordFormatters;
    QString _email;
    std::optional<OAuthPayload> _payload;
    std::optional<std::string> _oauthBindTicket;
    QString _password;
    QString _passwordErrorText;
    bool _showPassword = false;
    bool _isPasswordFocused = false;
    bool _isBinding = false;
};

}  // namespace lumvale
