// The challenge reply read into the two-factor page's arguments, and the page's
// submission into the check body: key orders are compared as the ordered JSON that
// goes on the wire.
#include "app/pages/login/two_factor/two_factor_login_challenge.h"

#include <gtest/gtest.h>

#include <string>

namespace lumvale {
namespace {

using Reply = TwoFactorLoginChallenge::Reply;
using base::Json;

// The HTTP status stays 200 whatever `code` is, so a case differs only in the reply's own code,
// its path and its body. The path goes into the response's request options and not into the reply
// itself, which means that a reply without a response has no path either.
Reply replyTo(const std::string& path, std::int64_t code, Json body) {
    Reply reply;
    reply.code = code;
    HttpResponse response;
    response.statusCode = 200;
    response.data = std::move(body);
    response.requestOptions.path = path;
    reply.response = std::move(response);
    return reply;
}

constexpr const char* kLogin = "/cloud-basic/cloud/v2/auth/login";

// With `hasResponse` false the test drops the response it has just built; `path` then has no
// effect on the case.
struct OpenCase {
    const char* name;
    std::string path;
    std::int64_t code;
    bool hasResponse;
    bool opens;
};

class ShouldOpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(ShouldOpenTest, OpensOnlyForTheChallengeCodeOnTheThreeSignInPaths) {
    const OpenCase& c = GetParam();
    Reply reply = replyTo(c.path, c.code, Json::object());
    // Resetting the response takes the path away with it. The case "no_http_response" therefore
    // carries the right code and nothing to match it with, and the page must stay shut.
    if (!c.hasResponse) reply.response.reset();
    EXPECT_EQ(TwoFactorLoginChallenge::shouldOpen(reply), c.opens);
}

// Each refused row changes one thing in the accepted password row: the path, the code or the
// presence of a response. The trailing slash row shows that the path is matched whole:
// "/auth/login/" begins with an accepted path and is still refused.
INSTANTIATE_TEST_SUITE_P(
    Replies, ShouldOpenTest,
    ::testing::Values(OpenCase{"password_sign_in", kLogin, -2010, true, true},
                      OpenCase{"browser_sign_in", "/cloud-basic/cloud/v2/oauth/login", -2010, true, true},
                      OpenCase{"binding", "/cloud-basic/cloud/v2/oauth/bind", -2010, true, true},
                      OpenCase{"other_path", "/cloud-basic/cloud/v2/user/check", -2010, true, false},
                      OpenCase{"path_with_trailing_slash", "/cloud-basic/cloud/v2/auth/login/", -2010, true, false},
                      OpenCase{"other_code", kLogin, -2001, true, false},
                      OpenCase{"no_http_response", kLogin, -2010, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// `fallbackAccount` is what the person typed, used where the body names no account. `verifyData`
// and `resendData` are compared as dumped text, so their keys must be written in the order the
// page's arguments have them.
struct ArgumentsCase {
    const char* name;
    Json body;
    std::optional<std::string> fallbackAccount;
    std::optional<std::string> computerName;
    std::string emailAddress;
    Json verifyData;
    Json resendData;
};

// Builds the expected `verifyData`. A missing token leaves the key out altogether, whereas a
// missing address or computer name stays in as empty text. The order of the assignments is the
// order of the dumped keys, so moving one breaks every case that uses this helper.
Json verify(std::optional<std::string> token, const std::string& email, const std::string& computer) {
    Json data = Json::object();
    if (token) data["token"] = *token;
    // The flag is the text "false", not a boolean; the two dump differently, with and without
    // quotes.
    data["flag"] = "false";
    data["phone"] = "";
    data["email"] = email;
    data["deviceInfo"] = {{"name", computer}};
    data["loginDevice"] = "app";
    return data;
}

class BuildArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(BuildArgumentsTest, ReadsTheRawBodyWithTheTypedAccountAsFallback) {
    const ArgumentsCase& c = GetParam();
    // The two callables do nothing here because these cases look at the data alone; that they can
    // be called is tested by TheTwoOperationsCrossAsCallables.
    const QVariantMap arguments = TwoFactorLoginChallenge::buildArguments(
        replyTo(kLogin, -2010, c.body), [](Json) { return base::Future<Json>::value(Json::object()); },
        [](const Json&) {}, c.computerName, c.fallbackAccount);
    // A QVariantMap keeps its keys sorted, so this list is alphabetical and says nothing of
    // insertion order. It is compared whole: an added argument fails here too.
    EXPECT_EQ(arguments.keys(), (QStringList{"emailAddress", "onSubmit", "onSuccess", "resendData", "verifyData"}));
    EXPECT_EQ(arguments.value("emailAddress").toString().toStdString(), c.emailAddress);
    // Comparing dumps rather than values makes key order count, as well as the difference between
    // the number 12345 and the text "12345".
    EXPECT_EQ(arguments.value("verifyData").value<Json>().dump(), c.verifyData.dump());
    EXPECT_EQ(arguments.value("resendData").value<Json>().dump(), c.resendData.dump());
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, BuildArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"msg_text_with_a_padded_mail_and_a_token",
                      {{"code", -2010}, {"msg", R"({"mail": "  ann@b.test  "})"}, {"info", "tok-1"}},
                      std::nullopt, "Desk-01", "ann@b.test", verify("tok-1", "ann@b.test", "Desk-01"),
                      {{"email", "ann@b.test"}}},
        ArgumentsCase{"msg_object_with_address_and_user_name",
                      {{"code", -2010}, {"msg", {{"email", "ann@b.test"}, {"username", " ann "}}}, {"info", "tok-2"}},
                      "typed", "Desk-01", "ann@b.test", verify("tok-2", "ann@b.test", "Desk-01"),
                      {{"email", "ann@b.test"}, {"username", "ann"}}},
        ArgumentsCase{"keys_in_order_blank_email_skipped",
                      {{"msg", {{"name", "n"}, {"account", "acc"}, {"mail", "m@x.test"}, {"email", "  "}}}},
                      std::nullopt, "Desk-01", "m@x.test", verify(std::nullopt, "m@x.test", "Desk-01"),
                      {{"email", "m@x.test"}}},
        ArgumentsCase{"name_alone_is_the_address_whatever_it_looks_like",
                      {{"msg", {{"name", "not an address"}}}, {"info", "t"}}, std::nullopt, "Desk-01",
                      "not an address", verify("t", "not an address", "Desk-01"), {{"email", "not an address"}}},
        ArgumentsCase{"fallback_with_at_becomes_the_address", {{"msg", Json::object()}, {"info", "t"}},
                      " ann@b.test ", "Desk-01", "ann@b.test", verify("t", "ann@b.test", "Desk-01"),
                      {{"email", "ann@b.test"}}},
        ArgumentsCase{"fallback_without_at_is_the_user_name", {{"info", "t"}}, " ann ", "Desk-01", "",
                      verify("t", "", "Desk-01"), {{"username", "ann"}}},
        ArgumentsCase{"msg_user_name_wins_over_the_fallback", {{"msg", {{"username", "bob"}}}, {"info", "t"}}, "ann",
                      "Desk-01", "", verify("t", "", "Desk-01"), {{"username", "bob"}}},
        ArgumentsCase{"msg_not_json", {{"msg", "{not json"}, {"info", "t"}}, std::nullopt, "Desk-01", "",
                      verify("t", "", "Desk-01"), Json::object()},
        ArgumentsCase{"msg_json_list", {{"msg", R"([{"email": "a@b.test"}])"}, {"info", "t"}}, std::nullopt,
                      "Desk-01", "", verify("t", "", "Desk-01"), Json::object()},
        ArgumentsCase{"body_not_a_map", "plain text", "ann", "Desk-01", "", verify(std::nullopt, "", "Desk-01"),
                      {{"username", "ann"}}},
        ArgumentsCase{"info_absent_and_info_empty_give_no_token", {{"info", ""}, {"msg", {{"email", "a@b.test"}}}},
                      std::nullopt, "Desk-01", "a@b.test", verify(std::nullopt, "a@b.test", "Desk-01"),
                      {{"email", "a@b.test"}}},
        ArgumentsCase{"numeric_token_in_its_text_form", {{"info", 12345}}, std::nullopt, "Desk-01", "",
                      verify("12345", "", "Desk-01"), Json::object()},
        ArgumentsCase{"no_computer_name_yet", {{"info", "t"}}, std::nullopt, std::nullopt, "", verify("t", "", ""),
                      Json::object()}),
    [](const auto& info) { return std::string(info.param.name); });

// The callables travel inside a QVariant, and value<T>() hands back a default-constructed T when
// the stored type is another. Calling both is what shows that they were stored under the exact
// types the page asks for.
TEST(TwoFactorArgumentsTest, TheTwoOperationsCrossAsCallables) {
    Json submitted;
    Json closedWith;
    const QVariantMap arguments = TwoFactorLoginChallenge::buildArguments(
        replyTo(kLogin, -2010, Json::object()),
        [&](Json submission) {
            submitted = submission;
            return base::Future<Json>::value({{"success", true}});
        },
        [&](const Json& submission) { closedWith = submission; }, "Desk-01");
    const Json submission{{"code", "123456"}};
    // The lambda returns a future that already has its value, so the answer can be read without
    // turning the event loop.
    const base::Future<Json> answer = arguments.value("onSubmit").value<TwoFactorSubmit>()(submission);
    EXPECT_EQ(answer.result(), (Json{{"success", true}}));
    arguments.value("onSuccess").value<TwoFactorSuccess>()(submission);
    EXPECT_EQ(submitted, submission);
    // Each operation records into its own variable; had `onSuccess` led to the submit operation,
    // `closedWith` would still be null.
    EXPECT_EQ(closedWith, submission);
}

struct PayloadCase {
    const char* name;
    Json submission;
    Json payload;
};

// Builds the expected check body with its keys in wire order. Unlike `verify`, it has no optional
// token: a value the submission lacks is sent as empty text, so the body has all seven keys even
// for an empty submission. `loginDevice` defaults to "app", which is also what is expected when
// the submission gives none.
Json payload(const std::string& token, const std::string& code, const std::string& flag, const std::string& email,
             const std::string& deviceName, const std::string& loginDevice = "app") {
    return {{"token", token}, {"code", code},   {"flag", flag}, {"phone", ""}, {"email", email},
            {"deviceInfo", {{"name", deviceName}}}, {"loginDevice", loginDevice}};
}

class BuildCheckPayloadTest : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(BuildCheckPayloadTest, SendsTheSevenKeysInOrder) {
    const PayloadCase& c = GetParam();
    // The dump is compared whole, so a submission key that does not belong in the body, such as
    // `type` or `trustDevice` in the first case, fails the test if it is passed through.
    EXPECT_EQ(TwoFactorLoginChallenge::buildCheckPayload(c.submission).dump(), c.payload.dump());
}

// Shared by the trusted and the untrusted rows, so that a blank name in the expected body comes
// from the trust decision and not from a submission without a name.
const Json kDevice{{"name", "Desk-01"}};

// The device name is sent only with a true flag: `flag` "yes" gives "false" and a blank name
// although "Desk-01" was submitted. `trustDevice` decides where it is present, so false wins over
// the flag text "true"; without it the flag's trimmed text must be "true", which " true " and the
// boolean true both meet. Other values go out as text, the code 123456 as "123456" and the name 7
// as "7". A `deviceInfo` that is plain text yields a blank name even when trusted.
INSTANTIATE_TEST_SUITE_P(
    Submissions, BuildCheckPayloadTest,
    ::testing::Values(
        PayloadCase{"trusted_device_sends_its_name",
                    {{"token", "t"}, {"flag", "false"}, {"phone", ""}, {"email", "a@b.test"}, {"deviceInfo", kDevice},
                     {"loginDevice", "app"}, {"code", "123456"}, {"type", "email"}, {"trustDevice", true}},
                    payload("t", "123456", "true", "a@b.test", "Desk-01")},
        PayloadCase{"trust_false_beats_a_flag_text_true",
                    {{"trustDevice", false}, {"flag", "true"}, {"deviceInfo", kDevice}},
                    payload("", "", "false", "", "")},
        PayloadCase{"flag_text_true_with_blanks", {{"flag", " true "}, {"deviceInfo", kDevice}},
                    payload("", "", "true", "", "Desk-01")},
        PayloadCase{"flag_yes_is_false", {{"flag", "yes"}, {"deviceInfo", kDevice}}, payload("", "", "false", "", "")},
        PayloadCase{"flag_bool_and_numeric_values_in_text_form",
                    {{"flag", true}, {"code", 123456}, {"deviceInfo", {{"name", 7}}}},
                    payload("", "123456", "true", "", "7")},
        PayloadCase{"device_info_not_a_map", {{"trustDevice", true}, {"deviceInfo", "Desk-01"}},
                    payload("", "", "true", "", "")},
        PayloadCase{"empty_submission", Json::object(), payload("", "", "false", "", "")},
        PayloadCase{"login_device_kept_when_given", {{"loginDevice", "pc"}}, payload("", "", "false", "", "", "pc")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumvale
