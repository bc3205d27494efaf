/*
 * Sets proxy variables in the process environment and checks the rule findProxyFromEnvironment
 * gives for a URL, either DIRECT or PROXY with host and port. The first test goes through the
 * lower-case variables and the exclusion list, the second through the upper-case ones. Both
 * spellings are set or unset explicitly, so the settings of the machine running the tests cannot
 * change the outcome.
 */
#include "app/network/_dio/base/environment_proxy.h"

#include "tests/support/scoped_environment.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

TEST(EnvironmentProxy, FollowsTheSchemesVariableAndTheExclusions) {
    // A proxy without a port gets 1080, and a scheme or trailing slash is dropped. An exclusion
    // matches the whole host or whole trailing labels: "example" and " .example " exclude
    // a.example, but "ample" does not, although the text ends with it.
    const struct {
        const char* https;
        const char* http;
        const char* noProxy;
        const char* uri;
        const char* rule;
    } cases[] = {
        {nullptr, nullptr, nullptr, "https://a.example/", "DIRECT"},
        {"http://127.0.0.1:3128", nullptr, nullptr, "https://a.example/", "PROXY 127.0.0.1:3128"},
        {"127.0.0.1:3128", nullptr, nullptr, "https://a.example/", "PROXY 127.0.0.1:3128"},
        {"proxy.example", nullptr, nullptr, "https://a.example/", "PROXY proxy.example:1080"},
        {"http://[::1]:8080/", nullptr, nullptr, "https://a.example/", "PROXY [::1]:8080"},
        {"http://127.0.0.1:3128", nullptr, nullptr, "http://a.example/", "DIRECT"},  // only for https
        {nullptr, "http://127.0.0.1:8080", nullptr, "http://a.example/", "PROXY 127.0.0.1:8080"},
        {"http://127.0.0.1:3128", nullptr, "example", "https://a.example/", "DIRECT"},
        {"http://127.0.0.1:3128", nullptr, " .example , other", "https://a.example/", "DIRECT"},
        {"http://127.0.0.1:3128", nullptr, "a.example", "https://a.example/", "DIRECT"},
        {"http://127.0.0.1:3128", nullptr, "ample", "https://a.example/", "PROXY 127.0.0.1:3128"},
        {"http://127.0.0.1:3128", nullptr, "*", "https://a.example/", "DIRECT"},
    };
    for (const auto& c : cases) {
        // Created anew for each row, with all six variables assigned, so no row sees the values of
        // the one before.
        test::ScopedEnvironment environment;
        // A null pointer stands for an unset variable, which differs from one set to empty text.
        const auto value = [](const char* text) { return text ? std::optional<QByteArray>(text) : std::nullopt; };
        environment.set("https_proxy", value(c.https));
        environment.set("HTTPS_PROXY", std::nullopt);
        environment.set("http_proxy", value(c.http));
        environment.set("HTTP_PROXY", std::nullopt);
        environment.set("no_proxy", value(c.noProxy));
        environment.set("NO_PROXY", std::nullopt);
        EXPECT_EQ(findProxyFromEnvironment(QUrl(c.uri)), c.rule) << c.uri << " " << (c.https ? c.https : "-") << " "
                                                                 << (c.noProxy ? c.noProxy : "-");
    }
}

TEST(EnvironmentProxy, UpperCaseVariablesCountWhenLowerCaseAreUnset) {
    test::ScopedEnvironment environment;
    // The lower-case names are unset on purpose: the upper-case ones are expected to count only in
    // their absence. The exclusion b.example shows that NO_PROXY is read as well.
    environment.set("https_proxy", std::nullopt);
    environment.set("HTTPS_PROXY", "http://127.0.0.1:3128");
    environment.set("no_proxy", std::nullopt);
    environment.set("NO_PROXY", "b.example");
    EXPECT_EQ(findProxyFromEnvironment(QUrl("https://a.example/")), "PROXY 127.0.0.1:3128");
    EXPECT_EQ(findProxyFromEnvironment(QUrl("https://b.example/")), "DIRECT");
}

}  // namespace
