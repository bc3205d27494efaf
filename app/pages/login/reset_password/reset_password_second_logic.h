#pragma once
// The controller of the new-password page: takes the new password twice, judges both
// fields as the user types and moves the focus, and asks the control plane for the
// change; after a change of an existing password the user is signed out here.
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/pages/login/reset_password/reset_password_mode.h"
#include "app/utils/text_input_formatter.h"
#include "base/async/future.h"
#include "base/json.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <string>

namespace lumvale {

class AppRouter;
class AppToastPort;
class AuthStore;
class TranslationPort;
class UserController;

// What the defaults reach. `auth` and `users` are null when storage or the user
// controller is not there; those steps then do nothing.
struct ResetPasswordSecondServices {
    CloudService& cloud;
    AuthStore* auth;
    UserController* users;
    AppRouter& router;
    AppToastPort& toasts;
    const TranslationPort& texts;
};

// The page's side effects; an empty one takes its default over the services.
struct ResetPasswordSecondOperations {
    std::function<base::Future<CloudService::Response>(base::Json data)> resetPassWordByPassword;
    // The empty text removes the stored user token and the stored account.
    std::function<base::Future<void>(const std::string& token)> saveUserToken;
    std::function<base::Future<void>()> clearUserInfo;
    std::function<void(const std::string& text)> showSuccess;
    std::function<void(const std::string& text)> showFailure;
    // Replaces every route by the named one.
    std::function<void(const QString& route)> offAllNamed;
    // Closes the current page without a result.
    std::function<void()> closePage;
};

// Thread rule: UI thread only. The controller goes with its route; a reply that arrives
// after that is dropped. Not guaranteed: that the control plane accepts the empty text
// as the current password (the set mode, and the reset mode opened without one).
class ResetPasswordSecondLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString titleKey READ titleKey CONSTANT)
    Q_PROPERTY(QString passwordLabelKey READ passwordLabelKey CONSTANT)
    Q_PROPERTY(QString password READ password NOTIFY stateChanged)
    Q_PROPERTY(QString rePassword READ rePassword NOTIFY stateChanged)
    Q_PROPERTY(bool isPasswordValid READ isPasswordValid NOTIFY stateChanged)
    Q_PROPERTY(bool isRePasswordValid READ isRePasswordValid NOTIFY stateChanged)
    Q_PROPERTY(bool isPasswordVisible READ isPasswordVisible NOTIFY stateChanged)
    Q_PROPERTY(bool isRePasswordVisible READ isRePasswordVisible NOTIFY stateChanged)
    Q_PROPERTY(bool isPasswordFocused READ isPasswordFocused NOTIFY stateChanged)
    Q_PROPERTY(bool isRePasswordFocused READ isRePasswordFocused NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY stateChanged)
    Q_PROPERTY(bool passwordBorderError READ passwordBorderError NOTIFY stateChanged)
    Q_PROPERTY(bool rePasswordBorderError READ rePasswordBorderError NOTIFY stateChanged)
    Q_PROPERTY(bool showMismatchLine READ showMismatchLine NOTIFY stateChanged)
    Q_PROPERTY(QVariantList ruleStates READ ruleStates NOTIFY stateChanged)

public:
    static constexpr const char* kHomeRoute = "/homePage";

    // `routeArguments`: what the route was opened with, read here.
    ResetPasswordSecondLogic(ResetPasswordSecondServices services, QVariant routeArguments,
                             ResetPasswordSecondOperations operations = {}, QObject* parent = nullptr);

    ResetPasswordMode passwordMode() const { return _mode; }
    QString titleKey() const;
    QString passwordLabelKey() const;
    bool isAccountsSource() const;
    // The arguments' current password, trimmed; empty without one.
    QString currentPassword() const;

    QString password() const { return _password; }
    QString rePassword() const { return _rePassword; }
    bool isPasswordValid() const { return _isPasswordValid; }
    bool isRePasswordValid() const { return _isRePasswordValid; }
    bool isPasswordVisible() const { return _isPasswordVisible; }
    bool isRePasswordVisible() const { return _isRePasswordVisible; }
    bool isPasswordFocused() const { return _isPasswordFocused; }
    bool isRePasswordFocused() const { return _isRePasswordFocused; }
    bool isLoading() const { return _isLoading; }
    bool canSubmit() const;
    // A field shows the error border while unfocused, judged wrong and not empty.
    bool passwordBorderError() const { return !_isPasswordFocused && !_isPasswordValid && !_password.isEmpty(); }
    bool rePasswordBorderError() const {
        return !_isRePasswordFocused && !_isRePasswordValid && !_rePassword.isEmpty();
    }
    bool showMismatchLine() const { return !_isRePasswordValid && !_rePassword.isEmpty() && !_password.isEmpty(); }
    // The three rule lines' states for the new password (length, allowed characters,
    // two kinds): "empty" while it is empty (secondary text colour), "met" (accent) or
    // "unmet" (error).
    QVariantList ruleStates() const;

    Q_INVOKABLE QVariantMap formatPasswordEdit(const QString& oldText, int oldCaret, const QString& newText,
                                               int newCaret) const;
    // Each field's change (typed, pasted, or the empty text from its clear button).
    Q_INVOKABLE void onPasswordChanged(const QString& text);
    Q_INVOKABLE void onRePasswordChanged(const QString& text);
    Q_INVOKABLE void onPasswordFocusChanged(bool focused);
    Q_INVOKABLE void onRePasswordFocusChanged(bool focused);
    Q_INVOKABLE void togglePasswordVisibility();
    Q_INVOKABLE void toggleRePasswordVisibility();
    // The change; navigation and the local sign-out run before the loading state
    // clears. An error of the request clears it too and reaches the caller.
    base::Future<void> confirmAction();
    Q_INVOKABLE void confirm();

signals:
    void stateChanged();

private:
    base::Future<void> _onChanged(CloudService::Response reply);

    ResetPasswordSecondServices _services;
    ResetPasswordSecondOperations _ops;
    QVariant _arguments;
    ResetPasswordMode _mode;
    TextInputFormatters _passwordFormatters;
    bool _isPasswordValid = false;
    bool _isRePasswordValid = false;
    bool _isPasswordVisible = false;
    bool _isRePasswordVisible = false;
    bool _isPasswordFocused = false;
    bool _isRePasswordFocused = false;
    bool _isLoading = false;
    QString _password;
    QString _rePassword;
};

}  // namespace lumvale
