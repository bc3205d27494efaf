/*
 * Tests how requests to the account email endpoints are recognised and changed. One predicate
 * decides by path; the functions for headers, body data and query change a request on a listed
 * path and hand the input back for /cloud-api/cloud/user/info, which is not listed. The expected
 * Referer and Origin follow the settings and channel in force, so a ScopedDeployment has to exist
 * before the header functions are called.
 */
#include "app/network/_dio/lumvale/cloud_email_request_policy.h"

#include "tests/app/configs/deployment_test_support.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

// Paths match as a whole, so an endpoint below or beside a listed one needs its own entry.
constexpr const char* kEmailPaths[] = {
    "/cloud-basic/cloud/v2/user/register",       "/cloud-basic/cloud/v2/user/auth/send",
    "/cloud-api/cloud/send/email",               "/cloud-basic/cloud/v2/user/check",
    "/cloud-basic/cloud/v3/auth/password/reset", "/cloud-api/cloud/user/delete/send-email",
    "/cloud-api/cloud/user/send",                "/cloud-api/cloud/user/email",
    "/cloud-api/cloud/user/original/send",       "/cloud-api/cloud/user/original/email",
};

TEST(CloudEmailRequestPolicy, RecognisesExactlyTheAccountEmailPaths) {
    for (const char* path : kEmailPaths) {
        EXPECT_TRUE(isCloudEmailRequestPath(path)) << path;
        // The query takes no part in the match: "/cloud-api/cloud/user/send?lang=en&x=1" counts as
        // "/cloud-api/cloud/user/send".
        EXPECT_TRUE(isCloudEmailRequestPath(std::string(path) + "?lang=en&x=1")) << path;
    }
    // A full URL is reduced to its path, while one extra character, a trailing slash or a missing
    // leading slash makes it a different path.
    const struct {
        const char* path;
        bool email;
    } cases[] = {
        {"https://api.test.invalid/cloud-api/cloud/user/send?x=1", true},
        {"/cloud-api/cloud/user/sendX", false},
        {"/cloud-api/cloud/user/send/", false},
        {"/cloud-api/cloud/user/send/more", false},
        {"/cloud-api/cloud/user", false},
        {"cloud-api/cloud/user/send", false},
        {"/cloud-api/cloud/user/login", false},
        {"", false},
        {"?", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isCloudEmailRequestPath(c.path), c.email) << c.path;
}

TEST(CloudEmailRequestPolicy, EveryEnvironmentCarriesItsOrigin) {
    const struct {
        ChannelType channel;
        const char* origin;
    } cases[] = {
        {ChannelType::release, "https://www.test.invalid"},   {ChannelType::test, "https://shared.test.invalid"},
        {ChannelType::dev, "https://shared.test.invalid"},    {ChannelType::pre, "https://shared.test.invalid"},
        {ChannelType::test1, "https://shared.test.invalid"},  {ChannelType::ustaging, "https://shared.test.invalid"},
    };
    for (const auto& c : cases) {
        // Renewed on each pass, because applyCloudEmailRequestHeaders is given no channel and has
        // to find it in the deployment in force.
        test::ScopedDeployment deployment(test::testDeploymentSettings(), c.channel);
        const base::Json expected = {{"Referer", c.origin}, {"Origin", c.origin}};
        EXPECT_EQ(lumvaleEmailRequestHeadersForChannel(c.channel), expected);
        EXPECT_EQ(applyCloudEmailRequestHeaders("/cloud-api/cloud/user/send", base::Json::object()), expected);
    }
}

TEST(CloudEmailRequestPolicy, CallerHeadersOfTheSameNameAreReplaced) {
    test::ScopedDeployment deployment(test::testDeploymentSettings(), ChannelType::pre);
    // The names differ from the policy's own only in case. JSON keys are case-sensitive, so a
    // plain assignment would leave both "referer" and "Referer" in the map.
    const base::Json given = {{"referer", "https://evil.invalid"}, {"ORIGIN", "x"}, {"token", "t"}};
    const base::Json expected = {{"token", "t"},
                                 {"Referer", "https://shared.test.invalid"},
                                 {"Origin", "https://shared.test.invalid"}};
    EXPECT_EQ(applyCloudEmailRequestHeaders("/cloud-basic/cloud/v2/user/register", given), expected);
    EXPECT_EQ(applyCloudEmailRequestHeaders("/cloud-api/cloud/user/info", given), given);
}

TEST(CloudEmailRequestPolicy, ClientIdGoesIntoMapsOfEmailRequestsOnly) {
    test::ScopedDeployment deployment;
    const char* email = "/cloud-api/cloud/user/email";
    const base::Json data = {{"email", "a@b.cc"}, {"clientId", "caller"}};
    const base::Json withId = {{"email", "a@b.cc"}, {"clientId", "oxVexDesktop"}};

    EXPECT_EQ(applyCloudEmailClientIdToData(email, data), withId);
    // Only a map has a place for the key; text and arrays come back as they were.
    EXPECT_EQ(applyCloudEmailClientIdToData(email, base::Json("text body")), base::Json("text body"));
    EXPECT_EQ(applyCloudEmailClientIdToData(email, base::Json::array({1, 2})), base::Json::array({1, 2}));
    EXPECT_EQ(applyCloudEmailClientIdToData("/cloud-api/cloud/user/info", data), data);

    EXPECT_EQ(applyCloudEmailClientIdToQuery(email, data), withId);
    // An absent query stays absent and does not become a map holding just the client id.
    EXPECT_EQ(applyCloudEmailClientIdToQuery(email, std::nullopt), std::nullopt);
    EXPECT_EQ(applyCloudEmailClientIdToQuery("/cloud-api/cloud/user/info", data), data);
}

}  // namespace
