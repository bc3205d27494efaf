/*
 * Passes each input's text through SignUpFieldRules, stores the verdict and emits changed. The two
 * password texts are kept as well, because an edit of either can change the confirmation's
 * verdict.
 */
#include "app/pages/login/sign_up/sign_up_logic.h"

namespace lumvale {

void SignUpLogic::validateUsername(const QString& text) {
    _username = SignUpFieldRules::username(text);
    emit changed();
}

void SignUpLogic::validatePassword(const QString& text) {
    _passwordText = text;
    _password = SignUpFieldRules::password(text);
    // A confirmation already typed is checked against the new password.
    if (!text.isEmpty() && !_confirmationText.isEmpty()) {
        // With "abc123" confirmed, changing the password to "abc1234" marks the confirmation wrong
        // without it being touched.
        _confirmation = SignUpFieldRules::confirmation(_confirmationText, _passwordText);
    }
    emit changed();
}

void SignUpLogic::validateConfirmPassword(const QString& text) {
    _confirmationText = text;
    _confirmation = SignUpFieldRules::confirmation(text, _passwordText);
    emit changed();
}

void SignUpLogic::validateEmail(const QString& text) {
    _showEmailRule = SignUpFieldRules::showEmailRule(text.trimmed());
    emit changed();
}

void SignUpLogic::validateVerificationCode(const QString& text) {
    _code = SignUpFieldRules::verificationCode(text);
    emit changed();
}

}  // namespace lumvale
