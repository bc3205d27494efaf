// The map forms of a Google or Apple sign-in's payload (key order compared as ordered
// JSON), and the names of the failures the flows and the control plane report.
#include "app/pages/login/third_party/oauth_payload.h"

#include "app/configs/sign_in_config.h"
#include "app/pages/login/third_party/oauth_errors.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace lumvale {
namespace {

using base::Json;

// Every text the Google form can carry is set here except the identity token, so toMap() gives
// five keys. Dropping redirectUrl or oauthClientId would take the matching keys out of the route
// and binding cases below.
const OAuthPayload kGoogle{.provider = OAuthProvider::google,
                           .flow = OAuthFlow::desktopBrowser,
                           .authorizationCode = "4/0Ab",
                           .redirectUrl = "http://127.0.0.1:20000",
                           .oauthClientId = "desk-id"};
// redirectUrl and oauthClientId stay unset. That makes toMap() stop after authorizationCode, while
// toLoginMap() takes the redirect address from AppleSignInConfig.
const OAuthPayload kApple{.provider = OAuthProvider::apple, .flow = OAuthFlow::desktopBrowser, .authorizationCode = "c1"};

// Both maps are built when the parameters are generated, before a test body runs. The name becomes
// part of the test's name, so it must be unique and made of letters, digits and underscores.
struct MapCase {
    const char* name;
    Json made;
    Json expected;
};

class OAuthPayloadMapTest : public ::testing::TestWithParam<MapCase> {};

// Comparing the dumped text makes types count as well as order: 0 and "0" print differently, and
// so do a missing key and an empty text.
TEST_P(OAuthPayloadMapTest, KeysAndValuesInOrder) { EXPECT_EQ(GetParam().made.dump(), GetParam().expected.dump()); }

// A ticket stands in place of the code when binding: with " t-1 " the map has no authorizationCode
// and no Apple redirect address, and the ticket keeps its spaces. With an empty ticket, the code,
// redirect address and client id return. Empty texts are dropped from a sign-in map, but toMap()
// keeps an empty authorizationCode, as the last case shows. The payload without a provider counts
// as google.
INSTANTIATE_TEST_SUITE_P(
    Forms, OAuthPayloadMapTest,
    ::testing::Values(
        MapCase{"google_route_argument", kGoogle.toMap(),
                Json{{"provider", "google"}, {"flow", "desktopBrowser"}, {"authorizationCode", "4/0Ab"},
                     {"redirectUrl", "http://127.0.0.1:20000"}, {"oauthClientId", "desk-id"}}},
        MapCase{"apple_route_argument_without_options", kApple.toMap(),
                Json{{"provider", "apple"}, {"flow", "desktopBrowser"}, {"authorizationCode", "c1"}}},
        MapCase{"apple_sign_in_falls_back_to_the_callback", kApple.toLoginMap("dev-1"),
                Json{{"authorizationCode", "c1"}, {"authorizationType", "apple"}, {"deviceId", "dev-1"},
                     {"loginDeviceType", "oxVexDesktop"}, {"systemType", "android"},
                     {"redirectUrl", AppleSignInConfig::redirectUrl()}}},
        MapCase{"google_sign_in_leaves_out_empty_texts",
                OAuthPayload{.authorizationCode = "k", .redirectUrl = "", .oauthClientId = "", .identityToken = ""}
                    .toLoginMap("dev-1"),
                Json{{"authorizationCode", "k"}, {"authorizationType", "google"}, {"deviceId", "dev-1"},
                     {"loginDeviceType", "oxVexDesktop"}}},
        MapCase{"binding_with_a_ticket_leaves_out_the_code", kApple.toBindMap("a@b.test", "ENC", " t-1 ", "dev-1"),
                Json{{"authorizationType", "apple"}, {"authorizationEmail", "a@b.test"}, {"password", "ENC"},
                     {"oauthBindTicket", " t-1 "}, {"deviceId", "dev-1"}, {"loginDeviceType", "oxVexDesktop"},
                     {"systemType", "android"}}},
        MapCase{"binding_without_a_ticket_carries_the_code", kGoogle.toBindMap("a@b.test", "ENC", "", "dev-1"),
                Json{{"authorizationCode", "4/0Ab"}, {"authorizationType", "google"}, {"authorizationEmail", "a@b.test"},
                     {"password", "ENC"}, {"deviceId", "dev-1"}, {"loginDeviceType", "oxVexDesktop"},
                     {"redirectUrl", "http://127.0.0.1:20000"}, {"oauthClientId", "desk-id"}}},
        MapCase{"read_back", OAuthPayload::fromMap(kGoogle.toMap()).toMap(), kGoogle.toMap()},
        MapCase{"read_without_code", OAuthPayload::fromMap(Json{{"provider", "apple"}, {"flow", "nativeSdk"}}).toMap(),
                Json{{"provider", "apple"}, {"flow", "nativeSdk"}, {"authorizationCode", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The four inputs fail for different reasons: no provider, a name in the wrong case ("Google"), a
// number where the flow's name belongs, and an array instead of an object.
TEST(OAuthPayloadReadTest, ProviderAndFlowMustNameAValue) {
    for (const Json& map : {Json{{"flow", "desktopBrowser"}}, Json{{"provider", "Google"}, {"flow", "desktopBrowser"}},
                            Json{{"provider", "google"}, {"flow", 0}}, Json::array()}) {
        EXPECT_THROW(OAuthPayload::fromMap(map), std::invalid_argument) << map.dump();
    }
}

TEST(OAuthErrorsTest, CodesAndTextForms) {
    EXPECT_EQ(OAuthErrorCode::fromCode(10000065), OAuthErrorCode::oauthNeedBind);
    // An unlisted number gives a result that tests as false instead of throwing, so callers have
    // to check it before use.
    EXPECT_FALSE(OAuthErrorCode::fromCode(-2010));
    EXPECT_EQ(OAuthErrorCode(OAuthErrorCode::userHasThisTypeOauth).toString(),
              "OAuthErrorCode(code: 10000068, message: The user already has the corresponding authentication type)");
    EXPECT_EQ(OAuthAuthException::callbackInvalid().toString(),
              "OAuthAuthException(callbackInvalid, oauth_callback_error)");
    EXPECT_EQ(OAuthAuthException::sdkError("oauth_launch_browser_failed").message(), "oauth_launch_browser_failed");
    // A cancellation carries an empty message, which leaves the separator standing before the
    // closing bracket.
    EXPECT_EQ(OAuthAuthException::cancelled().toString(), "OAuthAuthException(cancelled, )");
}

}  // namespace
}  // namespace lumvale
