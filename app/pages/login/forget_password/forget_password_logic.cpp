/*
 * Requests a password-reset mail and tracks whether it was sent. handleResend validates the input,
 * sets the busy flag, awaits the request and turns the reply into a toast; a success sets the flag
 * that backAction later undoes. State changes are announced through stateChanged, and after each
 * await the controller's existence is checked before its members are used.
 */
#include "app/pages/login/forget_password/forget_password_logic.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/routes/app_router.h"
#include "app/utils/basic_text_input_formatters.h"
#include "app/utils/email_address_rule.h"
#include "app/utils/no_chinese_text_input_formatter.h"
#include "base/async/combinators.h"

#include <QPointer>

namespace lumvale {

ForgetPasswordLogic::ForgetPasswordLogic(ForgetPasswordServices services, ForgetPasswordOperations operations,
                                         QObject* parent)
    : QObject(parent),
      _services(services),
      _ops(std::move(operations)),
      _emailFormatters(NoChineseTextInputFormatter::append(std::nullopt)) {
    // The defaults capture the services' targets, not this controller, so a call in flight does
    // not depend on it.
    CloudService& cloud = _services.cloud;
    if (!_ops.resetPasswordByEmail) {
        _ops.resetPasswordByEmail = [&cloud](base::Json query) { return cloud.appResetPassWordByEmailReq(query); };
    }
    AppToastPort& toasts = _services.toasts;
    if (!_ops.showSuccess) _ops.showSuccess = [&toasts](const std::string& text) { toasts.showSuccess(text); };
    if (!_ops.showFailure) _ops.showFailure = [&toasts](const std::string& text) { toasts.showFailure(text); };
    AppRouter& router = _services.router;
    if (!_ops.back) _ops.back = [&router] { router.navigator().pop(); };
}

bool ForgetPasswordLogic::isValidEmail(const QString& text) { return isValidAccountEmail(text); }

QVariantMap ForgetPasswordLogic::formatEmailEdit(const QString& oldText, int oldCaret, const QString& newText,
                                                 int newCaret) const {
    return formatCaretEdit(_emailFormatters, oldText, oldCaret, newText, newCaret);
}

void ForgetPasswordLogic::onEmailChanged(const QString& text) {
    _emailInput = text;
    if (hasEmailError()) _emailError.reset();
    emit stateChanged();
}

void ForgetPasswordLogic::resend() { base::spawn(handleResend()); }

base::Future<void> ForgetPasswordLogic::handleResend() {
    // One request at a time; a further call returns without a message.
    if (_isSending) co_return;
    emit focusCleared();
    const QString email = emailText();
    // Captures a bare this, so it may be used only before the first await.
    const auto refuse = [this](std::string_view key) {
        _emailError = QString::fromStdString(_services.texts.translate(key));
        emit stateChanged();
    };
    if (email.isEmpty()) {
        refuse("auth_pleaseEnterEmail");
        co_return;
    }
    if (!isValidEmail(email)) {
        refuse("auth_pleaseEnterValidEmail");
        co_return;
    }
    _emailError.reset();
    _isSending = true;
    emit stateChanged();

    const QPointer<ForgetPasswordLogic> self(this);
    try {
        // The loading state is drawn before the request starts.
        const base::Future<void> turn = base::completed();
        co_await turn;
        // The page can close during this turn; then no request is sent.
        if (!self) co_return;
        const base::Future<CloudService::Response> requested =
            _ops.resetPasswordByEmail(base::Json{{"email", email.toStdString()}});
        const CloudService::Response reply = co_await requested;
        if (!self) co_return;
        if (reply.successed()) {
            _isEmailSent = true;
            _ops.showSuccess(reply.msg);
        } else {
            // A message of blanks counts as empty and gives way to the translated fallback, while
            // " Busy " is shown as "Busy".
            const QString message = QString::fromStdString(reply.msg).trimmed();
            _ops.showFailure(message.isEmpty() ? _services.texts.translate("base_noNetworkTip") : message.toStdString());
        }
    } catch (...) {
        // Without this reset the flag would stay set and block later sends; the error still goes
        // on to the caller.
        if (self) {
            _isSending = false;
            emit stateChanged();
        }
        throw;
    }
    _isSending = false;
    emit stateChanged();
}

void ForgetPasswordLogic::backAction() {
    // From the sent state the first back returns to the form, and only the next one leaves the
    // page.
    if (_isEmailSent) {
        _isEmailSent = false;
        emit stateChanged();
        return;
    }
    _ops.back();
}

}  // namespace lumvale
