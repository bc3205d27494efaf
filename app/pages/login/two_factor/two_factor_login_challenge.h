#pragma once
// Turns a sign-in reply that asks for a second step into the two-factor page's
// arguments, and the page's submission into the body of the code check.
#include "app/network/_dio/lumvale/base_response.h"
#include "base/async/future.h"
#include "base/json.h"

#include <QMetaType>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lumvale {

// The opener's code check: posts the check body of the page's submission and answers
// {"success": whether the control plane accepted the code}.
using TwoFactorSubmit = std::function<base::Future<base::Json>(base::Json submission)>;
// The opener's close: ends the page with success.
using TwoFactorSuccess = std::function<void(base::Json submission)>;

// Stateless; every operation is a pure function of its arguments (the computer name
// comes from the caller). Bodies that are not maps, contact details that are neither an
// object nor JSON text, and missing tokens, addresses or names give empty values: the
// page opens anyway and the control plane judges the code. Thread rule: none needed.
class TwoFactorLoginChallenge {
public:
    using Reply = BaseResponse<base::Json>;

    // The business code of a reply that asks for the second step.
    static constexpr std::int64_t kChallengeCode = -2010;

    // The challenge code on a reply to one of the three sign-in paths (the password
    // sign-in, the Google or Apple sign-in and its binding), compared exactly.
    static bool shouldOpen(const Reply& reply);

    // The page arguments: "emailAddress" (QString), "verifyData" and "resendData"
    // (base::Json objects, key order as sent), "onSubmit" and "onSuccess".
    // `fallbackAccount`: what the user typed as the account, used when the reply
    // names no address or user name.
    static QVariantMap buildArguments(const Reply& reply, TwoFactorSubmit onSubmit, TwoFactorSuccess onSuccess,
                                      const std::optional<std::string>& computerName,
                                      const std::optional<std::string>& fallbackAccount = std::nullopt);

    // The check request body of the page's submission, in the order the control plane reads it.
    static base::Json buildCheckPayload(const base::Json& submission);

private:
    static base::Json _parseMsg(const base::Json& msg);
    static std::optional<std::string> _firstNonEmptyString(const base::Json& details);
    static bool _looksLikeEmail(const std::optional<std::string>& text);
    static std::string _flagValue(const base::Json& submission);
    static std::string _deviceName(const base::Json& submission, bool trusted);
};

}  // namespace lumvale

Q_DECLARE_METATYPE(lumvale::TwoFactorSubmit)
Q_DECLARE_METATYPE(lumvale::TwoFactorSuccess)
Q_DECLARE_METATYPE(base::Json)
