#include "app/network/_dio/lumvale/tolvar_errors.h"

namespace lumvale {

std::vector<ErrorInfo> TolvarErrors::allErrors(const TranslationPort& texts) {
    return {
        {-1010, accountLoginElsewhereMessage(texts), true},
        {-1002, accountTokenInvalidMessage(texts), true},
        {10000002, accountTokenInvalidMessage(texts), true},
        {-2009, texts.translate("error_userEmailExpired"), true},
        {-2011, texts.translate("error_user2FAError"), true},
        {-2022, texts.translate("error_verificationCodeLimit"), true},
    };
}

std::string TolvarErrors::accountTokenInvalidMessage(const TranslationPort& texts) {
    return texts.translate("error_accountTokenInvalid");
}

std::string TolvarErrors::accountLoginElsewhereMessage(const TranslationPort& texts) {
    return texts.translate("error_accountLoginElsewhere");
}

}  // namespace lumvale
