/*
 * Lists the business codes shown to the user with their texts. The list is built and translated
 * anew on each call, so a kept copy does not follow a later change of language.
 */
#include "app/network/_dio/lumvale/tolvar_errors.h"

#include "app/network/_dio/lumvale/app_shell_ports.h"

namespace lumvale {

std::vector<ErrorInfo> TolvarErrors::allErrors() {
    return {
        {-1010, accountLoginElsewhereMessage(), true},
        {-1002, accountTokenInvalidMessage(), true},
        {10000002, accountTokenInvalidMessage(), true},
        {-2009, translate("error_userEmailExpired"), true},
        {-2011, translate("error_user2FAError"), true},
        {-2022, translate("error_verificationCodeLimit"), true},
    };
}

std::string TolvarErrors::accountTokenInvalidMessage() { return translate("error_accountTokenInvalid"); }

std::string TolvarErrors::accountLoginElsewhereMessage() { return translate("error_accountLoginElsewhere"); }

}  // namespace lumvale
