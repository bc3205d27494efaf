// The sign-in screen's pure rules: the refusal codes and their texts, the provider
// named in the linked-account notice, and how the route arguments say where the
// screen was opened from.
#include "app/pages/login/login_home/login_error_code.h"
#include "app/pages/login/login_home/login_route_args.h"

#include <QVariantMap>

#include <gtest/gtest.h>

namespace lumvale {
namespace {

// fromCode gives an empty optional for a code outside the table. 0 and -2011 check that, the
// latter being close to listed values without matching one.
TEST(LoginErrorCodeTest, CodesMapToTheirValuesAndPrintAsDeclared) {
    const std::pair<std::int64_t, std::optional<LoginErrorCode>> cases[] = {
        {-2001, LoginErrorCode::incorrectUsernameOrPassword}, {-2010, LoginErrorCode::twoFAVerify},
        {10001053, LoginErrorCode::oauthBindEmailError},     {10001056, LoginErrorCode::oauthToGoogleLogin},
        {10001057, LoginErrorCode::oauthNeedSetPassword},    {0, std::nullopt},
        {-2011, std::nullopt},
    };
    for (const auto& [code, value] : cases) EXPECT_EQ(LoginErrorCode::fromCode(code), value) << code;
    EXPECT_EQ(LoginErrorCode(LoginErrorCode::oauthNeedSetPassword).toString(),
              "LoginErrorCode(code: 10001057, message: The user has not set a password)");
}

// The text is chosen in three steps: a code in the table wins over anything the server says, then
// the server's message with its outer whitespace trimmed, then the fallback when nothing is left.
// Code 0 is not in the table, so "Receive Timeout" gets through.
TEST(LoginErrorCodeTest, TheFailureTextPrefersTheTableThenTheServerThenTheFallback) {
    struct Case {
        const char* name;
        std::int64_t code;
        std::string serverMessage;
        std::string shown;
    } const cases[] = {
        {"known code, server text ignored", -2001, "Wrong user name", "Incorrect username or password."},
        {"unknown code, server text trimmed", 40400, "  Server busy  ", "Server busy"},
        {"unknown code, blank server text", 40400, " \t ", "fallback"},
        {"transport failure carries its text", 0, "Receive Timeout", "Receive Timeout"},
    };
    // The fallback goes in before the server's message, the reverse of the order in which they are
    // tried.
    for (const Case& c : cases) EXPECT_EQ(resolveLoginFailureMessage(c.code, "fallback", c.serverMessage), c.shown) << c.name;
}

// The info text is trimmed and compared whole without regard to case, so " APPLE " matches and
// "apple inc" does not. A null info, a missing key or a body that is a bare string all end in
// Google.
TEST(LoginErrorCodeTest, OnlyAnInfoOfAppleNamesApple) {
    const std::pair<base::Json, std::string> cases[] = {
        {{{"info", " APPLE "}}, "Apple"},   {{{"info", "apple"}}, "Apple"},   {{{"info", "google"}}, "Google"},
        {{{"info", "apple inc"}}, "Google"}, {{{"info", nullptr}}, "Google"}, {{{"code", 10001056}}, "Google"},
        {"apple", "Google"},
    };
    for (const auto& [body, label] : cases) EXPECT_EQ(resolveThirdPartyLoginProviderLabel(body), label) << body.dump();
}

// Unlike the provider label, the origin is compared as it stands: one leading space is enough to
// miss. Arguments of another type, or none at all, count as an ordinary opening.
TEST(LoginRouteArgsTest, OnlyAMapWithTheExactOriginCounts) {
    const auto origin = [](QVariant value) { return QVariant(QVariantMap{{QStringLiteral("loginOrigin"), value}}); };
    struct Case {
        const char* name;
        QVariant arguments;
        bool expired;
        bool drawer;
    } const cases[] = {
        {"token expired", origin(QStringLiteral("forced_user_token_expired")), true, false},
        {"signed in elsewhere", origin(QStringLiteral("forced_logout_drawer")), false, true},
        {"other value", origin(QStringLiteral("drawer")), false, false},
        {"padded value", origin(QStringLiteral(" forced_logout_drawer")), false, false},
        {"not a text", origin(7), false, false},
        {"no key", QVariantMap{{QStringLiteral("origin"), QStringLiteral("forced_logout_drawer")}}, false, false},
        {"not a map", QStringLiteral("forced_logout_drawer"), false, false},
        {"no arguments", QVariant(), false, false},
    };
    // Both predicates run on every row, so an origin meant for one is also shown not to satisfy
    // the other.
    for (const Case& c : cases) {
        EXPECT_EQ(isForcedUserTokenExpiredLoginFlow(c.arguments), c.expired) << c.name;
        EXPECT_EQ(isForcedLogoutDrawerLoginFlow(c.arguments), c.drawer) << c.name;
    }
}

}  // namespace
}  // namespace lumvale
