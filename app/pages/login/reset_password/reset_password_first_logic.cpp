/*
 * Has the current password checked before a change. Field edits update the state, next() starts
 * the request, and an accepted password opens the second page. Effects go through _ops, whose
 * empty entries the constructor fills with calls on the services. The loading flag is raised
 * before the request and lowered afterwards if the controller still exists; through canGoNext() it
 * also keeps a second request out.
 */
#include "app/pages/login/reset_password/reset_password_first_logic.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/pages/login/sign_in_support.h"
#include "app/routes/app_router.h"
#include "app/utils/basic_text_input_formatters.h"
#include "app/utils/chat_input_util.h"
#include "base/async/combinators.h"

#include <QPointer>

#include <exception>

namespace lumvale {

namespace {

bool meetsLengthRule(const QString& trimmed) {
    return ChatInputUtil::chatStringLength(trimmed, ChatInputUtil::kPassWMinLength, ChatInputUtil::kPassWMaxLength);
}

}  // namespace

ResetPasswordFirstLogic::ResetPasswordFirstLogic(ResetPasswordFirstServices services, QVariant routeArguments,
                                                 ResetPasswordFirstOperations operations, QObject* parent)
    : QObject(parent),
      _services(services),
      _ops(std::move(operations)),
      _arguments(std::move(routeArguments)),
      _passwordFormatters(sign_in_support::passwordFormatters()) {
    // The default operations capture the service objects and not the controller, so those objects
    // must outlive the operations.
    CloudService& cloud = _services.cloud;
    if (!_ops.checkPassword) {
        _ops.checkPassword = [&cloud](base::Json body) { return cloud.checkPassword(std::move(body)); };
    }
    AppToastPort& toasts = _services.toasts;
    if (!_ops.showFailure) _ops.showFailure = [&toasts](const std::string& text) { toasts.showFailure(text); };
    AppRouter& router = _services.router;
    if (!_ops.toNamed) {
        _ops.toNamed = [&router](const QString& route, const QVariant& arguments) {
            (void)router.push(route, arguments);
        };
    }
}

bool ResetPasswordFirstLogic::canGoNext() const { return !_isLoading && meetsLengthRule(_password.trimmed()); }

bool ResetPasswordFirstLogic::isAccountsSource() const {
    return _arguments.metaType() == QMetaType::fromType<QVariantMap>() &&
           _arguments.toMap().value(QStringLiteral("source")) == QVariant(QStringLiteral("accounts"));
}

QVariantMap ResetPasswordFirstLogic::formatPasswordEdit(const QString& oldText, int oldCaret, const QString& newText,
                                                        int newCaret) const {
    return formatCaretEdit(_passwordFormatters, oldText, oldCaret, newText, newCaret);
}

void ResetPasswordFirstLogic::onPasswordChanged(const QString& text) {
    _password = text;
    const QString trimmed = text.trimmed();
    // Blank text counts as valid here, so an untouched or emptied field shows no error, although
    // canGoNext() still refuses it.
    _isPasswordValid = trimmed.isEmpty() || meetsLengthRule(trimmed);
    emit stateChanged();
}

void ResetPasswordFirstLogic::clearPassword() {
    _password.clear();
    _isPasswordValid = true;
    emit stateChanged();
}

void ResetPasswordFirstLogic::onPasswordFocusChanged(bool focused) {
    _isPasswordFocused = focused;
    // Losing the focus judges nothing: a verdict cleared here returns only with the next edit or a
    // refused Next.
    if (focused) _isPasswordValid = true;
    emit stateChanged();
}

void ResetPasswordFirstLogic::togglePasswordVisibility() {
    _isPasswordVisible = !_isPasswordVisible;
    emit stateChanged();
}

void ResetPasswordFirstLogic::next() { base::spawn(checkPassWord()); }

base::Future<void> ResetPasswordFirstLogic::checkPassWord() {
    if (!canGoNext()) {
        _isPasswordValid = false;
        emit stateChanged();
        co_return;
    }
    _isLoading = true;
    emit stateChanged();
    // Taken before the first wait, because the route can delete the controller while the request
    // runs.
    const QPointer<ResetPasswordFirstLogic> self(this);
    // An error is held here so that the loading flag is lowered before the caller sees it.
    std::exception_ptr unexpected;
    try {
        // Judged trimmed, sent as typed.
        const std::optional<std::string> encrypted =
            sign_in_support::encryptForRequest(_password, _ops.showFailure, _services.texts, "ResetPassword");
        // Without an encrypted value nothing is sent, and the code goes straight on to lowering
        // the loading flag.
        if (encrypted) {
            // Copied before the wait: the field can still be edited while the request runs, and
            // the second page must get the password that was checked.
            const QString typed = _password;
            const base::Future<CloudService::Response> request =
                _ops.checkPassword(base::Json{{"currentPassword", *encrypted}});
            const CloudService::Response reply = co_await request;
            if (!self) co_return;
            if (reply.successed()) {
                // The typed password travels on only for the accounts entry. Other entries pass an
                // invalid QVariant, which the second page reads as reset mode.
                const QVariant arguments =
                    isAccountsSource() ? QVariant(QVariantMap{{QStringLiteral("mode"), QStringLiteral("reset")},
                                                              {QStringLiteral("source"), QStringLiteral("accounts")},
                                                              {QStringLiteral("currentPassword"), typed}})
                                       : QVariant();
                _ops.toNamed(QString::fromLatin1(kSecondPageRoute), arguments);
            } else {
                _ops.showFailure(reply.msg);
            }
        }
    } catch (...) {
        unexpected = std::current_exception();
    }
    // An error thrown by the wait jumps past the guard check after it, so the controller has to be
    // tested again before its members are touched.
    if (self) {
        _isLoading = false;
        emit stateChanged();
    }
    if (unexpected) std::rethrow_exception(unexpected);
}

}  // namespace lumvale
