/*
 * Turns each account operation into one request on the client given to the constructor and hands
 * back that client's future unread. A method writes an AccountCall literal with the verb, the path
 * and just the settings that differ from the defaults; send joins it with the payload into a
 * TolvarCall. Payloads meant for the URL go through sendQuery, which leaves the body null. No
 * reply is looked at here, so the order of calls and any follow-up are up to the caller.
 */
#include "app/network/servers/network/cloud/cloud_service.h"

namespace lumvale {

namespace {

using Response = CloudService::Response;

// Applies to calls that name no time-out of their own; the two OAuth calls do name one.
constexpr int kAccountCallTimeoutMs = 3000;

// How one account call is sent: its verb and path, form or JSON, as the user or
// not, whether it toasts its errors (no call shows the loading overlay), and its time-out.
struct AccountCall {
    // The verb and the path have no default, so every literal has to name them. Designated
    // initializers must follow the order of these fields, so reordering the fields can stop the
    // literals below from compiling.
    Method method;
    const char* path;
    bool isJson = true;
    bool isUserLogin = false;
    bool showError = false;
    int timeoutMs = kAccountCallTimeoutMs;
};

// A plain function, not a coroutine: `how` is read in full before it returns, so callers may pass
// a temporary. As a coroutine it would hold a dangling reference after its first wait.
base::Future<Response> send(const OxTolvar& client, const AccountCall& how, base::Json data,
                            std::optional<base::Json> query = std::nullopt) {
    return client.send<base::Json>(TolvarCall{.method = how.method,
                                              .path = how.path,
                                              .data = std::move(data),
                                              .queryParameters = std::move(query),
                                              .isJson = how.isJson,
                                              .isUserLogin = how.isUserLogin,
                                              .showError = how.showError,
                                              .showLoading = false,
                                              .timeoutMs = how.timeoutMs});
}

// Bodies and queries are both base::Json, so the compiler can't tell them apart; choosing this
// function over send is what decides where the values travel.
base::Future<Response> sendQuery(const OxTolvar& client, const AccountCall& how, base::Json query) {
    return send(client, how, nullptr, std::move(query));
}

}  // namespace

CloudService::CloudService(const OxTolvar& client) : _client(client) {}

base::Future<Response> CloudService::getUserInfo() {
    return send(_client, {.method = Method::GET, .path = "/cloud-basic/cloud/v2/user", .isUserLogin = true}, nullptr);
}

base::Future<Response> CloudService::appRegistReq(base::Json body) {
    return send(_client, {.method = Method::POST, .path = "/cloud-basic/cloud/v2/user/register"}, std::move(body));
}

base::Future<Response> CloudService::appSendEmailCodeReq(base::Json query) {
    return sendQuery(_client, {.method = Method::POST, .path = "/cloud-basic/cloud/v2/user/auth/send"},
                     std::move(query));
}

base::Future<Response> CloudService::appResetPassWordByEmailReq(base::Json query) {
    return sendQuery(_client,
                     {.method = Method::POST, .path = "/cloud-basic/cloud/v3/auth/password/reset", .isUserLogin = true},
                     std::move(query));
}

// The client toasts a failure of this call, so a caller that also shows its own message would show
// two.
base::Future<Response> CloudService::appCheck2FAReq(base::Json body) {
    return send(_client, {.method = Method::POST, .path = "/cloud-basic/cloud/v2/user/check", .showError = true},
                std::move(body));
}

base::Future<Response> CloudService::appOAuthBindReq(base::Json body) {
    return send(_client,
                {.method = Method::POST,
                 .path = "/cloud-basic/cloud/v2/oauth/bind",
                 .timeoutMs = TolvarRequestArgs::kDefaultTimeoutMs},
                std::move(body));
}

// The caller's value goes straight into the call: 20000 here replaces the 3000 default for this
// one request.
base::Future<Response> CloudService::appOAuthLoginReq(base::Json body, int timeoutMs) {
    return send(_client, {.method = Method::POST, .path = "/cloud-basic/cloud/v2/oauth/login", .timeoutMs = timeoutMs},
                std::move(body));
}

// The body is still built as JSON, but `isJson = false` has it sent as a form.
base::Future<Response> CloudService::appLoginReq(base::Json body) {
    return send(_client, {.method = Method::POST, .path = "/cloud-basic/cloud/v2/auth/login", .isJson = false},
                std::move(body));
}

base::Future<Response> CloudService::checkPassword(base::Json body) {
    return send(_client, {.method = Method::POST, .path = "/cloud-basic/cloud/v3/auth/checkPassword"}, std::move(body));
}

base::Future<Response> CloudService::resetPassWordByPassword(base::Json body) {
    return send(_client, {.method = Method::POST, .path = "/cloud-basic/cloud/v2/user/resetPassword"}, std::move(body));
}

base::Future<Response> CloudService::appSend2FAEmailCodeReq(base::Json query) {
    return sendQuery(_client, {.method = Method::POST, .path = "/cloud-api/cloud/send/email"}, std::move(query));
}

base::Future<Response> CloudService::sendDeleteAccountEmail(std::string email) {
    return send(_client,
                {.method = Method::POST,
                 .path = "/cloud-api/cloud/user/delete/send-email",
                 .isJson = false,
                 .isUserLogin = true,
                 .showError = true},
                {{"email", email}});
}

base::Future<Response> CloudService::modifyUserInfo(base::Json body) {
    return send(_client, {.method = Method::PUT, .path = "/cloud-basic/cloud/v3/auth/user", .isUserLogin = true},
                std::move(body));
}

base::Future<Response> CloudService::checkNewEmail(std::string email, std::string emailcode) {
    return send(_client,
                {.method = Method::POST, .path = "/cloud-api/cloud/user/email", .isJson = false, .isUserLogin = true},
                {{"email", email}, {"emailcode", emailcode}});
}

// Unlike checkNewEmail, which posts its code in the form, this one puts the code in the query and
// sends no address, just the code and the user's login.
base::Future<Response> CloudService::checkOriginalEmail(std::string emailcode) {
    return sendQuery(
        _client,
        {.method = Method::POST, .path = "/cloud-api/cloud/user/original/email", .isJson = false, .isUserLogin = true},
        {{"emailcode", emailcode}});
}

// Takes the same argument and settings as sendOriginalEmailCodeForModify; the path is the sole
// difference, so mixing the two up still compiles.
base::Future<Response> CloudService::sendNewEmailCodeForModify(std::string email) {
    return sendQuery(_client, {.method = Method::POST, .path = "/cloud-api/cloud/user/send", .isUserLogin = true},
                     {{"email", email}});
}

base::Future<Response> CloudService::sendOriginalEmailCodeForModify(std::string email) {
    return sendQuery(_client,
                     {.method = Method::POST, .path = "/cloud-api/cloud/user/original/send", .isUserLogin = true},
                     {{"email", email}});
}

}  // namespace lumvale
