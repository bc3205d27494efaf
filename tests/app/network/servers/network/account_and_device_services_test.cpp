/*
 * Runs the cloud and device services against a scripted test server in two ways. A table lists
 * each operation with the request it must send; one test replays the table signed in and compares
 * request, options and toasts, and another replays its user-token rows signed out. The last test
 * scripts no replies and instead walks one account and one device through login, binding, access
 * codes and unbinding, where each step relies on the records left by the steps before it.
 */
#include "app/network/_models/user.h"
#include "app/network/servers/network/cloud/cloud_service.h"
#include "app/network/servers/network/device/device_service.h"
#include "app/utils/rsa_util.h"
#include "tests/app/network/servers/network/service_fixture.h"

#include <gtest/gtest.h>

#include <variant>

using namespace lumvale;

namespace {

using namespace service_test;
using control_plane_test::kGuestToken;
using control_plane_test::kUserToken;

// Content types are compared by exact equality, so a value with a charset suffix would not match.
constexpr const char* kJson = "application/json";
constexpr const char* kForm = "application/x-www-form-urlencoded";

// What the user may see of a failing call: nothing, only the failure toast, or a loading indicator
// that closes before the toast.
enum class Ui { silent, errors, loud };

using Call = std::function<base::Future<BaseResponse<base::Json>>()>;
using Query = std::vector<std::pair<std::string, std::string>>;

// Rows are filled by position. Reordering fields shifts the meaning of every row, and swapping
// neighbours of the same type, such as method and path, would still compile.
struct Operation {
    // Only labels failure messages, so two rows for one operation add a suffix, as "renameClient
    // loud" does.
    const char* name;
    // Sends nothing until invoked, which lets a test script the reply for the path first.
    Call call;
    const char* method;
    // Also the key under which the reply is scripted, so it carries no query string; parameters
    // belong in query.
    const char* path;
    std::variant<std::monostate, base::Json, std::string> body;  // none, JSON, or form text
    // A vector of pairs, not a map: the order of the parameters is part of the expectation, and
    // values are text even where the caller passed a number.
    Query query;
    // Expected in the request options even for calls without a body; checkOriginalEmail declares
    // the form type while sending its values in the query.
    const char* contentType;
    // One number expected for connect, send and receive alike. appOAuthLoginReq is handed 20000 by
    // its caller, so its row expects 20000 three times.
    int timeoutMs;
    Ui ui;
    // Expected value of the "token" header. It also picks the rows for the signed-out test, which
    // skips those with the guest token.
    const char* token;
};

// The operations as `app` sends them.
std::vector<Operation> operations(ApplicationObjects& app) {
    // The lambdas that use these locals copy them, because they run after this function has
    // returned. They hold app by reference, so app must outlive the list.
    const base::Json body = {{"name", "ann"}, {"password", "c2VjcmV0"}};
    // The same two fields as body, as the login sends them. Both values are plain letters and
    // digits, so form encoding leaves them unchanged.
    const std::string form = "name=ann&password=c2VjcmV0";
    // Some cloud calls add clientId to what the caller gave. Rows that pass body but expect this
    // value check the addition; rows that expect body itself check that nothing is added.
    const base::Json withClientId = {{"name", "ann"}, {"password", "c2VjcmV0"}, {"clientId", "oxVexDesktop"}};
    const base::Json mac = {{"mac", "AA:BB"}};
    return {
        // Accounts.
        {"getUserInfo",
         [&app] { return app.cloud.getUserInfo(); },
         "GET",
         "/cloud-basic/cloud/v2/user",
         {},
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"appRegistReq",
         [=, &app] { return app.cloud.appRegistReq(body); },
         "POST",
         "/cloud-basic/cloud/v2/user/register",
         withClientId,
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"appSendEmailCodeReq",
         [&app] {
             // The map travels as query parameters, not as a body: the number 4 becomes the text
             // "4", and clientId is appended after the caller's own entries.
             return app.cloud.appSendEmailCodeReq({{"email", "a@b.test"}, {"appId", 4}});
         },
         "POST",
         "/cloud-basic/cloud/v2/user/auth/send",
         {},
         {{"email", "a@b.test"}, {"appId", "4"}, {"clientId", "oxVexDesktop"}},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"appResetPassWordByEmailReq",
         [&app] {
             // One entry goes in and two come out, since clientId is added here too.
             return app.cloud.appResetPassWordByEmailReq({{"email", "a@b.test"}});
         },
         "POST",
         "/cloud-basic/cloud/v3/auth/password/reset",
         {},
         {{"email", "a@b.test"}, {"clientId", "oxVexDesktop"}},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"appCheck2FAReq",
         [=, &app] { return app.cloud.appCheck2FAReq(body); },
         "POST",
         "/cloud-basic/cloud/v2/user/check",
         withClientId,
         {},
         kJson,
         3000,
         Ui::errors,
         kUserToken},
        {"appOAuthBindReq",
         [=, &app] { return app.cloud.appOAuthBindReq(body); },
         "POST",
         "/cloud-basic/cloud/v2/oauth/bind",
         body,
         {},
         kJson,
         10000,
         Ui::silent,
         kUserToken},
        {"appOAuthLoginReq",
         [=, &app] { return app.cloud.appOAuthLoginReq(body, 20000); },
         "POST",
         "/cloud-basic/cloud/v2/oauth/login",
         body,
         {},
         kJson,
         20000,
         Ui::silent,
         kUserToken},
        {"appLoginReq",
         [=, &app] { return app.cloud.appLoginReq(body); },
         "POST",
         "/cloud-basic/cloud/v2/auth/login",
         form,
         {},
         kForm,
         3000,
         Ui::silent,
         kUserToken},
        {"checkPassword",
         [=, &app] { return app.cloud.checkPassword(body); },
         "POST",
         "/cloud-basic/cloud/v3/auth/checkPassword",
         body,
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"resetPassWordByPassword",
         [=, &app] { return app.cloud.resetPassWordByPassword(body); },
         "POST",
         "/cloud-basic/cloud/v2/user/resetPassword",
         body,
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"appSend2FAEmailCodeReq",
         [&app] {
             // This path starts with /cloud-api rather than /cloud-basic, yet the parameters are
             // treated the same way: sent in the query with clientId at the end.
             return app.cloud.appSend2FAEmailCodeReq({{"email", "a@b.test"}});
         },
         "POST",
         "/cloud-api/cloud/send/email",
         {},
         {{"email", "a@b.test"}, {"clientId", "oxVexDesktop"}},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"sendDeleteAccountEmail",
         [&app] { return app.cloud.sendDeleteAccountEmail("a@b.test"); },
         "POST",
         "/cloud-api/cloud/user/delete/send-email",
         std::string("email=a%40b.test&clientId=oxVexDesktop"),
         {},
         kForm,
         3000,
         Ui::errors,
         kUserToken},
        {"modifyUserInfo",
         [&app] {
             // Passed through as the JSON body with no clientId, unlike registration.
             return app.cloud.modifyUserInfo({{"username", "Ann"}, {"id", "u-1"}});
         },
         "PUT",
         "/cloud-basic/cloud/v3/auth/user",
         base::Json{{"username", "Ann"}, {"id", "u-1"}},
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"checkNewEmail",
         [&app] { return app.cloud.checkNewEmail("n@b.test", "123456"); },
         "POST",
         "/cloud-api/cloud/user/email",
         std::string("email=n%40b.test&emailcode=123456&clientId=oxVexDesktop"),
         {},
         kForm,
         3000,
         Ui::silent,
         kUserToken},
        {"checkOriginalEmail",
         [&app] { return app.cloud.checkOriginalEmail("123456"); },
         "POST",
         "/cloud-api/cloud/user/original/email",
         {},
         {{"emailcode", "123456"}, {"clientId", "oxVexDesktop"}},
         kForm,
         3000,
         Ui::silent,
         kUserToken},
        {"sendNewEmailCodeForModify",
         [&app] { return app.cloud.sendNewEmailCodeForModify("n@b.test"); },
         "POST",
         "/cloud-api/cloud/user/send",
         {},
         {{"email", "n@b.test"}, {"clientId", "oxVexDesktop"}},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"sendOriginalEmailCodeForModify",
         [&app] { return app.cloud.sendOriginalEmailCodeForModify("a@b.test"); },
         "POST",
         "/cloud-api/cloud/user/original/send",
         {},
         {{"email", "a@b.test"}, {"clientId", "oxVexDesktop"}},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        // Devices.
        {"getBingdDevieceList",
         [&app] { return app.device.getBingdDevieceList(HttpCancelToken()); },
         "GET",
         "/inc/m-lumvale/device/v1/list",
         {},
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"getBingdDevieceCount",
         [&app] { return app.device.getBingdDevieceCount(); },
         "GET",
         "/inc/m-lumvale/device/v1/count",
         {},
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"devieceInfo",
         [&app] { return app.device.devieceInfo(std::nullopt, "AA:BB"); },
         "GET",
         "/inc/m-lumvale/device/v1/simpleInfo",
         {},
         {{"deviceMac", "AA:BB"}},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"clientList",
         [&app] { return app.device.clientList(std::nullopt, "AA:BB"); },
         "GET",
         "/inc/m-lumvale/device/v1/secondary/list",
         {},
         {{"primaryDeviceMac", "AA:BB"}},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"getDynamicAccessCodeList",
         [&app] { return app.device.getDynamicAccessCodeList(std::nullopt, "AA:BB"); },
         "GET",
         "/inc/m-lumvale/device/v1/access/dynamic-code/list",
         {},
         {{"deviceMac", "AA:BB"}},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"getExpiredDynamicAccessCodeList",
         [&app] { return app.device.getExpiredDynamicAccessCodeList(std::nullopt, "AA:BB"); },
         "POST",
         "/inc/m-lumvale/device/v1/dynamic-code/expired/list",
         base::Json{{"primaryDeviceMac", "AA:BB"}},
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"generateDynamicAccessCode",
         [&app] { return app.device.generateDynamicAccessCode("AA:BB"); },
         "POST",
         "/inc/m-lumvale/device/v1/access/dynamic-code/generate",
         base::Json{{"primaryDeviceMac", "AA:BB"}},
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"updateDynamicAccessCodeClientAlias",
         [&app] { return app.device.updateDynamicAccessCodeClientAlias("CODE1234", "Laptop", "AA:BB"); },
         "POST",
         "/inc/m-lumvale/device/v1/access/dynamic-code/clientAlias",
         base::Json{{"mac", "AA:BB"}, {"accessCode", "CODE1234"}, {"clientAlias", "Laptop"}},
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"deleteDynamicAccessCode",
         [&app] { return app.device.deleteDynamicAccessCode("CODE1234", "AA:BB"); },
         "DELETE",
         "/inc/m-lumvale/device/v1/access/dynamic-code",
         base::Json{{"mac", "AA:BB"}, {"code", "CODE1234"}},
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"clearExpiredDynamicAccessCodes",
         [&app] { return app.device.clearExpiredDynamicAccessCodes("AA:BB"); },
         "DELETE",
         "/inc/m-lumvale/device/v1/dynamic-code/expired",
         base::Json{{"deviceMac", "AA:BB"}},
         {},
         kJson,
         10000,
         Ui::silent,
         kUserToken},
        {"edditDevieceName",
         [&app] {
             return app.device.edditDevieceName({{"newName", "Den"}, {"mac", "AA:BB"}});
         },
         "PUT",
         "/inc/m-lumvale/device/v1/rename",
         base::Json{{"newName", "Den"}, {"mac", "AA:BB"}},
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"unbindDeviece",
         [=, &app] { return app.device.unbindDeviece(mac); },
         "DELETE",
         "/inc/m-lumvale/device/v1/unbind",
         mac,
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"deleteDevice",
         [&app] {
             // The two arguments are sent separately: the map becomes the JSON body and the MAC
             // goes into the query, so it must not show up in the body.
             return app.device.deleteDevice({{"secondaryId", "s-1"}, {"secondaryType", 2}}, "AA:BB");
         },
         "DELETE",
         "/inc/m-lumvale/device/v1/client/remove",
         base::Json{{"secondaryId", "s-1"}, {"secondaryType", 2}},
         {{"primaryDeviceMac", "AA:BB"}},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"renameClient",
         [&app] {
             // Leaves out the UI flags and the timeout, so this row pins their defaults: no toasts
             // and 3000 ms.
             return app.device.renameClient({.primaryDeviceMac = "AA:BB", .secondaryId = "s-1", .aliasName = "Tab"});
         },
         "PUT",
         "/inc/m-lumvale/device/v1/client/rename",
         base::Json{{"secondaryId", "s-1"}, {"aliasName", "Tab"}, {"primaryDeviceMac", "AA:BB"}},
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"renameClient loud",
         [&app] {
             // Same request as the row above. The flags and the timeout steer the call itself and
             // must not leak into the body.
             return app.device.renameClient({.primaryDeviceMac = "AA:BB",
                                             .secondaryId = "s-1",
                                             .aliasName = "Tab",
                                             .showLoading = true,
                                             .showError = true,
                                             .timeout = 7000});
         },
         "PUT",
         "/inc/m-lumvale/device/v1/client/rename",
         base::Json{{"secondaryId", "s-1"}, {"aliasName", "Tab"}, {"primaryDeviceMac", "AA:BB"}},
         {},
         kJson,
         7000,
         Ui::loud,
         kUserToken},
        {"bindDeviceByCode",
         [&app] {
             return app.device.bindDeviceByCode({{"bindCode", "BINDCODE"}});
         },
         "POST",
         "/inc/m-lumvale/device/v1/bind-code/bind",
         base::Json{{"bindCode", "BINDCODE"}},
         {},
         kJson,
         3000,
         Ui::silent,
         kUserToken},
        {"getDeviceProductImage signed in",
         [&app] { return app.device.getDeviceProductImage(true, "VX1"); },
         "GET",
         "/inc/m-lumvale/device/v1/product/image",
         {},
         {{"model", "VX1"}},
         kJson,
         10000,
         Ui::silent,
         kUserToken},
        {"getDeviceProductImage signed out",
         [&app] { return app.device.getDeviceProductImage(false, "VX1"); },
         "GET",
         "/inc/m-lumvale/p/device/v1/product/image",
         {},
         {{"model", "VX1"}},
         kJson,
         10000,
         Ui::silent,
         kGuestToken},
    };
}

class AccountAndDeviceServicesTest : public ServiceFixture {};

TEST_F(AccountAndDeviceServicesTest, EveryOperationSendsItsRequestAsSpecified) {
    // Both tokens are held at once, so a row shows which of the two the service chose, not merely
    // which one was available.
    signInUser();
    holdGuestToken();
    for (const Operation& op : operations(app)) {
        // A listed code shows what the call's UI flags let through.
        standin.script(op.path, ScriptedReply{.code = -2011, .msg = "2FA"});
        // Events pile up across calls; without clearing, a row would be compared with the toasts
        // of earlier rows.
        toasts.events.clear();
        const auto result = test::await(op.call());
        // The code must reach the caller whether or not a toast was shown for it.
        EXPECT_EQ(result.code, -2011) << op.name << ": " << result.msg;
        // The latest request is this row's only as long as the operation sends nothing after it.
        const RecordedRequest& seen = standin.requests().back();
        EXPECT_EQ(seen.method, op.method) << op.name;
        EXPECT_EQ(seen.path, op.path) << op.name;
        EXPECT_EQ(seen.query, op.query) << op.name;
        EXPECT_EQ(seen.header("token"), op.token) << op.name;
        // JSON is compared as a value, so spacing in the sent text does not matter.
        if (const auto* json = std::get_if<base::Json>(&op.body)) {
            EXPECT_EQ(bodyOf(seen), *json) << op.name;
            EXPECT_EQ(seen.contentType, op.contentType) << op.name;
        } else if (const auto* form = std::get_if<std::string>(&op.body)) {
            // Form text is compared character by character, so field order and escaping both
            // count.
            EXPECT_EQ(seen.body.toStdString(), *form) << op.name;
            EXPECT_EQ(seen.contentType, op.contentType) << op.name;
        } else {
            // The received content type is not compared here; the expected one is still checked in
            // the request options below.
            EXPECT_TRUE(seen.body.isEmpty()) << op.name;
        }
        // Fatal because the next line dereferences it. The response must be attached even though
        // the reply carries a failure code.
        ASSERT_TRUE(result.response) << op.name;
        const HttpRequestOptions& sent = result.response->requestOptions;
        EXPECT_EQ(sent.contentType, op.contentType) << op.name;
        // Each phase gets the full time; the number is not a total shared between them.
        EXPECT_EQ(sent.timeouts.connect, base::Duration(op.timeoutMs)) << op.name;
        EXPECT_EQ(sent.timeouts.send, base::Duration(op.timeoutMs)) << op.name;
        EXPECT_EQ(sent.timeouts.receive, base::Duration(op.timeoutMs)) << op.name;
        std::vector<std::string> shown;
        // Builds the expected events in order. Loud gives showLoading, close, then the failure;
        // errors gives the failure alone; silent leaves the list empty, so any toast fails the
        // row.
        if (op.ui == Ui::loud) shown = {"showLoading", "close"};
        // The toast reads "2FA code error", not the bare "2FA" that the reply carries as its
        // message.
        if (op.ui != Ui::silent) shown.push_back("failure:2FA code error");
        EXPECT_EQ(toasts.events, shown) << op.name;
        // Scripts are kept by path, and some rows share one, such as the two renameClient rows;
        // each row starts from its own script.
        standin.unscript(op.path);
    }
}

// Only a guest token is held here. Calls that need the user's token must leave the header empty
// rather than fall back to the guest one.
TEST_F(AccountAndDeviceServicesTest, SignedOutCallsSendAnEmptyUserToken) {
    holdGuestToken();
    // Set before the first call, so that the check after the loop can demand that no call
    // navigates anywhere.
    navigator.route = kLoginPageRoute;
    for (const Operation& op : operations(app)) {
        // The std::string makes this a comparison of text; comparing two character pointers would
        // compare addresses.
        if (std::string(op.token) != kUserToken) continue;
        // The answer is ignored on purpose: only the header that was sent matters here.
        test::await(op.call());
        EXPECT_EQ(standin.requests().back().header("token"), "") << op.name;
    }
    // One check after the loop covers all the calls, as the events are not cleared between them.
    EXPECT_TRUE(navigator.events.empty()) << "already on the sign-in screen";
}

TEST_F(AccountAndDeviceServicesTest, AccountAndDeviceRecordsAnswerAsTheControlPlaneKeepsThem) {
    // The account is set up with the readable password, while the login below sends it encrypted,
    // so a successful login shows that both forms meet.
    standin.plane().addAccount({.id = "u-1", .username = "ann", .email = "ann@b.test", .password = "s3cret"});
    // The code must exist before the bind call uses it. Every later device call names the gateway
    // by this MAC.
    standin.plane().addBindCode("BINDCODE", {.mac = "AABBCCDDEEFF", .name = "Gateway"});

    const auto login = test::await(app.cloud.appLoginReq({{"name", "ann"},
                                                          {"password", *RSAUtil::encrypt("s3cret").base64},
                                                          {"deviceId", "install-1"},
                                                          {"loginType", "oxVexDesktop"}}));
    ASSERT_TRUE(login.successed()) << login.msg;
    // The login data is the token itself, not an object around it. Fatal because the next line
    // reads it as a string.
    ASSERT_TRUE(login.data->is_string());
    // The calls that follow run with the token the login returned, not with the fixture's default
    // one.
    signInUser(login.data->get<std::string>());

    const auto info = test::await(app.cloud.getUserInfo());
    ASSERT_TRUE(info.successed()) << info.msg;
    const User user = User::fromJson(*info.data);
    EXPECT_EQ(user.username, "ann");
    EXPECT_EQ(user.email, "ann@b.test");

    EXPECT_TRUE(test::await(app.device.bindDeviceByCode({{"bindCode", "BINDCODE"}})).successed());
    // The count is a bare JSON number, not an object with a field.
    EXPECT_EQ(test::await(app.device.getBingdDevieceCount()).data, base::Json(1));
    // The list answers its three groups; a device bound by code is a primary one.
    const auto listed = test::await(app.device.getBingdDevieceList(std::nullopt));
    ASSERT_TRUE(listed.data && listed.data->is_object()) << listed.msg;
    // Fatal, because the next line reads the first element.
    ASSERT_EQ((*listed.data)["primaryDeviceList"].size(), 1u);
    EXPECT_EQ((*listed.data)["primaryDeviceList"][0]["mac"], "AABBCCDDEEFF");
    // Groups without devices are present as empty arrays, not missing or null.
    EXPECT_EQ((*listed.data)["secondaryDeviceList"], base::Json::array());
    EXPECT_EQ((*listed.data)["normalZuDeviceList"], base::Json::array());
    const auto generated = test::await(app.device.generateDynamicAccessCode("AABBCCDDEEFF"));
    ASSERT_TRUE(generated.successed()) << generated.msg;
    const auto codes = test::await(app.device.getDynamicAccessCodeList(std::nullopt, "AABBCCDDEEFF"));
    // Exactly one: the device was bound a moment ago and a single code was generated for it.
    ASSERT_EQ(codes.data->size(), 1u);
    // The listed code must be the one generation returned, which ties the two answers to the same
    // record.
    EXPECT_EQ((*codes.data)[0]["dynamicCode"], (*generated.data)["dynamicCode"]);
    EXPECT_TRUE(test::await(app.device.unbindDeviece({{"mac", "AABBCCDDEEFF"}})).successed());
    // Compared as a whole object: after the only device is unbound, all three groups remain and
    // are empty.
    EXPECT_EQ(test::await(app.device.getBingdDevieceList(std::nullopt)).data,
              (base::Json{{"primaryDeviceList", base::Json::array()},
                          {"secondaryDeviceList", base::Json::array()},
                          {"normalZuDeviceList", base::Json::array()}}));

    // Passing false takes the signed-out path even though a user is signed in at this point; the
    // argument decides, not the session.
    const auto image = test::await(app.device.getDeviceProductImage(false, "VX1"));
    // The address is built from the server's own port and the requested model, so VX1 gives
    // /products/VX1/front.png.
    EXPECT_EQ(image.data->at("frontViewUrl"), "https://localhost:" + std::to_string(port) + "/products/VX1/front.png");

    // The password is encrypted properly but differs from the stored one, so the refusal concerns
    // the password itself and not an unreadable value.
    const auto wrong = test::await(app.cloud.appLoginReq(
        {{"name", "ann"}, {"password", *RSAUtil::encrypt("guess").base64}, {"deviceId", "i"}, {"loginType", "x"}}));
    EXPECT_FALSE(wrong.successed());
    // The refusal arrives as a reply with its own code; the awaited future does not throw.
    EXPECT_EQ(wrong.code, -2001);
}

}  // namespace
