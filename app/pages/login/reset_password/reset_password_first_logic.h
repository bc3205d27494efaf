#pragma once
// The controller of the current-password check: judges the typed password by the length
// rule, has the control plane check it, and opens the page that sets the new password.
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/utils/text_input_formatter.h"
#include "base/async/future.h"
#include "base/json.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <string>

namespace lumvale {

class AppRouter;
class AppToastPort;
class TranslationPort;

struct ResetPasswordFirstServices {
    CloudService& cloud;
    AppRouter& router;
    AppToastPort& toasts;
    const TranslationPort& texts;
};

// The controller's outward effects; an empty one takes its default over the services.
struct ResetPasswordFirstOperations {
    std::function<base::Future<CloudService::Response>(base::Json body)> checkPassword;
    std::function<void(const std::string& text)> showFailure;
    // Opens a route on top of this page; nobody waits for it.
    std::function<void(const QString& route, const QVariant& arguments)> toNamed;
};

// Thread rule: UI thread only. The controller goes with its route; a reply that arrives
// after that is dropped. Not guaranteed: that the password checked here is still the
// account's when the change is sent.
class ResetPasswordFirstLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString password READ password NOTIFY stateChanged)
    Q_PROPERTY(bool isPasswordValid READ isPasswordValid NOTIFY stateChanged)
    Q_PROPERTY(bool isPasswordFocused READ isPasswordFocused NOTIFY stateChanged)
    Q_PROPERTY(bool isPasswordVisible READ isPasswordVisible NOTIFY stateChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY stateChanged)
    Q_PROPERTY(bool showRuleLine READ showRuleLine NOTIFY stateChanged)

public:
    static constexpr const char* kSecondPageRoute = "/resetPasswordSecondPage";

    // `routeArguments`: what the route was opened with, read here.
    ResetPasswordFirstLogic(ResetPasswordFirstServices services, QVariant routeArguments,
                            ResetPasswordFirstOperations operations = {}, QObject* parent = nullptr);

    QString password() const { return _password; }
    bool isPasswordValid() const { return _isPasswordValid; }
    bool isPasswordFocused() const { return _isPasswordFocused; }
    bool isPasswordVisible() const { return _isPasswordVisible; }
    bool isLoading() const { return _isLoading; }
    // Not loading, and the trimmed password has 10 to 32 characters.
    bool canGoNext() const;
    // The route was opened from the accounts page.
    bool isAccountsSource() const;
    // The length rule's line: a non-blank password that broke the rule when last judged.
    bool showRuleLine() const { return !_password.trimmed().isEmpty() && !_isPasswordValid; }

    // The field's edit through its formatters (at most 32, no CJK), as {"text", "caret"}.
    Q_INVOKABLE QVariantMap formatPasswordEdit(const QString& oldText, int oldCaret, const QString& newText,
                                               int newCaret) const;
    // The field's text changed (typed or pasted).
    Q_INVOKABLE void onPasswordChanged(const QString& text);
    // The field's clear button.
    Q_INVOKABLE void clearPassword();
    // The field gained or lost the focus; gaining it hides the rule line until the next change.
    Q_INVOKABLE void onPasswordFocusChanged(bool focused);
    Q_INVOKABLE void togglePasswordVisibility();
    // The Next action: the check, then the second page. An error of the request clears
    // the loading state and reaches the caller.
    base::Future<void> checkPassWord();
    Q_INVOKABLE void next();

signals:
    void stateChanged();

private:
    ResetPasswordFirstServices _services;
    ResetPasswordFirstOperations _ops;
    QVariant _arguments;
    TextInputFormatters _passwordFormatters;
    bool _isPasswordValid = true;
    bool _isPasswordFocused = false;
    bool _isPasswordVisible = false;
    bool _isLoading = false;
    QString _password;
};

}  // namespace lumvale
