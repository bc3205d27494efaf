#include "app/utils/logan/logan_http_persistence_policy.h"

#include "app/configs/channel_type.h"
#include "app/configs/deployment_settings.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

class ScopedDeployment {
public:
    ScopedDeployment() {
        DeploymentSettings settings = DeploymentSettings::current();
        settings.updateOrigin = "https://update.example.test";
        settings.publicAddressHosts = {"ip-one.example.test", "ip-two.example.test", "ip-three.example.test"};
        _previous = DeploymentSettings::install(std::move(settings));
        _channel = AppConfig::defChannelType();
    }
    ~ScopedDeployment() {
        DeploymentSettings::install(std::move(_previous));
        AppConfig::setDefChannelType(_channel);
    }

private:
    DeploymentSettings _previous;
    ChannelType _channel;
};

TEST(LoganHttpPersistencePolicyTest, EndpointLabels) {
    ScopedDeployment deployment;
    AppConfig::setDefChannelType(ChannelType::release);
    struct Case {
        const char* uri;
        std::string label;
    };
    const Case cases[] = {
        {"https://api.example.test/cloud-basic/cloud/v2/user/auth/send?x=1", "cloud-send-email-code"},
        {"https://update.example.test/app/Lumvale/app_version.json", "appVersion"},
        {"https://UPDATE.example.test:8443/app/Lumvale/app_version.json", "appVersion"},
        {"http://10.0.0.1:7890/ip", "deviceExitIp"},
        {"http://anything.example.test:7890/ip", "deviceExitIp"},
        {"https://ip-one.example.test/", "publicIpProbe"},
        {"https://ip-three.example.test/ip", "publicIpProbe"},
        // The test manifest is not the release one.
        {"https://update.example.test/app/Lumvale/app_version_test.json", "other-"},
        {"http://10.0.0.1:7891/ip", "other-"},
        {"https://api.example.test/unknown/path", "other-"},
    };
    for (const auto& c : cases) {
        const std::string label = LoganHttpPersistencePolicy::endpoint(QUrl(QString::fromLatin1(c.uri)));
        if (c.label == "other-") {
            EXPECT_TRUE(label.starts_with("other-") && LoganHttpPersistencePolicy::isEndpointLabel(label))
                << c.uri << " -> " << label;
        } else {
            EXPECT_EQ(label, c.label) << c.uri;
        }
    }
    // The digest is of the path alone: same path, same label, whatever host or query.
    EXPECT_EQ(LoganHttpPersistencePolicy::endpoint(QUrl("https://a.test/unknown/path?q=1")),
              LoganHttpPersistencePolicy::endpoint(QUrl("http://b.test:81/unknown/path")));
    // First 12 hex digits of SHA-256("/unknown/path").
    EXPECT_EQ(LoganHttpPersistencePolicy::endpoint(QUrl("https://a.test/unknown/path")), "other-9ced1c6e73c8");
}

TEST(LoganHttpPersistencePolicyTest, EveryCatalogueRowGivesItsLabel) {
    for (const auto& row : LoganHttpPersistencePolicy::catalogue()) {
        const QUrl uri(QStringLiteral("https://api.example.test") + QString::fromUtf8(row.path.data(), row.path.size()));
        EXPECT_EQ(LoganHttpPersistencePolicy::endpoint(uri), row.label) << row.path;
    }
}

TEST(LoganHttpPersistencePolicyTest, TheManifestPathFollowsTheEnvironment) {
    ScopedDeployment deployment;
    const QUrl release("https://update.example.test/app/Lumvale/app_version.json");
    const QUrl test("https://update.example.test/app/Lumvale/app_version_test.json");
    AppConfig::setDefChannelType(ChannelType::test1);
    EXPECT_FALSE(LoganHttpPersistencePolicy::isAppVersionUri(release));
    EXPECT_TRUE(LoganHttpPersistencePolicy::isAppVersionUri(test));
    EXPECT_FALSE(LoganHttpPersistencePolicy::isAppVersionUri(QUrl("https://other.example.test/app/Lumvale/app_version_test.json")));
    AppConfig::setDefChannelType(ChannelType::release);
    EXPECT_TRUE(LoganHttpPersistencePolicy::isAppVersionUri(release));
}

TEST(LoganHttpPersistencePolicyTest, PollingUris) {
    ScopedDeployment deployment;
    const std::pair<const char*, bool> cases[] = {
        {"https://api.example.test/inc/m-lumvale/p/network/v1/simpleInfo?networkId=1", true},
        {"https://api.example.test/inc/m-lumvale/device/v1/simpleInfo", false},
        {"http://10.0.0.1:7890/ip", true},
        {"http://10.0.0.1:7890/ip/", false},
        {"http://10.0.0.1/ip", false},
        {"https://ip-one.example.test", true},
        {"https://ip-two.example.test/", true},
        {"https://ip-two.example.test/json", false},
        {"https://ip-three.example.test/ip", true},
        {"https://ip-three.example.test/", false},
        {"https://api.example.test/", false},
    };
    for (const auto& [uri, polling] : cases) {
        EXPECT_EQ(LoganHttpPersistencePolicy::isPollingUri(QUrl(QString::fromLatin1(uri))), polling) << uri;
    }
}

}  // namespace
