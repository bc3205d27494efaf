/*
 * Runs the sign-up form: an edit stores its text, recomputes that field's error marker and rule
 * lines, and emits changed. Sending a code and signing up are coroutines that check the inputs
 * again, hold a busy flag during their request, and use the object after that wait only if a
 * QPointer shows it still exists. A successful send starts a countdown worked out from its start
 * time, and it also unlocks signing up, which closes the page when the account is made.
 */
#include "app/pages/login/sign_up/sign_up_page_state.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/pages/login/sign_up/sign_up_agree_terms_dialog.h"
#include "app/pages/login/sign_up/sign_up_error_message.h"
#include "app/pages/login/sign_up/sign_up_field_rules.h"
#include "app/routes/app_router.h"
#include "app/utils/basic_text_input_formatters.h"
#include "app/utils/chat_input_util.h"
#include "app/utils/no_chinese_text_input_formatter.h"
#include "app/utils/rsa_util.h"
#include "app/widgets/theme/ox_app_toast.h"
#include "base/async/combinators.h"

#include <QPointer>

#include <chrono>
#include <memory>

namespace lumvale {

namespace {

const QString kErrorMarker = QStringLiteral("error");

// An error is kept as text, with the empty string for none, so clearing a marker equals
// marker(false).
QString marker(bool error) { return error ? kErrorMarker : QString(); }

TextInputFormatters formatters(std::initializer_list<std::shared_ptr<const TextInputFormatter>> first) {
    return NoChineseTextInputFormatter::append(TextInputFormatters(first));
}

}  // namespace

// `origin` must come without a trailing slash, since both paths begin with one.
SignUpPolicyPages SignUpPolicyPages::under(const QString& origin) {
    return {.privacyPolicyUrl = origin + QStringLiteral("/policies/privacy-policy?country=HK"),
            .termsOfServiceUrl = origin + QStringLiteral("/policies/terms-of-service?country=HK")};
}

// For the code, the digit filter stands before the length limit so that separators do not use up
// the limit: with six allowed, a pasted "123-456" gives "123456", whereas limiting first would
// leave "12345".
SignUpPageState::SignUpPageState(SignUpServices services, QObject* parent)
    : QObject(parent),
      _services(std::move(services)),
      _textFormatters(NoChineseTextInputFormatter::append(std::nullopt)),
      _passwordFormatters(formatters({std::make_shared<LengthLimitingTextInputFormatter>(kPasswordMaxLength)})),
      _codeFormatters(formatters({std::make_shared<DigitsOnlyTextInputFormatter>(),
                                  std::make_shared<LengthLimitingTextInputFormatter>(kCodeLength)})) {
    // The lifecycle may be null; the countdown is then refreshed by its timer alone.
    if (_services.lifecycle) {
        _lifecycleConnection = connect(_services.lifecycle, &AppLifecycle::stateChanged, this,
                                       [this](AppLifecycleState::Value state) { didChangeAppLifecycleState(state); });
    }
}

// The timers' callbacks hold a bare `this`, so they have to be cancelled before the object goes.
SignUpPageState::~SignUpPageState() {
    disconnect(_lifecycleConnection);
    _countdownTimer.cancel();
    _passwordRuleTimer.cancel();
}

void SignUpPageState::setAgreed(bool agreed) {
    if (_isAgreed == agreed) return;
    _isAgreed = agreed;
    emit changed();
}

QString SignUpPageState::buttonText() const {
    if (_isCountingDown) {
        return QString::number(_countdownSeconds) + QString::fromStdString(_services.texts.translate("base_seconds"));
    }
    return QString::fromStdString(_services.texts.translate("base_send"));
}

// The verdicts carry no names and are told apart by position: length, first character, allowed
// characters. Reordering them would put a verdict on the wrong line.
QVariantList SignUpPageState::usernameRules() const {
    return {ChatInputUtil::chatStringLength(_username, ChatInputUtil::kUserNameMinLength,
                                            ChatInputUtil::kUserNameMaxLength),
            ChatInputUtil::chatFirstChar(_username), ChatInputUtil::chatOnlyChar(_username)};
}

// Position counts here too: length, allowed characters, two categories.
QVariantList SignUpPageState::passwordRules() const {
    return {ChatInputUtil::passWLengthCorrect(_password), ChatInputUtil::passWAllowedChars(_password),
            ChatInputUtil::passWHasTwoCategories(_password)};
}

bool SignUpPageState::emailValid() const { return ChatInputUtil::isValidEmail(_email); }

bool SignUpPageState::verificationCodeValid() const {
    return ChatInputUtil::isValidVerificationCode(_verificationCode);
}

QColor SignUpPageState::ruleColor(bool holds) const { return QColor::fromRgba(holds ? kAccent : kError); }

// The address and the code share this one error state. An empty address does not set it, but a
// wrong code does even then.
bool SignUpPageState::emailAreaError() const {
    return (_showEmailRule && !_email.isEmpty() && !emailValid()) || verificationCodeError();
}

// An error outranks focus here, so the area keeps the error colour while being edited;
// fieldBorderColor() ranks them the other way round.
QColor SignUpPageState::emailAreaBorderColor(bool inError, bool focused) const {
    if (inError) return QColor::fromRgba(kError);
    return QColor::fromRgba(focused ? kAccent : kNeutralBorder);
}

// Focus outranks the error: a wrong field shows the accent while edited and the error colour once
// it is left.
QColor SignUpPageState::fieldBorderColor(bool errorMarker, bool focused) const {
    if (focused) return QColor::fromRgba(kAccent);
    return QColor::fromRgba(errorMarker ? kError : kNeutralBorder);
}

void SignUpPageState::onUsernameChanged(const QString& text) {
    _username = text;
    _validateUsername();
    emit changed();
}

void SignUpPageState::onPasswordChanged(const QString& text) {
    _password = text;
    _validatePassword();
    emit changed();
}

void SignUpPageState::onRePasswordChanged(const QString& text) {
    _rePassword = text;
    _validateRePasswordField();
    emit changed();
}

void SignUpPageState::onEmailChanged(const QString& text) {
    _syncEmailState(text);
    emit changed();
}

void SignUpPageState::onVerificationCodeChanged(const QString& text) {
    _validateVerificationCode(text);
    emit changed();
}

QVariantMap SignUpPageState::formatTextEdit(const QString& oldText, int oldCaret, const QString& newText,
                                            int newCaret) const {
    return formatCaretEdit(_textFormatters, oldText, oldCaret, newText, newCaret);
}

QVariantMap SignUpPageState::formatPasswordEdit(const QString& oldText, int oldCaret, const QString& newText,
                                                int newCaret) const {
    return formatCaretEdit(_passwordFormatters, oldText, oldCaret, newText, newCaret);
}

QVariantMap SignUpPageState::formatCodeEdit(const QString& oldText, int oldCaret, const QString& newText,
                                            int newCaret) const {
    return formatCaretEdit(_codeFormatters, oldText, oldCaret, newText, newCaret);
}

void SignUpPageState::toggleShowPassword() {
    _showPassword = !_showPassword;
    emit changed();
}

void SignUpPageState::toggleShowRePassword() {
    _showRePassword = !_showRePassword;
    emit changed();
}

void SignUpPageState::_validateUsername() {
    const SignUpFieldCheck check = SignUpFieldRules::username(_username);
    _usernameError = marker(check.error);
    _showUsernameRules = check.showRules;
}

void SignUpPageState::_validatePassword() {
    // Each edit drops the pending hide, so the second runs from the latest valid edit: valid at 0
    // ms and edited to another valid password at 600 ms, the rules hide at 1600 ms.
    _passwordRuleTimer.cancel();
    const SignUpFieldCheck check = SignUpFieldRules::password(_password);
    _passwordError = marker(check.error);
    _showPasswordRules = check.showRules;
    // A cleared password starts no timer and leaves the confirmation's verdict as it was.
    if (_password.isEmpty()) return;
    // The new password may make a confirmation already typed match or stop matching.
    if (!_rePassword.isEmpty()) _validateRePasswordField();
    if (check.error) return;
    // The rules stay a second after the password became valid; the timer goes with the page.
    _passwordRuleTimer = _services.clock.oneShot(kPasswordRulesLinger, [this] {
        if (!ChatInputUtil::chatPassWCorrect(_password)) return;
        _showPasswordRules = false;
        emit changed();
    });
}

void SignUpPageState::_validateRePasswordField() {
    const SignUpFieldCheck check = SignUpFieldRules::confirmation(_rePassword, _password);
    _rePasswordError = marker(check.error);
    _showRePasswordRule = check.showRules;
}

// The raw text is kept beside the trimmed one: rules and colours judge `_email`, while sending a
// code and signing up trim `_emailInput` afresh.
void SignUpPageState::_syncEmailState(const QString& text) {
    _emailInput = text;
    _email = text.trimmed();
    _showEmailRule = SignUpFieldRules::showEmailRule(_email);
}

void SignUpPageState::_validateVerificationCode(const QString& text) {
    _verificationCode = text;
    const SignUpFieldCheck check = SignUpFieldRules::verificationCode(text);
    _verificationCodeError = marker(check.error);
    _showVerificationCodeRule = check.showRules;
}

// Starts the request without waiting; a caller that needs its end or its error awaits
// sendVerificationCode().
void SignUpPageState::sendCode() { base::spawn(sendVerificationCode()); }

base::Future<void> SignUpPageState::sendVerificationCode() {
    emit focusCleared();
    // Dropped silently while a request or a countdown runs, though the focus has already been
    // cleared.
    if (_isCountingDown || _isSendingCode) co_return;
    const QString email = _emailInput.trimmed();
    if (email.isEmpty()) {
        _services.toasts.showWarning(QString::fromStdString(_services.texts.translate("auth_signUpEnterEmailFirst")));
        co_return;
    }
    if (!ChatInputUtil::isValidEmail(email)) {
        _services.toasts.showWarning(QString::fromStdString(_services.texts.translate("auth_signUpEnterValidEmail")));
        co_return;
    }
    _email = email;
    // Set before the first suspension, so a second tap during the request ends at the guard above.
    _isSendingCode = true;
    emit changed();

    // The view can delete this state while the reply is awaited; no member may be used after that
    // without asking `self`.
    const QPointer<SignUpPageState> self(this);
    CloudService::Response reply;
    try {
        const base::Future<CloudService::Response> sent =
            _services.cloud.appSendEmailCodeReq(base::Json{{"email", email.toStdString()}, {"appId", kAppId}});
        reply = co_await sent;
    } catch (...) {
        // The flag must fall on an error too, or no further code could be requested from this
        // page. The error then goes on to the caller.
        if (self) {
            _isSendingCode = false;
            emit changed();
        }
        throw;
    }
    if (!self) co_return;
    _isSendingCode = false;
    if (reply.successed()) {
        // handleSignUp() refuses any code until this is set, so only a successful send sets it.
        _hasSentCode = true;
        _services.toasts.showSuccess(_services.texts.translate("auth_signUpCodeSentSuccess"));
        _beginCountdown();
    } else {
        _services.toasts.showFailure(resolveSignUpSendCodeFailureMessage(reply, _services.texts));
    }
    emit changed();
}

void SignUpPageState::_beginCountdown() {
    // The start time comes first, because _updateCountdownDisplay() does nothing without one.
    _countdownStartedAt = _services.clock.now();
    _isCountingDown = true;
    _countdownSeconds = kCountdownSeconds;
    emit changed();
    _countdownTimer.cancel();
    _updateCountdownDisplay();
    // The update above may already have ended the countdown, in which case no timer is wanted.
    if (_isCountingDown) _startCountdownTimer();
}

// A tick only refreshes the display. Since the rest is recomputed from the start time, a late or
// missed tick costs a stale number for a moment but adds no drift.
void SignUpPageState::_startCountdownTimer() {
    _countdownTimer = _services.clock.periodic(kTick, [this] { _updateCountdownDisplay(); });
}

void SignUpPageState::_updateCountdownDisplay() {
    if (!_countdownStartedAt) return;
    // Whole seconds on the wall clock, truncated toward zero: a clock set back counts
    // more than 60 until it catches up, one set forward ends the countdown early.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(_services.clock.now() - *_countdownStartedAt);
    // After 12999 ms the division gives 12, so 48 is shown; at 60000 ms nothing remains and the
    // countdown ends. A clock set back so that elapsed is -5000 ms shows 65.
    const auto remaining = kCountdownSeconds - elapsed.count() / 1000;
    if (remaining > 0) {
        _countdownSeconds = static_cast<int>(remaining);
    } else {
        _isCountingDown = false;
        // Without a start time, a later tick or resume returns at once.
        _countdownStartedAt.reset();
        _countdownTimer.cancel();
    }
    emit changed();
}

void SignUpPageState::didChangeAppLifecycleState(AppLifecycleState::Value state) {
    // Timers may stand still in the background, so a resume recomputes at once: left 10 seconds in
    // and back 30 seconds later, the button shows 20.
    if (state != AppLifecycleState::resumed || !_countdownStartedAt) return;
    _updateCountdownDisplay();
    // Restarted only when it is not active, so a resume does not replace a running timer.
    if (_isCountingDown && !_countdownTimer.isActive()) _startCountdownTimer();
}

// Emitting here also publishes an error marker that the caller set just before.
void SignUpPageState::_warn(std::string_view key) {
    _services.toasts.showWarning(QString::fromStdString(_services.texts.translate(key)));
    emit changed();
}

void SignUpPageState::signUp() { base::spawn(handleSignUp()); }

// Checks the fields from top to bottom and stops at the first failure, so one attempt gives at
// most one warning. The agreement comes after the e-mail and before the code, and the request goes
// out last.
base::Future<void> SignUpPageState::handleSignUp() {
    if (_isSigningUp) co_return;
    emit focusCleared();

    // The marker is set before _warn(), whose signal tells the page about both.
    const auto failField = [this](QString& fieldMarker, std::string_view key) {
        fieldMarker = kErrorMarker;
        _warn(key);
    };
    if (_username.isEmpty()) co_return failField(_usernameError, "auth_signUpUsernameRequired");
    if (!ChatInputUtil::chatUserNameCorrect(_username)) co_return failField(_usernameError, "auth_signUpUsernameFormat");
    // Each marker is cleared as its field passes, so an earlier failure does not linger while a
    // later field is reported.
    _usernameError.clear();
    if (_password.isEmpty()) co_return failField(_passwordError, "auth_signUpPasswordRequired");
    if (!ChatInputUtil::chatPassWCorrect(_password)) co_return failField(_passwordError, "auth_signUpPasswordFormat");
    _passwordError.clear();
    if (_rePassword.isEmpty()) co_return failField(_rePasswordError, "auth_signUpConfirmPasswordRequired");
    if (_rePassword != _password) co_return failField(_rePasswordError, "auth_passwordsDoNotMatch");
    _rePasswordError.clear();
    _email = _emailInput.trimmed();
    // The e-mail has no marker, so its failures show as a warning only.
    if (_email.isEmpty()) co_return _warn("auth_signUpEmailRequired");
    if (!ChatInputUtil::isValidEmail(_email)) co_return _warn("auth_signUpEmailInvalid");
    emit changed();

    const QPointer<SignUpPageState> self(this);
    if (!_isAgreed) {
        const base::Future<bool> agreement = _showAgreeTermsRequiredDialog();
        const bool agreed = co_await agreement;
        if (agreed && self) {
            // Ticked before the rerun, which would otherwise open the dialog again. The rerun
            // starts from the top because the fields are read afresh after the wait.
            setAgreed(true);
            const base::Future<void> again = handleSignUp();
            co_await again;
        }
        co_return;
    }
    // A typed code counts only once one has been sent from this page.
    if (!_hasSentCode || _verificationCode.isEmpty()) {
        co_return failField(_verificationCodeError, "auth_signUpEnterCodeRequired");
    }
    if (_verificationCode.size() != kCodeLength || !ChatInputUtil::isValidVerificationCode(_verificationCode)) {
        co_return failField(_verificationCodeError, "auth_signUpVerificationCodeSixDigits");
    }
    _verificationCodeError.clear();

    // Each password is encrypted on its own; neither leaves the client in clear.
    const RsaEncryption password = RSAUtil::encrypt(_password.toStdString());
    const RsaEncryption rePassword = RSAUtil::encrypt(_rePassword.toStdString());
    if (!password || !rePassword) {
        // One toast covers both encryptions; the password's error goes first.
        _services.toasts.showFailure(password ? rePassword.error : password.error);
        emit changed();
        co_return;
    }
    // Raised only after all local checks, so none of the early returns above can leave the form
    // busy.
    _isSigningUp = true;
    emit changed();
    // Both base64 values can be read here, because a failed encryption has already returned.
    const base::Json body{{"name", _username.toStdString()},
                          {"password", *password.base64},
                          {"rePassword", *rePassword.base64},
                          {"email", _email.toStdString()},
                          {"verificationCode", _verificationCode.toStdString()},
                          {"appId", kAppId},
                          {"phone", ""},
                          {"phonecode", ""}};
    CloudService::Response reply;
    try {
        const base::Future<CloudService::Response> registered = _services.cloud.appRegistReq(body);
        reply = co_await registered;
    } catch (...) {
        // Lets the user try again after an error, provided the page is still there.
        if (self) {
            _isSigningUp = false;
            emit changed();
        }
        throw;
    }
    // A reply for a page already gone is dropped: no toast shows and no other route is popped.
    if (!self) co_return;
    // Cleared and announced before the navigation, since the pop can end this object; nothing may
    // use it after the pop.
    _isSigningUp = false;
    emit changed();
    if (reply.successed()) {
        _services.toasts.showSuccess(_services.texts.translate("auth_signUpAccountCreatedSuccess"));
        _services.router.navigator().pop();
    } else {
        _services.toasts.showFailure(reply.msg);
    }
}

base::Future<bool> SignUpPageState::_showAgreeTermsRequiredDialog() {
    // The link callback belongs to the dialog, which can outlast this state, so it holds a
    // QPointer instead of a bare `this`.
    const QPointer<SignUpPageState> self(this);
    return SignUpAgreeTermsDialog::show(QPointer<QObject>(this), _services.alerts, _services.texts, [self](const QString& link) {
        if (!self) return;
        // Any address other than the privacy policy's opens the terms.
        link == QLatin1String(SignUpAgreeTermsDialog::kPrivacyPolicyLink) ? self->openPrivacyPolicy()
                                                                           : self->openTermsOfService();
    });
}

// Goes back one route instead of pushing a new one, so what appears is whatever lies beneath this
// page.
void SignUpPageState::handleSignIn() { _services.router.navigator().pop(); }

void SignUpPageState::openPrivacyPolicy() { _openPolicy("auth_privacyPolicy", _services.policies.privacyPolicyUrl); }

void SignUpPageState::openTermsOfService() {
    _openPolicy("auth_termsOfService", _services.policies.termsOfServiceUrl);
}

// The title is translated at the moment of opening. The push's result is discarded, so nothing
// here waits for the web page to close.
void SignUpPageState::_openPolicy(std::string_view titleKey, const QString& url) {
    (void)_services.router.push(QStringLiteral("/webPage"),
                                QVariantMap{{QStringLiteral("title"),
                                             QString::fromStdString(_services.texts.translate(titleKey))},
                                            {QStringLiteral("url"), url}});
}

}  // namespace lumvale
