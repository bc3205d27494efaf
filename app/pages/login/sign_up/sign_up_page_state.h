#pragma once
// The sign-up page's state: the five inputs' texts, error markers and rule lines, the
// e-mail code with its 60-second countdown on the wall clock, the terms, and the
// submission with its checks in order and the registration request.
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/utils/text_input_formatter.h"
#include "app/widgets/app_lifecycle.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace lumvale {

class AppRouter;
class AppToast;
class OxAlertDialog;
class TranslationPort;

// The addresses of the two policy pages the sign-up screen links to.
struct SignUpPolicyPages {
    QString privacyPolicyUrl;
    QString termsOfServiceUrl;

    // The maker's pages under `origin` ("https://host"), as the build settings give it.
    static SignUpPolicyPages under(const QString& origin);
};

// What the page's state reaches, as the owner hands it.
struct SignUpServices {
    CloudService& cloud;
    AppRouter& router;
    AppToast& toasts;
    OxAlertDialog& alerts;
    const TranslationPort& texts;
    // The wall clock of the countdown, and its timers.
    base::Clock& clock;
    // Null: no lifecycle is followed (the countdown is then only recomputed on its ticks).
    AppLifecycle* lifecycle = nullptr;
    SignUpPolicyPages policies;
};

// Thread rule: UI thread only. The state belongs to the page's view and goes with it;
// a reply, tick or dialog answer that arrives after that is dropped (no toast, no
// navigation). Not guaranteed: that the code was sent to the address registered; the
// control plane decides.
class SignUpPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by SignUpBinding for the sign-up page's view")
    Q_PROPERTY(bool usernameError READ usernameError NOTIFY changed)
    Q_PROPERTY(bool passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(bool rePasswordError READ rePasswordError NOTIFY changed)
    Q_PROPERTY(bool verificationCodeError READ verificationCodeError NOTIFY changed)
    Q_PROPERTY(bool showUsernameRules READ showUsernameRules NOTIFY changed)
    Q_PROPERTY(bool showPasswordRules READ showPasswordRules NOTIFY changed)
    Q_PROPERTY(bool showRePasswordRule READ showRePasswordRule NOTIFY changed)
    Q_PROPERTY(bool showEmailRule READ showEmailRule NOTIFY changed)
    Q_PROPERTY(bool showVerificationCodeRule READ showVerificationCodeRule NOTIFY changed)
    Q_PROPERTY(bool showPassword READ showPassword NOTIFY changed)
    Q_PROPERTY(bool showRePassword READ showRePassword NOTIFY changed)
    Q_PROPERTY(bool isAgreed READ isAgreed WRITE setAgreed NOTIFY changed)
    Q_PROPERTY(bool isSigningUp READ isSigningUp NOTIFY changed)
    Q_PROPERTY(bool isSendingCode READ isSendingCode NOTIFY changed)
    Q_PROPERTY(bool hasSentCode READ hasSentCode NOTIFY changed)
    Q_PROPERTY(bool isCountingDown READ isCountingDown NOTIFY changed)
    Q_PROPERTY(int countdownSeconds READ countdownSeconds NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    // The rule lines' verdicts on the current texts.
    Q_PROPERTY(QVariantList usernameRules READ usernameRules NOTIFY changed)
    Q_PROPERTY(QVariantList passwordRules READ passwordRules NOTIFY changed)
    Q_PROPERTY(bool emailValid READ emailValid NOTIFY changed)
    Q_PROPERTY(bool verificationCodeValid READ verificationCodeValid NOTIFY changed)
    Q_PROPERTY(bool emailAreaError READ emailAreaError NOTIFY changed)

public:
    static constexpr int kCountdownSeconds = 60;
    static constexpr base::Duration kTick{1000};
    static constexpr base::Duration kPasswordRulesLinger{1000};
    static constexpr int kPasswordMaxLength = 32;
    static constexpr int kCodeLength = 6;
    static constexpr int kAppId = 4;
    static constexpr QRgb kAccent = 0xFF5271EC;
    static constexpr QRgb kError = 0xFFE04C7E;
    static constexpr QRgb kNeutralBorder = 0xFFF1F3FE;

    explicit SignUpPageState(SignUpServices services, QObject* parent = nullptr);
    ~SignUpPageState() override;

    bool usernameError() const { return !_usernameError.isEmpty(); }
    bool passwordError() const { return !_passwordError.isEmpty(); }
    bool rePasswordError() const { return !_rePasswordError.isEmpty(); }
    bool verificationCodeError() const { return !_verificationCodeError.isEmpty(); }
    bool showUsernameRules() const { return _showUsernameRules; }
    bool showPasswordRules() const { return _showPasswordRules; }
    bool showRePasswordRule() const { return _showRePasswordRule; }
    bool showEmailRule() const { return _showEmailRule; }
    bool showVerificationCodeRule() const { return _showVerificationCodeRule; }
    bool showPassword() const { return _showPassword; }
    bool showRePassword() const { return _showRePassword; }
    bool isAgreed() const { return _isAgreed; }
    void setAgreed(bool agreed);
    bool isSigningUp() const { return _isSigningUp; }
    bool isSendingCode() const { return _isSendingCode; }
    bool hasSentCode() const { return _hasSentCode; }
    bool isCountingDown() const { return _isCountingDown; }
    int countdownSeconds() const { return _countdownSeconds; }
    QString email() const { return _email; }
    // The send button's label: the seconds left while counting down, else "Send".
    QString buttonText() const;
    // Per user-name rule line (length, first character, characters): whether it holds.
    QVariantList usernameRules() const;
    // Per password rule line (length, allowed characters, two kinds): whether it holds.
    QVariantList passwordRules() const;
    bool emailValid() const;
    bool verificationCodeValid() const;
    // The e-mail area is in error: a shown, failing e-mail rule, or the code's marker.
    bool emailAreaError() const;

    // A rule line's colour: accent when it holds, error when not.
    Q_INVOKABLE QColor ruleColor(bool holds) const;
    // The e-mail area's border: error while `inError` (`emailAreaError`, passed by the view
    // so that its binding follows the state), even focused; accent while the e-mail or the
    // code input has the focus; else neutral.
    Q_INVOKABLE QColor emailAreaBorderColor(bool inError, bool focused) const;
    // A field's border colour when it is not focused (focused ones are always accent).
    Q_INVOKABLE QColor fieldBorderColor(bool errorMarker, bool focused) const;

    // Field changes (typed, pasted or cleared), each with the field's whole new text.
    Q_INVOKABLE void onUsernameChanged(const QString& text);
    Q_INVOKABLE void onPasswordChanged(const QString& text);
    Q_INVOKABLE void onRePasswordChanged(const QString& text);
    Q_INVOKABLE void onEmailChanged(const QString& text);
    Q_INVOKABLE void onVerificationCodeChanged(const QString& text);
    // The inputs' edits through their formatters, as {"text", "caret"}: no CJK anywhere,
    // at most 32 for the passwords, digits and at most 6 for the code.
    Q_INVOKABLE QVariantMap formatTextEdit(const QString& oldText, int oldCaret, const QString& newText,
                                           int newCaret) const;
    Q_INVOKABLE QVariantMap formatPasswordEdit(const QString& oldText, int oldCaret, const QString& newText,
                                               int newCaret) const;
    Q_INVOKABLE QVariantMap formatCodeEdit(const QString& oldText, int oldCaret, const QString& newText,
                                           int newCaret) const;

    Q_INVOKABLE void toggleShowPassword();
    Q_INVOKABLE void toggleShowRePassword();
    Q_INVOKABLE bool chatRePassWCorrect(const QString& text) const { return text == _password; }

    // The send button: checks the address and asks for a code; nothing while a code
    // request or a countdown runs. An error of the request reaches the caller.
    base::Future<void> sendVerificationCode();
    Q_INVOKABLE void sendCode();
    // The sign-up button: the checks in order, the terms, then the registration.
    base::Future<void> handleSignUp();
    Q_INVOKABLE void signUp();
    // The sign-in link: back to the screen that opened sign-up.
    Q_INVOKABLE void handleSignIn();
    // The policy links: the web page over whatever shows.
    Q_INVOKABLE void openPrivacyPolicy();
    Q_INVOKABLE void openTermsOfService();

    // The application's lifecycle moved: on resuming, the countdown is recomputed at once.
    void didChangeAppLifecycleState(AppLifecycleState::Value state);

signals:
    void changed();
    // Whatever holds the keyboard focus gives it up.
    void focusCleared();

private:
    void _validateUsername();
    void _validatePassword();
    void _validateRePasswordField();
    void _syncEmailState(const QString& text);
    void _validateVerificationCode(const QString& text);
    void _beginCountdown();
    void _updateCountdownDisplay();
    void _startCountdownTimer();
    base::Future<bool> _showAgreeTermsRequiredDialog();
    // Shows a warning and ends the submission.
    void _warn(std::string_view key);
    void _openPolicy(std::string_view titleKey, const QString& url);

    SignUpServices _services;
    QString _username;
    QString _password;
    QString _rePassword;
    QString _emailInput;
    QString _email;
    QString _verificationCode;
    // Error markers: empty when the field is acceptable, "error" when not.
    QString _usernameError;
    QString _passwordError;
    QString _rePasswordError;
    QString _verificationCodeError;
    bool _showUsernameRules = false;
    bool _showPasswordRules = false;
    bool _showRePasswordRule = false;
    bool _showEmailRule = false;
    bool _showVerificationCodeRule = false;
    bool _showPassword = false;
    bool _showRePassword = false;
    bool _isAgreed = false;
    bool _isSigningUp = false;
    bool _isSendingCode = false;
    bool _hasSentCode = false;
    bool _isCountingDown = false;
    int _countdownSeconds = kCountdownSeconds;
    std::optional<base::Clock::WallTime> _countdownStartedAt;
    base::Timer _countdownTimer;
    base::Timer _passwordRuleTimer;
    TextInputFormatters _textFormatters;
    TextInputFormatters _passwordFormatters;
    TextInputFormatters _codeFormatters;
    QMetaObject::Connection _lifecycleConnection;
};

}  // namespace lumvale
