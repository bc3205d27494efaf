/*
 * Runs a two-step form over one pair of fields, where `_step` decides which request is sent, which
 * texts show and what success leads to. An accepted code for the current address empties the form
 * and moves on to the new address; an accepted code there updates the held user and closes the
 * page. onInit has to run before the form is used, because the constructor stores the initial
 * address without choosing the step or filling the field. Submitting needs `_hasSentCode`, which a
 * successful send sets and a different address or a new step clears.
 */
#include "app/pages/personal/edit_email/edit_email_logic.h"

#include "app/common/busy_flag_guard.h"
#include "app/controller/user_controller.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/routes/app_router.h"
#include "app/utils/basic_text_input_formatters.h"
#include "app/utils/email_address_rule.h"
#include "app/utils/no_chinese_text_input_formatter.h"
#include "base/async/combinators.h"

#include <QPointer>

namespace lumvale {

namespace {

// Types are compared exactly, not converted, so a number under "email" is not taken for an
// address. Missing arguments or a wrong type give an empty text, which makes onInit start at
// bindNew.
QString initialEmailOf(const QVariant& arguments) {
    if (arguments.metaType() != QMetaType::fromType<QVariantMap>()) return {};
    const QVariant email = arguments.toMap().value(QStringLiteral("email"));
    return email.metaType() == QMetaType::fromType<QString>() ? email.toString().trimmed() : QString();
}

}  // namespace

// In the code field the digit filter stands before the length limit: a pasted "12-34-56" first
// becomes "123456" and then fits. The other way round it would be cut to "12-34-" and leave only
// 1234.
EditEmailLogic::EditEmailLogic(EditEmailServices services, const QVariant& arguments, EditEmailOperations operations,
                               QObject* parent)
    : QObject(parent),
      _services(services),
      _ops(std::move(operations)),
      _initialEmail(initialEmailOf(arguments)),
      _emailFormatters(NoChineseTextInputFormatter::append(std::nullopt)),
      _codeFormatters(NoChineseTextInputFormatter::append(
          TextInputFormatters{std::make_shared<DigitsOnlyTextInputFormatter>(),
                              std::make_shared<LengthLimitingTextInputFormatter>(6)})) {
    // The defaults below capture the services by reference, so the cloud service, the toasts and
    // the router have to outlive this controller.
    CloudService& cloud = _services.cloud;
    if (!_ops.sendCurrentEmailCode) {
        _ops.sendCurrentEmailCode = [&cloud](const std::string& address) {
            return cloud.sendOriginalEmailCodeForModify(address);
        };
    }
    if (!_ops.sendNewEmailCode) {
        _ops.sendNewEmailCode = [&cloud](const std::string& address) { return cloud.sendNewEmailCodeForModify(address); };
    }
    if (!_ops.checkCurrentEmailCode) {
        // The control plane knows the current address: only the code goes.
        _ops.checkCurrentEmailCode = [&cloud](const std::string&, const std::string& code) {
            return cloud.checkOriginalEmail(code);
        };
    }
    if (!_ops.checkNewEmailCode) {
        _ops.checkNewEmailCode = [&cloud](const std::string& address, const std::string& code) {
            return cloud.checkNewEmail(address, code);
        };
    }
    AppToastPort& toasts = _services.toasts;
    if (!_ops.showSuccess) _ops.showSuccess = [&toasts](const std::string& text) { toasts.showSuccess(text); };
    if (!_ops.showFailure) _ops.showFailure = [&toasts](const std::string& text) { toasts.showFailure(text); };
    AppRouter& router = _services.router;
    if (!_ops.closePage) {
        _ops.closePage = [this, &router](const QVariant& result) { closeRouteLater(router.navigator(), this, result); };
    }
}

// Stops the countdown even when nobody called onClose; a second cancel is harmless, as
// _startResendCountdown also cancels a timer that may not be running.
EditEmailLogic::~EditEmailLogic() { onClose(); }

void EditEmailLogic::onInit() {
    _step = _initialEmail.isEmpty() ? EditEmailStep::bindNew : EditEmailStep::verifyCurrent;
    _emailInput = _initialEmail;
    emit stateChanged();
}

void EditEmailLogic::onClose() { _resendTimer.cancel(); }

bool EditEmailLogic::_isValidEmail(const QString& text) { return isValidAccountEmail(text); }

bool EditEmailLogic::_isValidVerificationCode(const QString& text) {
    if (text.size() != 6) return false;
    // Compares with '0' to '9' because QChar::isDigit would also accept the digits of other
    // scripts.
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString EditEmailLogic::infoText() const {
    return QString::fromStdString(
        _services.texts.translate(isVerifyCurrentStep() ? "accounts_editEmailVerifyInfo" : "accounts_editEmailBindInfo"));
}

QString EditEmailLogic::actionText() const {
    return QString::fromStdString(_services.texts.translate(isVerifyCurrentStep() ? "base_next" : "base_apply"));
}

// The countdown starts only after a successful send, so a failed one can be tried again at once.
bool EditEmailLogic::canSendCode() const {
    return !_isSendingCode && !_isCountingDown && _isValidEmail(_emailInput.trimmed());
}

QString EditEmailLogic::sendCodeText() const {
    if (_isCountingDown) {
        return QString::number(_resendSeconds) + QString::fromStdString(_services.texts.translate("base_seconds"));
    }
    return QString::fromStdString(_services.texts.translate("base_send"));
}

// The code is left out on purpose of this condition: a tap with a missing or short code reaches
// submit, which tells the user what is wrong.
bool EditEmailLogic::canTapSubmit() const { return !_isSubmitting && _isValidEmail(_emailInput.trimmed()); }

void EditEmailLogic::onEmailChanged(const QString& text) {
    // A code sent for another address no longer counts.
    if (text.trimmed() != _emailInput.trimmed()) _hasSentCode = false;
    // Kept as typed and trimmed at each use, so a trailing blank changes neither the address nor
    // `_hasSentCode`.
    _emailInput = text;
    emit stateChanged();
}

void EditEmailLogic::onVerificationCodeChanged(const QString& text) {
    _codeInput = text;
    emit stateChanged();
}

QVariantMap EditEmailLogic::formatEmailEdit(const QString& oldText, int oldCaret, const QString& newText,
                                            int newCaret) const {
    return formatCaretEdit(_emailFormatters, oldText, oldCaret, newText, newCaret);
}

QVariantMap EditEmailLogic::formatCodeEdit(const QString& oldText, int oldCaret, const QString& newText,
                                           int newCaret) const {
    return formatCaretEdit(_codeFormatters, oldText, oldCaret, newText, newCaret);
}

void EditEmailLogic::_showInvalidEmail() const {
    _services.toasts.showFailure(_services.texts.translate("auth_pleaseEnterValidEmail"));
}

void EditEmailLogic::sendCodeTapped() {
    if (canSendCode()) base::spawn(sendCode());
}

void EditEmailLogic::submitTapped() {
    if (canTapSubmit()) base::spawn(submit());
}

base::Future<void> EditEmailLogic::sendCode() {
    const QString address = _emailInput.trimmed();
    if (!_isValidEmail(address)) {
        _showInvalidEmail();
        co_return;
    }
    // Raised after the address check, so a refused address never shows the page as busy.
    const BusyFlagGuard busy(*this, &EditEmailLogic::_isSendingCode, &EditEmailLogic::stateChanged);
    const QPointer<EditEmailLogic> self(this);
    const base::Future<CloudService::Response> requested = isVerifyCurrentStep()
                                                                ? _ops.sendCurrentEmailCode(address.toStdString())
                                                                : _ops.sendNewEmailCode(address.toStdString());
    const CloudService::Response reply = co_await requested;
    // The reply may come after the route has gone; nothing below may touch a member then.
    if (!self) co_return;
    if (reply.successed()) {
        _hasSentCode = true;
        _startResendCountdown();
        _ops.showSuccess(reply.msg);
    } else {
        _ops.showFailure(_resolveSendCodeFailureMessage(reply));
    }
}

std::string EditEmailLogic::_resolveSendCodeFailureMessage(const CloudService::Response& reply) const {
    // The code is tied to its step: the same number while verifying the current address shows the
    // service's own message.
    if (_step == EditEmailStep::bindNew && reply.code == kEmailTaken) {
        return _services.texts.translate("accounts_editEmailUserEmailAlreadyExists");
    }
    return reply.msg;
}

std::string EditEmailLogic::_resolveSubmitFailureMessage(const CloudService::Response& reply) const {
    if (_step == EditEmailStep::verifyCurrent && reply.code == kWrongCurrentCode) {
        return _services.texts.translate("accounts_editEmailVerificationCodeError");
    }
    return reply.msg;
}

void EditEmailLogic::_startResendCountdown() {
    // A running timer is cancelled first, otherwise two would count the same seconds down
    // together.
    _resendTimer.cancel();
    _resendSeconds = kResendSeconds;
    _isCountingDown = true;
    const QPointer<EditEmailLogic> self(this);
    _resendTimer = _services.clock.periodic(kResendTick, [self] {
        if (self) self->_onResendTick();
    });
    emit stateChanged();
}

void EditEmailLogic::_onResendTick() {
    // From 60, the first tick shows 59 and the 59th shows 1; the 60th ends the countdown instead
    // of showing 0 and puts 60 back for the next one.
    if (_resendSeconds <= 1) {
        _resendTimer.cancel();
        _isCountingDown = false;
        _resendSeconds = kResendSeconds;
    } else {
        --_resendSeconds;
    }
    emit stateChanged();
}

// Emits nothing: the caller announces this together with its own changes.
void EditEmailLogic::_resetResendCountdown() {
    _resendTimer.cancel();
    _isCountingDown = false;
    _resendSeconds = kResendSeconds;
}

void EditEmailLogic::_enterBindNewStep() {
    // The wait belonged to the code for the current address; without this reset the new address
    // could not be sent a code until it ran out.
    _resetResendCountdown();
    _step = EditEmailStep::bindNew;
    _emailInput.clear();
    _codeInput.clear();
    _hasSentCode = false;
    // Both signals come after the members are set, so a listener already reads the new step and
    // empty fields.
    emit fieldsCleared();
    emit stateChanged();
}

base::Future<void> EditEmailLogic::submit() {
    const QString address = _emailInput.trimmed();
    const QString code = _codeInput.trimmed();
    // The checks run in a fixed order and the first failure is the one shown. With a valid
    // address, "12345" before any code was sent gives the code-required message; after a send it
    // gives the six-digits one.
    if (!_isValidEmail(address)) {
        _showInvalidEmail();
        co_return;
    }
    if (!_hasSentCode || code.isEmpty()) {
        _ops.showFailure(_services.texts.translate("auth_signUpEnterCodeRequired"));
        co_return;
    }
    if (!_isValidVerificationCode(code)) {
        _ops.showFailure(_services.texts.translate("auth_signUpVerificationCodeSixDigits"));
        co_return;
    }
    const BusyFlagGuard busy(*this, &EditEmailLogic::_isSubmitting, &EditEmailLogic::stateChanged);
    const QPointer<EditEmailLogic> self(this);
    // Kept from before the wait, so a success is handled for the step that made the request.
    const EditEmailStep step = _step;
    const base::Future<CloudService::Response> requested =
        step == EditEmailStep::verifyCurrent ? _ops.checkCurrentEmailCode(address.toStdString(), code.toStdString())
                                             : _ops.checkNewEmailCode(address.toStdString(), code.toStdString());
    const CloudService::Response reply = co_await requested;
    if (!self) co_return;
    if (!reply.successed()) {
        _ops.showFailure(_resolveSubmitFailureMessage(reply));
    } else if (step == EditEmailStep::verifyCurrent) {
        _enterBindNewStep();
    } else {
        // The held user is updated before the page closes, so the new address is in place when the
        // opener gets its result. Without a user the page still closes as updated.
        if (_services.users && _services.users->user()) {
            _services.users->updateUserInfo(_services.users->user()->copyWith(address.toStdString()));
        }
        _ops.showSuccess(reply.msg);
        _ops.closePage(QVariant::fromValue(EditEmailResult{}));
    }
}

}  // namespace lumvale
