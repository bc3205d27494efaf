#pragma once
// The sign-up route's registered controller: a form model over the same five inputs as
// the page's state, applying the same field rules. The page keeps its own state and
// does not ask for it.
#include "app/pages/login/sign_up/sign_up_field_rules.h"

#include <QObject>
#include <QString>

namespace lumvale {

// Thread rule: UI thread only; goes with its route. Not guaranteed: anything beyond the
// verdicts on the texts it was given (it sends nothing).
class SignUpLogic : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool usernameError READ usernameError NOTIFY changed)
    Q_PROPERTY(bool passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(bool confirmPasswordError READ confirmPasswordError NOTIFY changed)
    Q_PROPERTY(bool verificationCodeError READ verificationCodeError NOTIFY changed)
    Q_PROPERTY(bool showEmailRule READ showEmailRule NOTIFY changed)

public:
    static constexpr const char* kRegistration = "SignUpLogic";

    using QObject::QObject;

    Q_INVOKABLE void validateUsername(const QString& text);
    Q_INVOKABLE void validatePassword(const QString& text);
    Q_INVOKABLE void validateConfirmPassword(const QString& text);
    Q_INVOKABLE void validateEmail(const QString& text);
    Q_INVOKABLE void validateVerificationCode(const QString& text);

    bool usernameError() const { return _username.error; }
    bool passwordError() const { return _password.error; }
    bool confirmPasswordError() const { return _confirmation.error; }
    bool verificationCodeError() const { return _code.error; }
    bool showEmailRule() const { return _showEmailRule; }
    const SignUpFieldCheck& username() const { return _username; }
    const SignUpFieldCheck& password() const { return _password; }
    const SignUpFieldCheck& confirmation() const { return _confirmation; }
    const SignUpFieldCheck& verificationCode() const { return _code; }

signals:
    void changed();

private:
    QString _passwordText;
    QString _confirmationText;
    SignUpFieldCheck _username;
    SignUpFieldCheck _password;
    SignUpFieldCheck _confirmation;
    SignUpFieldCheck _code;
    bool _showEmailRule = false;
};

}  // namespace lumvale
