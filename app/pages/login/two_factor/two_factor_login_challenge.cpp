/*
 * Turns a refused sign-in into the arguments of the two-factor page, and a submission map into the
 * body of a check request. `shouldOpen` picks out the refusals that carry a challenge,
 * `buildArguments` draws the token, address and account name from the reply, and
 * `buildCheckPayload` reduces a submission to a fixed set of members. The `verifyData` made here
 * is the base that the page's controller adds the code and trust choice to, so member names must
 * agree at both ends.
 */
#include "app/pages/login/two_factor/two_factor_login_challenge.h"

#include "app/network/_models/model_json.h"
#include "app/utils/text_util.h"

#include <array>
#include <string_view>

namespace lumvale {

namespace {

// The sign-in requests whose refusal may carry a challenge.
constexpr std::array<std::string_view, 3> kChallengedPaths{
    "/cloud-basic/cloud/v2/auth/login",
    "/cloud-basic/cloud/v2/oauth/login",
    "/cloud-basic/cloud/v2/oauth/bind",
};

// The member's text form (a text as it is, any other value as compact JSON); none
// when it is missing or null.
std::optional<std::string> textForm(const base::Json& object, std::string_view key) {
    const base::Json* value = model_json::present(object, key);
    if (!value) return std::nullopt;
    return model_json::textOf(*value);
}

std::string textFormOrEmpty(const base::Json& object, std::string_view key) {
    return textForm(object, key).value_or("");
}

// Blank text comes back as an empty string, not as none, so callers test for both.
std::optional<std::string> trimmedOpt(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return text_util::trimmed(*text);
}

}  // namespace

bool TwoFactorLoginChallenge::shouldOpen(const Reply& reply) {
    // The response is tested here because the next line dereferences it.
    if (reply.code != kChallengeCode || !reply.response) return false;
    const std::string& path = reply.response->requestOptions.path;
    for (std::string_view challenged : kChallengedPaths) {
        // The whole path must match; a prefix or an added query does not count.
        if (path == challenged) return true;
    }
    return false;
}

QVariantMap TwoFactorLoginChallenge::buildArguments(const Reply& reply, TwoFactorSubmit onSubmit,
                                                    TwoFactorSuccess onSuccess,
                                                    const std::optional<std::string>& computerName,
                                                    const std::optional<std::string>& fallbackAccount) {
    // A missing response or a body that is not an object becomes an empty object, so the lookups
    // below simply find nothing.
    const base::Json body =
        reply.response && reply.response->data.is_object() ? reply.response->data : base::Json::object();
    const std::optional<std::string> token = textForm(body, "info");
    const base::Json details = _parseMsg(body.contains("msg") ? body.at("msg") : base::Json());
    const std::optional<std::string> fallback = trimmedOpt(fallbackAccount);

    std::optional<std::string> address = _firstNonEmptyString(details);
    // The account typed at sign-in stands in for the address only when the reply names none and
    // the account contains "@".
    if (!address && _looksLikeEmail(fallback)) address = fallback;
    const std::string userName = text_util::trimmed(textFormOrEmpty(details, "username"));

    base::Json verifyData = base::Json::object();
    if (token && !token->empty()) verifyData["token"] = *token;
    // A starting value: the controller later adds `trustDevice`, which `_flagValue` looks at
    // first.
    verifyData["flag"] = "false";
    verifyData["phone"] = "";
    verifyData["email"] = address.value_or("");
    verifyData["deviceInfo"] = {{"name", computerName.value_or("")}};
    verifyData["loginDevice"] = "app";

    base::Json resendData = base::Json::object();
    if (address && !address->empty()) resendData["email"] = *address;
    // The reply's name comes first. Otherwise a typed account such as "user1" is used, while one
    // with "@" is left out, being an address and not a name.
    if (!userName.empty()) {
        resendData["username"] = userName;
    } else if (fallback && !fallback->empty() && !_looksLikeEmail(fallback)) {
        resendData["username"] = *fallback;
    }

    // The maps are wrapped as `base::Json`, the type that `jsonMapOf` tests for first, so they
    // need no conversion through text.
    return {
        {QStringLiteral("emailAddress"), QString::fromStdString(address.value_or(""))},
        {QStringLiteral("verifyData"), QVariant::fromValue(verifyData)},
        {QStringLiteral("resendData"), QVariant::fromValue(resendData)},
        {QStringLiteral("onSubmit"), QVariant::fromValue(std::move(onSubmit))},
        {QStringLiteral("onSuccess"), QVariant::fromValue(std::move(onSuccess))},
    };
}

base::Json TwoFactorLoginChallenge::buildCheckPayload(const base::Json& submission) {
    // Worked out once, so that the flag and the device name below follow the same trust decision.
    const std::string flag = _flagValue(submission);
    return {
        {"token", textFormOrEmpty(submission, "token")},
        {"code", textFormOrEmpty(submission, "code")},
        {"flag", flag},
        {"phone", textFormOrEmpty(submission, "phone")},
        {"email", textFormOrEmpty(submission, "email")},
        {"deviceInfo", {{"name", _deviceName(submission, flag == "true")}}},
        {"loginDevice", textForm(submission, "loginDevice").value_or("app")},
    };
}

base::Json TwoFactorLoginChallenge::_parseMsg(const base::Json& msg) {
    if (msg.is_object()) return msg;
    // The details may arrive as JSON inside a string. Blank text, text that does not parse and
    // JSON other than an object all end as an empty object.
    if (msg.is_string() && !text_util::isBlank(msg.get_ref<const std::string&>())) {
        std::optional<base::Json> decoded = base::json::parse(msg.get_ref<const std::string&>());
        if (decoded && decoded->is_object()) return *decoded;
    }
    return base::Json::object();
}

std::optional<std::string> TwoFactorLoginChallenge::_firstNonEmptyString(const base::Json& details) {
    // The order is the priority, and blank values are passed over: a blank "email" with "account"
    // set to "a@b" gives "a@b".
    for (const char* key : {"email", "mail", "account", "name"}) {
        const std::optional<std::string> value = trimmedOpt(textForm(details, key));
        if (value && !value->empty()) return value;
    }
    return std::nullopt;
}

bool TwoFactorLoginChallenge::_looksLikeEmail(const std::optional<std::string>& text) {
    return text && !text->empty() && text->find('@') != std::string::npos;
}

std::string TwoFactorLoginChallenge::_flagValue(const base::Json& submission) {
    // `trustDevice` goes first so that the user's choice on the page overrides the "false" set by
    // `buildArguments`. If neither member yields a truth value, only the trimmed text "true"
    // counts as trust.
    for (const char* key : {"trustDevice", "flag"}) {
        if (const std::optional<bool> decided = base::json::boolean(submission, key)) return *decided ? "true" : "false";
    }
    const std::string flag = text_util::trimmed(textFormOrEmpty(submission, "flag"));
    return flag == "true" ? "true" : "false";
}

std::string TwoFactorLoginChallenge::_deviceName(const base::Json& submission, bool trusted) {
    // The device is named only when it is to be trusted; otherwise the member is sent empty.
    if (!trusted) return "";
    const base::Json* deviceInfo = base::json::member(submission, "deviceInfo");
    if (!deviceInfo || !deviceInfo->is_object()) return "";
    return textFormOrEmpty(*deviceInfo, "name");
}

}  // namespace lumvale
