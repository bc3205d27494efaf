/*
 * Checks a user name while it is typed and saves it through the cloud service. An edit stores the
 * raw text and emits stateChanged, from which the rule results and canSubmit() are read again;
 * trimming happens at check time. submitTapped() starts submit(), which repeats the check, finds
 * the user's id, sends the name and then acts on the reply. Success updates the user controller,
 * shows a toast and closes the page, a used-up allowance hides the form, and other refusals show a
 * failure toast.
 */
#include "app/pages/personal/edit_name/edit_name_logic.h"

#include "app/common/busy_flag_guard.h"
#include "app/controller/user_controller.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/routes/app_router.h"
#include "app/utils/basic_text_input_formatters.h"
#include "app/utils/chat_input_util.h"
#include "app/utils/no_chinese_text_input_formatter.h"
#include "base/async/combinators.h"

#include <QPointer>

namespace lumvale {

bool EditNameValidator::hasValidLength(const QString& text) {
    return ChatInputUtil::chatStringLength(text.trimmed(), ChatInputUtil::kUserNameMinLength,
                                           ChatInputUtil::kUserNameMaxLength);
}

bool EditNameValidator::hasValidStart(const QString& text) { return ChatInputUtil::chatFirstChar(text.trimmed()); }

bool EditNameValidator::hasValidCharset(const QString& text) { return ChatInputUtil::chatOnlyChar(text.trimmed()); }

bool EditNameValidator::isValid(const QString& text) { return ChatInputUtil::chatUserNameCorrect(text.trimmed()); }

EditNameLogic::EditNameLogic(EditNameServices services, EditNameOperations operations, QObject* parent)
    : QObject(parent),
      _services(services),
      _ops(std::move(operations)),
      _nameFormatters(NoChineseTextInputFormatter::append(std::nullopt)) {
    // Only an empty operation gets its default, so a caller can replace one effect and keep the
    // others. The lambdas refer to the services themselves, not to these local names, so they need
    // the services to outlive this object.
    CloudService& cloud = _services.cloud;
    if (!_ops.modifyUserInfo) _ops.modifyUserInfo = [&cloud](base::Json body) { return cloud.modifyUserInfo(body); };
    AppToastPort& toasts = _services.toasts;
    if (!_ops.showSuccess) _ops.showSuccess = [&toasts](const std::string& text) { toasts.showSuccess(text); };
    if (!_ops.showFailure) _ops.showFailure = [&toasts](const std::string& text) { toasts.showFailure(text); };
    AppRouter& router = _services.router;
    if (!_ops.closePage) {
        _ops.closePage = [this, &router](const QVariant& result) { closeRouteLater(router.navigator(), this, result); };
    }
    if (_services.users && _services.users->user()) {
        _initialUserName = QString::fromStdString(_services.users->user()->displayUserName());
    }
    // The field starts with the current name, and nothing compares the two later: an unchanged
    // name that passes the rules can be submitted.
    _usernameInput = _initialUserName;
}

// Input of nothing but spaces counts as empty and fails no rule line, so a blank field shows no
// errors.
bool EditNameLogic::ruleFailed(bool (*rule)(const QString&)) const {
    return !_usernameInput.trimmed().isEmpty() && !rule(_usernameInput);
}

bool EditNameLogic::hasInvalidUsername() const { return ruleFailed(&EditNameValidator::isValid); }

QString EditNameLogic::infoMessage() const {
    return QString::fromStdString(
        _services.texts.translate(_isChangeLimited ? "accounts_editNameLimitedInfo" : "accounts_editNameInfo"));
}

bool EditNameLogic::canSubmit() const {
    return !_isSubmitting && !_isChangeLimited && EditNameValidator::isValid(_usernameInput);
}

void EditNameLogic::onUsernameChanged(const QString& text) {
    _usernameInput = text;
    emit stateChanged();
}

QVariantMap EditNameLogic::formatNameEdit(const QString& oldText, int oldCaret, const QString& newText,
                                          int newCaret) const {
    return formatCaretEdit(_nameFormatters, oldText, oldCaret, newText, newCaret);
}

void EditNameLogic::submitTapped() {
    if (canSubmit()) base::spawn(submit());
}

base::Future<void> EditNameLogic::submit() {
    if (!canSubmit()) co_return;
    // Copied before the wait because the field can still change meanwhile; the request and the
    // later local update then use the same name.
    const std::string name = _usernameInput.trimmed().toStdString();
    UserController* users = _services.users;
    // An id of only spaces is trimmed to empty and treated like a missing user: a failure toast,
    // no request and no busy state.
    const std::string id =
        users && users->user() ? QString::fromStdString(users->user()->id).trimmed().toStdString() : std::string();
    const std::string failedDetail = _services.texts.translate("accounts_editNameFailedDetail");
    if (id.empty()) {
        _ops.showFailure(failedDetail);
        co_return;
    }
    // Held until the coroutine ends, also when the request throws. While the flag is set
    // canSubmit() is false, so a second tap sends nothing.
    const BusyFlagGuard busy(*this, &EditNameLogic::_isSubmitting, &EditNameLogic::stateChanged);
    const QPointer<EditNameLogic> self(this);
    const base::Future<CloudService::Response> requested = _ops.modifyUserInfo(base::Json{{"username", name}, {"id", id}});
    const CloudService::Response reply = co_await requested;
    // The page may have closed during the wait. No member may be touched then, and even a
    // successful reply is dropped.
    if (!self) co_return;
    if (reply.successed()) {
        // The drawer and the account page show the display name: both names change.
        if (users && users->user()) users->updateUserInfo(users->user()->copyWith(std::nullopt, name, name));
        _ops.showSuccess(reply.msg);
        _ops.closePage(QVariant::fromValue(EditNameResult{}));
    } else if (reply.code == kAllowanceUsed) {
        // No toast here: infoMessage() switches to the limited text. The flag is not reset
        // anywhere, so the form stays hidden for the rest of this object's life.
        _isChangeLimited = true;
    } else {
        // A message of only spaces trims to empty and is replaced by the translated detail.
        const QString message = QString::fromStdString(reply.msg).trimmed();
        _ops.showFailure(message.isEmpty() ? failedDetail : message.toStdString());
    }
}

}  // namespace lumvale
