/*
 * Turns an input's text into a verdict through ChatInputUtil or, for the confirmation, a
 * comparison with the password. Empty text leaves early, so a cleared field carries no error.
 */
#include "app/pages/login/sign_up/sign_up_field_rules.h"

#include "app/utils/chat_input_util.h"

namespace lumvale {

SignUpFieldCheck SignUpFieldRules::username(const QString& text) {
    if (text.isEmpty()) return {};
    const bool wrong = !ChatInputUtil::chatUserNameCorrect(text);
    return {.error = wrong, .showRules = wrong};
}

SignUpFieldCheck SignUpFieldRules::password(const QString& text) {
    if (text.isEmpty()) return {};
    // A valid password still shows its rules, unlike a valid user name; hiding them later is up to
    // the caller.
    return {.error = !ChatInputUtil::chatPassWCorrect(text), .showRules = true};
}

SignUpFieldCheck SignUpFieldRules::confirmation(const QString& text, const QString& password) {
    if (text.isEmpty()) return {};
    // An exact comparison: letter case and blanks count.
    const bool differs = text != password;
    return {.error = differs, .showRules = differs};
}

bool SignUpFieldRules::showEmailRule(const QString& trimmedEmail) {
    return !trimmedEmail.isEmpty() && !ChatInputUtil::isValidEmail(trimmedEmail);
}

SignUpFieldCheck SignUpFieldRules::verificationCode(const QString& text) {
    if (text.isEmpty()) return {};
    return {.error = !ChatInputUtil::isValidVerificationCode(text), .showRules = true};
}

}  // namespace lumvale
