/*
 * Chooses the text for a failed code request by the reply's code first and its message second, so
 * -2006 wins even when a message came along. A message of blanks alone counts as empty.
 */
#include "app/pages/login/sign_up/sign_up_error_message.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"

#include <QString>

namespace lumvale {

namespace {

constexpr std::int64_t kEmailAlreadyRegistered = -2006;

}  // namespace

std::string resolveSignUpSendCodeFailureMessage(const CloudService::Response& reply, const TranslationPort& texts) {
    if (reply.code == kEmailAlreadyRegistered) return texts.translate("auth_signUpEmailAlreadyExists");
    const QString message = QString::fromStdString(reply.msg).trimmed();
    return message.isEmpty() ? texts.translate("base_noNetworkTip") : message.toStdString();
}

}  // namespace lumvale
