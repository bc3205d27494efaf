#pragma once
// The account API: sign-up, sign-in (password, Google or Apple, two-factor),
// password reset and change, e-mail codes, the account record, name and e-mail
// changes, and account deletion. Every path lies under "/cloud-", so the calls
// carry the user token ("" when nobody is signed in). Callers build the bodies,
// encrypt the passwords and read the untyped payloads.
#include "app/network/ox_tolvar.h"

#include <string>

namespace lumvale {

class CloudService {
public:
    using Response = BaseResponse<base::Json>;

    static base::Future<Response> getUserInfo();
    static base::Future<Response> appRegistReq(base::Json body);
    static base::Future<Response> appSendEmailCodeReq(base::Json query);
    static base::Future<Response> appResetPassWordByEmailReq(base::Json query);
    static base::Future<Response> appCheck2FAReq(base::Json body);
    static base::Future<Response> appOAuthBindReq(base::Json body);
    // `timeoutMs`: 10,000, or 20,000 for the sign-in flows marked as slow.
    static base::Future<Response> appOAuthLoginReq(base::Json body, int timeoutMs);
    static base::Future<Response> appLoginReq(base::Json body);
    static base::Future<Response> checkPassword(base::Json body);
    static base::Future<Response> resetPassWordByPassword(base::Json body);
    static base::Future<Response> appSend2FAEmailCodeReq(base::Json query);
    static base::Future<Response> sendDeleteAccountEmail(std::string email);
    static base::Future<Response> modifyUserInfo(base::Json body);
    static base::Future<Response> checkNewEmail(std::string email, std::string emailcode);
    static base::Future<Response> checkOriginalEmail(std::string emailcode);
    static base::Future<Response> sendNewEmailCodeForModify(std::string email);
    static base::Future<Response> sendOriginalEmailCodeForModify(std::string email);
};

}  // namespace lumvale
