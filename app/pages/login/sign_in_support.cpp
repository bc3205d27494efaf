/*
 * Supplies the account screens with password checks, password encryption and ready-made callbacks
 * for storing a session and running the two-factor page. The callbacks hold raw pointers or copies
 * of what they are given, so the objects behind the pointers must outlive them. For two-factor,
 * the submit callback stores the whole reply in a shared slot and tells the page only whether it
 * succeeded; the success callback then closes the page, and the opener reads the slot.
 */
#include "app/pages/login/sign_in_support.h"

#include "app/controller/user_controller.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/storage/stores/auth_store.h"
#include "app/utils/basic_text_input_formatters.h"
#include "app/utils/logan/logan.h"
#include "app/utils/no_chinese_text_input_formatter.h"
#include "app/utils/rsa_util.h"
#include "base/async/combinators.h"

namespace lumvale::sign_in_support {

namespace {

// `kept` must not be null. An error thrown by `check` skips the store, so the slot still holds the
// previous reply.
base::Future<base::Json> submitCheck(std::function<base::Future<CloudService::Response>(base::Json body)> check,
                                     KeptCheckReply kept, base::Json submission) {
    const base::Future<CloudService::Response> checked = check(TwoFactorLoginChallenge::buildCheckPayload(submission));
    CloudService::Response reply = co_await checked;
    // Read before the reply is moved into the slot on the next line.
    const bool success = reply.successed();
    *kept = std::move(reply);
    co_return base::Json{{"success", success}};
}

// `back` is taken by value: the coroutine's own copy survives the page that handed it over.
base::Future<void> backLater(std::function<void(const QVariant&)> back) {
    const base::Future<void> turn = base::completed();
    co_await turn;
    back(QVariant(true));
}

}  // namespace

TextInputFormatters passwordFormatters() {
    return NoChineseTextInputFormatter::append(
        TextInputFormatters{std::make_shared<const LengthLimitingTextInputFormatter>(kPasswordMaxLength)});
}

// Length counts UTF-16 units and nothing is trimmed: "12345" is too short, six spaces pass.
QString passwordEntryError(const QString& password) {
    if (password.isEmpty()) return QStringLiteral("auth_enterPasswordTip");
    if (password.size() < kSignInPasswordMinLength) return QStringLiteral("auth_passwordMinLengthTip");
    return {};
}

// The toast has already been shown when none comes back, so the caller just stops.
std::optional<std::string> encryptForRequest(const QString& password,
                                             const std::function<void(const std::string&)>& showFailure,
                                             const TranslationPort& texts, const std::string& logTag) {
    RsaEncryption encrypted = RSAUtil::encrypt(password.toStdString());
    if (encrypted) return std::move(encrypted.base64);
    Logan::error(logTag + ": password not encrypted: " + encrypted.error, logTag, true);
    showFailure(texts.translate("auth_passwordRuleAllowedChars"));
    return std::nullopt;
}

std::function<base::Future<void>(std::optional<std::string> token)> savingUserToken(AuthStore* auth) {
    // Without a store the future is already complete, so a caller awaiting it simply goes on.
    return [auth](std::optional<std::string> token) {
        return auth ? auth->saveUserToken(std::move(token)) : base::completed();
    };
}

std::function<void(User user)> updatingUserInfo(UserController* users) {
    return [users](User user) {
        if (users) users->updateUserInfo(std::move(user));
    };
}

std::optional<std::string> tokenOf(const CloudService::Response& reply) {
    if (!reply.data || reply.data->is_null()) return std::nullopt;
    // Dumping a string would wrap it in quotes, so only other payloads are dumped: the number 42
    // becomes "42".
    return reply.data->is_string() ? reply.data->get<std::string>() : reply.data->dump();
}

TwoFactorSubmit keepingCheckSubmit(std::function<base::Future<CloudService::Response>(base::Json body)> check,
                                   KeptCheckReply kept) {
    // Each submission copies `check` and `kept`, so the page may submit again after a failed code.
    return [check = std::move(check), kept = std::move(kept)](base::Json submission) {
        return submitCheck(check, kept, std::move(submission));
    };
}

TwoFactorSuccess closingWithTrue(std::function<void(const QVariant& result)> back) {
    return [back = std::move(back)](const base::Json&) { base::spawn(backLater(back)); };
}

}  // namespace lumvale::sign_in_support
