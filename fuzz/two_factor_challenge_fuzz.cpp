// Feeds arbitrary reply bodies and "msg" texts to the two-factor challenge's readers:
// whatever arrives, the page arguments hold texts in their fixed places (empty when
// nothing usable came), and a submission of any shape gives the seven-key check body.
#include "app/pages/login/two_factor/two_factor_login_challenge.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace lumvale;
using base::Json;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void checkArguments(const QVariantMap& arguments) {
    check(arguments.size() == 5);
    const Json verifyData = arguments.value("verifyData").value<Json>();
    const Json resendData = arguments.value("resendData").value<Json>();
    const std::string address = arguments.value("emailAddress").toString().toStdString();
    check(verifyData.is_object() && resendData.is_object());
    check(verifyData.at("flag") == "false" && verifyData.at("phone") == "" && verifyData.at("loginDevice") == "app");
    check(verifyData.at("email") == address);
    check(verifyData.at("deviceInfo").at("name") == "Desk-01");
    check(!verifyData.contains("token") || !verifyData.at("token").get<std::string>().empty());
    check(resendData.size() <= 2);
}

void checkPayload(const Json& submission) {
    const Json body = TwoFactorLoginChallenge::buildCheckPayload(submission);
    check(body.size() == 7);
    for (const auto& [key, value] : body.items()) check(key == "deviceInfo" ? value.is_object() : value.is_string());
    check(body.at("flag") == "true" || body.at("flag") == "false");
    check(body.at("flag") == "true" || body.at("deviceInfo").at("name") == "");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first line is the reply body; the rest is a "msg" text put into it when the body is a map.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    const std::string bodyText(input.substr(0, split));
    // The msg text and the typed account only ever arrive as Unicode: one from a
    // reply the JSON reader accepted, the other from the sign-in form's text field.
    const std::string_view rawMsg = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const std::string msgText = QString::fromUtf8(rawMsg.data(), static_cast<qsizetype>(rawMsg.size())).toStdString();

    Json body = base::json::parse(bodyText).value_or(Json(bodyText));
    TwoFactorLoginChallenge::Reply reply;
    reply.code = TwoFactorLoginChallenge::kChallengeCode;
    reply.response.emplace();
    reply.response->requestOptions.path = "/cloud-basic/cloud/v2/auth/login";
    const auto submit = [](Json) { return base::Future<Json>::value(Json::object()); };
    const auto close = [](const Json&) {};
    for (const std::optional<std::string>& fallback : {std::optional<std::string>(), std::optional<std::string>(msgText)}) {
        reply.response->data = body;
        checkArguments(TwoFactorLoginChallenge::buildArguments(reply, submit, close, "Desk-01", fallback));
        if (body.is_object()) {
            reply.response->data["msg"] = msgText;
            checkArguments(TwoFactorLoginChallenge::buildArguments(reply, submit, close, "Desk-01", fallback));
        }
    }
    checkPayload(body);
    if (body.is_object()) checkPayload(Json{{"flag", msgText}, {"deviceInfo", body}, {"code", body}});
    return 0;
}
