#pragma once
// The sign-up form's field rules, shared by the page's state and by `SignUpLogic`: what
// each input's text makes of its error marker and its rule lines.
#include <QString>

namespace lumvale {

// The verdict on one field: whether its error marker is set and whether its rule lines show.
struct SignUpFieldCheck {
    bool error = false;
    bool showRules = false;

    bool operator==(const SignUpFieldCheck&) const = default;
};

// Stateless; any thread.
class SignUpFieldRules {
public:
    // Empty: no marker, no rules; otherwise both follow the user-name rule's failure.
    static SignUpFieldCheck username(const QString& text);
    // Empty: no marker, no rules; otherwise the marker follows the password rule and the
    // rules show (the page hides them a second after the password became valid).
    static SignUpFieldCheck password(const QString& text);
    // Empty: no marker, no rule; otherwise both follow a mismatch with `password`.
    static SignUpFieldCheck confirmation(const QString& text, const QString& password);
    // The e-mail has no marker: its rule shows for a non-empty address that is not valid.
    static bool showEmailRule(const QString& trimmedEmail);
    // Empty: no marker, no rule; otherwise the rule shows and the marker follows the
    // six-digit rule.
    static SignUpFieldCheck verificationCode(const QString& text);
};

}  // namespace lumvale
