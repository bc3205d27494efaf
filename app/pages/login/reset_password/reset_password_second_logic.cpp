/*
 * Gives an account its first password or changes the one it has. The field handlers keep both
 * entries and their error flags; confirmAction() checks them, encrypts three values, sends them
 * and passes an accepted reply to _onChanged(). The mode, fixed at construction, picks the labels
 * and what follows success: the page just closes for a first password, while a change signs the
 * user out. The loading flag spans the whole attempt, sign-out included, and keeps a second
 * confirm out.
 */
#include "app/pages/login/reset_password/reset_password_second_logic.h"

#include "app/controller/user_controller.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/pages/login/sign_in_support.h"
#include "app/routes/app_router.h"
#include "app/storage/stores/auth_store.h"
#include "app/utils/basic_text_input_formatters.h"
#include "app/utils/chat_input_util.h"
#include "base/async/combinators.h"

#include <QPointer>

#include <exception>

namespace lumvale {

namespace {

// Fills in only what the caller left empty. The lambdas hold the services and not the controller,
// which lets _onChanged() finish with a copy of them after the page is gone.
ResetPasswordSecondOperations withDefaults(ResetPasswordSecondOperations ops, const ResetPasswordSecondServices& s) {
    CloudService& cloud = s.cloud;
    if (!ops.resetPassWordByPassword) {
        ops.resetPassWordByPassword = [&cloud](base::Json data) { return cloud.resetPassWordByPassword(std::move(data)); };
    }
    if (!ops.saveUserToken) {
        ops.saveUserToken = [save = sign_in_support::savingUserToken(s.auth)](const std::string& token) {
            return save(token);
        };
    }
    if (!ops.clearUserInfo) {
        // Without a user controller the step is an already completed future, so the code that
        // waits for it needs no null check.
        ops.clearUserInfo = [users = s.users] { return users ? users->clearUserInfo() : base::completed(); };
    }
    AppToastPort& toasts = s.toasts;
    if (!ops.showSuccess) ops.showSuccess = [&toasts](const std::string& text) { toasts.showSuccess(text); };
    if (!ops.showFailure) ops.showFailure = [&toasts](const std::string& text) { toasts.showFailure(text); };
    AppRouter& router = s.router;
    if (!ops.offAllNamed) ops.offAllNamed = [&router](const QString& route) { (void)router.pushAndRemoveAll(route); };
    if (!ops.closePage) ops.closePage = [&router] { router.navigator().pop(); };
    return ops;
}

bool isMap(const QVariant& value) { return value.metaType() == QMetaType::fromType<QVariantMap>(); }

// An empty password has a state of its own, whatever `holds` says, so rules do not count as broken
// before anything is typed.
QString ruleState(const QString& password, bool holds) {
    if (password.isEmpty()) return QStringLiteral("empty");
    return holds ? QStringLiteral("met") : QStringLiteral("unmet");
}

}  // namespace

// The mode is read from the member because the parameter has been moved from by then. Members
// initialise in declaration order, so _arguments must stay declared before _mode.
ResetPasswordSecondLogic::ResetPasswordSecondLogic(ResetPasswordSecondServices services, QVariant routeArguments,
                                                   ResetPasswordSecondOperations operations, QObject* parent)
    : QObject(parent),
      _services(services),
      _ops(withDefaults(std::move(operations), services)),
      _arguments(std::move(routeArguments)),
      _mode(resetPasswordModeOf(_arguments)),
      _passwordFormatters(sign_in_support::passwordFormatters()) {}

QString ResetPasswordSecondLogic::titleKey() const {
    return _mode == ResetPasswordMode::set ? QStringLiteral("auth_setPassword") : QStringLiteral("auth_resetPasswordTitle");
}

QString ResetPasswordSecondLogic::passwordLabelKey() const {
    return _mode == ResetPasswordMode::set ? QStringLiteral("auth_password") : QStringLiteral("auth_newPassword");
}

bool ResetPasswordSecondLogic::isAccountsSource() const {
    return isMap(_arguments) && _arguments.toMap().value(QStringLiteral("source")) == QVariant(QStringLiteral("accounts"));
}

QString ResetPasswordSecondLogic::currentPassword() const {
    if (!isMap(_arguments)) return {};
    const QVariant value = _arguments.toMap().value(QStringLiteral("currentPassword"));
    return value.metaType() == QMetaType::fromType<QString>() ? value.toString().trimmed() : QString();
}

// confirmAction() tests these same conditions one by one, so a change to the rule has to be made
// in both places.
bool ResetPasswordSecondLogic::canSubmit() const {
    return !_isLoading && ChatInputUtil::chatPassWCorrect(_password) &&
           ChatInputUtil::chatRePassWCorrect(_password, _rePassword);
}

// The position in the list tells which rule a state belongs to: length, allowed characters, then
// two categories.
QVariantList ResetPasswordSecondLogic::ruleStates() const {
    return {ruleState(_password, ChatInputUtil::passWLengthCorrect(_password)),
            ruleState(_password, ChatInputUtil::passWAllowedChars(_password)),
            ruleState(_password, ChatInputUtil::passWHasTwoCategories(_password))};
}

QVariantMap ResetPasswordSecondLogic::formatPasswordEdit(const QString& oldText, int oldCaret, const QString& newText,
                                                         int newCaret) const {
    return formatCaretEdit(_passwordFormatters, oldText, oldCaret, newText, newCaret);
}

void ResetPasswordSecondLogic::onPasswordChanged(const QString& text) {
    _password = text;
    // An emptied field keeps its last verdict until the focus changes.
    if (!text.isEmpty()) _isPasswordValid = ChatInputUtil::chatPassWCorrect(text);
    // Editing the first password can break or restore the match, so a repeat already typed is
    // judged again.
    if (!_rePassword.isEmpty()) _isRePasswordValid = ChatInputUtil::chatRePassWCorrect(text, _rePassword);
    emit stateChanged();
}

void ResetPasswordSecondLogic::onRePasswordChanged(const QString& text) {
    _rePassword = text;
    if (!text.isEmpty()) _isRePasswordValid = ChatInputUtil::chatRePassWCorrect(_password, text);
    emit stateChanged();
}

void ResetPasswordSecondLogic::onPasswordFocusChanged(bool focused) {
    _isPasswordFocused = focused;
    // Gaining the focus clears the error and losing it judges the text; an empty field passes
    // either way.
    _isPasswordValid = focused || _password.isEmpty() || ChatInputUtil::chatPassWCorrect(_password);
    emit stateChanged();
}

void ResetPasswordSecondLogic::onRePasswordFocusChanged(bool focused) {
    _isRePasswordFocused = focused;
    _isRePasswordValid = focused || _rePassword.isEmpty() || ChatInputUtil::chatRePassWCorrect(_password, _rePassword);
    emit stateChanged();
}

void ResetPasswordSecondLogic::togglePasswordVisibility() {
    _isPasswordVisible = !_isPasswordVisible;
    emit stateChanged();
}

void ResetPasswordSecondLogic::toggleRePasswordVisibility() {
    _isRePasswordVisible = !_isRePasswordVisible;
    emit stateChanged();
}

void ResetPasswordSecondLogic::confirm() { base::spawn(confirmAction()); }

base::Future<void> ResetPasswordSecondLogic::confirmAction() {
    // The first failed check ends the attempt, so one press marks at most one of the two fields.
    if (!ChatInputUtil::chatPassWCorrect(_password)) {
        _isPasswordValid = false;
        emit stateChanged();
        co_return;
    }
    if (!ChatInputUtil::chatRePassWCorrect(_password, _rePassword)) {
        _isRePasswordValid = false;
        emit stateChanged();
        co_return;
    }
    // No wait lies between this test and raising the flag, so on the UI thread a second confirm
    // cannot slip in between.
    if (_isLoading) co_return;
    _isLoading = true;
    emit stateChanged();
    // The guard is needed from the first wait on, since the page can go during each of them.
    const QPointer<ResetPasswordSecondLogic> self(this);
    std::exception_ptr unexpected;
    try {
        // A page tapped from its own view closes on a later turn than the tap.
        const base::Future<void> turn = base::completed();
        co_await turn;
        if (!self) co_return;
        base::Json body = base::Json::object();
        for (const auto& [key, text] : {std::pair{"currentPassword", currentPassword()}, std::pair{"newPassword", _password},
                                        std::pair{"rePassword", _rePassword}}) {
            const std::optional<std::string> encrypted =
                sign_in_support::encryptForRequest(text, _ops.showFailure, _services.texts, "ResetPassword");
            // One failed encryption ends the loop and leaves the body short, which the size test
            // below relies on.
            if (!encrypted) break;
            body[key] = *encrypted;
        }
        // A key enters the body only with its encrypted value, so three entries mean that all
        // succeeded. If the second fails, the body holds one entry and nothing is sent.
        if (body.size() == 3) {
            const base::Future<CloudService::Response> request = _ops.resetPassWordByPassword(std::move(body));
            CloudService::Response reply = co_await request;
            if (!self) co_return;
            if (reply.successed()) {
                const base::Future<void> done = _onChanged(std::move(reply));
                co_await done;
            } else {
                _ops.showFailure(reply.msg);
                // Both entries passed the local checks, so this mark stands for the refusal and
                // not for a mismatch; the next judgement of a matching repeat clears it.
                _isRePasswordValid = false;
            }
        }
    } catch (...) {
        unexpected = std::current_exception();
    }
    // _onChanged() may have closed the page, and an error skips the earlier guard checks, so the
    // controller may no longer exist here.
    if (self) {
        _isLoading = false;
        emit stateChanged();
    }
    if (unexpected) std::rethrow_exception(unexpected);
}

// Reports success, then either closes the page or removes the token, clears the user information
// and navigates, in that order. An error in one step skips the later ones and reaches
// confirmAction().
base::Future<void> ResetPasswordSecondLogic::_onChanged(CloudService::Response reply) {
    _ops.showSuccess(reply.msg);
    // A first password leaves the session alone: no token is removed.
    if (_mode == ResetPasswordMode::set) {
        _ops.closePage();
        co_return;
    }
    // The sign-out completes even if the page goes meanwhile; only the navigation needs it.
    const QPointer<ResetPasswordSecondLogic> self(this);
    // The operations and the destination are copied into the coroutine before the first wait,
    // because the members go with the controller while the sign-out still has to finish.
    const auto ops = _ops;
    const bool toHome = isAccountsSource();
    const base::Future<void> tokenRemoved = ops.saveUserToken("");
    co_await tokenRemoved;
    const base::Future<void> cleared = ops.clearUserInfo();
    co_await cleared;
    if (!self) co_return;
    // The accounts entry drops the open routes and goes home; otherwise only this page closes.
    toHome ? ops.offAllNamed(QString::fromLatin1(kHomeRoute)) : ops.closePage();
}

}  // namespace lumvale
