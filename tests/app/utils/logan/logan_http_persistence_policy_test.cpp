/*
 * Checks how request URIs are classified: which endpoint label they get, whether they are the
 * version manifest, and whether they count as polling. Most tests walk a table of URIs while a
 * ScopedDeployment has test hosts installed in the process-wide settings. The same checks run for
 * hosts named with and without ports, because the two forms match differently. The release channel
 * must be set after the ScopedDeployment is built, since its constructor saves the channel that
 * its destructor puts back.
 */
#include "app/utils/logan/logan_http_persistence_policy.h"

#include "app/configs/channel_type.h"
#include "app/configs/deployment_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

using namespace lumvale;

namespace {

using PublicAddressHosts = std::array<std::string, 3>;

// The position of a host matters for polling: the first two are polled at the root path, the third
// at "/ip".
const PublicAddressHosts kNamedHosts = {"ip-one.example.test", "ip-two.example.test", "ip-three.example.test"};
// A local deployment names its services with their ports.
const PublicAddressHosts kPortedHosts = {"localhost:33513", "localhost:33514", "127.0.0.1:33515"};

// Swaps the global deployment settings for the life of the object and restores them, with the
// channel type, on destruction. Keep it in a named local: a temporary would put the old settings
// back at the end of its own statement.
class ScopedDeployment {
public:
    explicit ScopedDeployment(const PublicAddressHosts& publicAddressHosts = kNamedHosts) {
        // Starting from the current settings leaves everything but the two members set below as it
        // was.
        DeploymentSettings settings = DeploymentSettings::current();
        settings.updateOrigin = "https://update.example.test";
        settings.publicAddressHosts = publicAddressHosts;
        // install hands back the settings it replaces, and these are what the destructor installs
        // again.
        _previous = DeploymentSettings::install(std::move(settings));
        // The channel is only saved here, not changed. A test may set it freely afterwards and
        // still leave no trace for the next test.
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
    struct Case {
        const char* uri;
        // "other-" is a marker, not a full label: it asks for that prefix followed by whatever
        // digest the path gives. Any other text must match exactly.
        std::string label;
    };
    struct Deployment {
        PublicAddressHosts publicAddressHosts;
        std::vector<Case> cases;
    };
    // The manifest matches whatever the case of its host and on another port, as the UPDATE row on
    // 8443 shows, but only with its exact path. The "/ip" rows on port 7890 match on any host,
    // while port 7891 falls through to "other-".
    const Deployment deployments[] = {
        {kNamedHosts,
         {
             {"https://api.example.test/cloud-basic/cloud/v2/user/auth/send?x=1", "cloud-send-email-code"},
             {"https://update.example.test/app/Lumvale/app_version.json", "appVersion"},
             {"https://UPDATE.example.test:8443/app/Lumvale/app_version.json", "appVersion"},
             {"http://10.0.0.1:7890/ip", "deviceExitIp"},
             {"http://anything.example.test:7890/ip", "deviceExitIp"},
             {"https://ip-one.example.test/", "publicIpProbe"},
             {"https://ip-three.example.test/ip", "publicIpProbe"},
             // A host named without a port matches on any port.
             {"https://ip-two.example.test:8443/", "publicIpProbe"},
             // The test manifest is not the release one.
             {"https://update.example.test/app/Lumvale/app_version_test.json", "other-"},
             {"http://10.0.0.1:7891/ip", "other-"},
             {"https://api.example.test/unknown/path", "other-"},
         }},
        {kPortedHosts,
         {
             {"https://localhost:33513/", "publicIpProbe"},
             {"https://127.0.0.1:33515/ip", "publicIpProbe"},
             // A host named with a port matches on that port only.
             {"https://localhost:33599/", "other-"},
             {"https://localhost/", "other-"},
             {"https://127.0.0.2:33515/ip", "other-"},
         }},
    };
    for (const auto& deployment : deployments) {
        // Built anew in each round and destroyed at its end, so the second set of hosts does not
        // build on the first.
        ScopedDeployment scoped(deployment.publicAddressHosts);
        // The manifest path depends on the channel, so the appVersion rows need a fixed one.
        AppConfig::setDefChannelType(ChannelType::release);
        for (const auto& c : deployment.cases) {
            const std::string label = LoganHttpPersistencePolicy::endpoint(QUrl(QString::fromLatin1(c.uri)));
            if (c.label == "other-") {
                // A generated label must also be accepted by isEndpointLabel, so that the two
                // functions agree on the form of a label.
                EXPECT_TRUE(label.starts_with("other-") && LoganHttpPersistencePolicy::isEndpointLabel(label))
                    << c.uri << " -> " << label;
            } else {
                EXPECT_EQ(label, c.label) << c.uri;
            }
        }
    }
    // The digest is of the path alone: same path, same label, whatever host or query.
    EXPECT_EQ(LoganHttpPersistencePolicy::endpoint(QUrl("https://a.test/unknown/path?q=1")),
              LoganHttpPersistencePolicy::endpoint(QUrl("http://b.test:81/unknown/path")));
    // First 12 hex digits of SHA-256("/unknown/path").
    EXPECT_EQ(LoganHttpPersistencePolicy::endpoint(QUrl("https://a.test/unknown/path")), "other-9ced1c6e73c8");
}

// Guards the catalogue against itself: if two rows led the same path to different labels, or an
// earlier rule caught a row's path, that row would fail here.
TEST(LoganHttpPersistencePolicyTest, EveryCatalogueRowGivesItsLabel) {
    for (const auto& row : LoganHttpPersistencePolicy::catalogue()) {
        // The length is passed along with the pointer, so the path need not end in a null
        // character.
        const QUrl uri(QStringLiteral("https://api.example.test") + QString::fromUtf8(row.path.data(), row.path.size()));
        EXPECT_EQ(LoganHttpPersistencePolicy::endpoint(uri), row.label) << row.path;
    }
}

TEST(LoganHttpPersistencePolicyTest, TheManifestPathFollowsTheEnvironment) {
    // Must come before the first setDefChannelType, or the changed channel would be saved as the
    // one to restore.
    ScopedDeployment deployment;
    const QUrl release("https://update.example.test/app/Lumvale/app_version.json");
    const QUrl test("https://update.example.test/app/Lumvale/app_version_test.json");
    // The same two URIs swap roles with the channel: under test1 only the "_test" manifest counts,
    // under release the plain one does. The right path on another host is refused.
    AppConfig::setDefChannelType(ChannelType::test1);
    EXPECT_FALSE(LoganHttpPersistencePolicy::isAppVersionUri(release));
    EXPECT_TRUE(LoganHttpPersistencePolicy::isAppVersionUri(test));
    EXPECT_FALSE(LoganHttpPersistencePolicy::isAppVersionUri(QUrl("https://other.example.test/app/Lumvale/app_version_test.json")));
    AppConfig::setDefChannelType(ChannelType::release);
    EXPECT_TRUE(LoganHttpPersistencePolicy::isAppVersionUri(release));
}

TEST(LoganHttpPersistencePolicyTest, PollingUris) {
    struct Deployment {
        PublicAddressHosts publicAddressHosts;
        std::vector<std::pair<const char*, bool>> cases;
    };
    const Deployment deployments[] = {
        {kNamedHosts,
         {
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
             // A host named without a port matches on any port.
             {"https://ip-one.example.test:8443/", true},
         }},
        {kPortedHosts,
         {
             {"https://localhost:33513", true},
             {"https://localhost:33514/", true},
             {"https://localhost:33514/json", false},
             {"https://127.0.0.1:33515/ip", true},
             {"https://127.0.0.1:33515/", false},
             // A host named with a port matches on that port only.
             {"https://localhost:33515/ip", false},
             {"https://localhost:33599/", false},
             {"https://localhost/", false},
             {"https://127.0.0.1/ip", false},
         }},
    };
    for (const auto& deployment : deployments) {
        // No channel is set here because none of these URIs is a version manifest.
        ScopedDeployment scoped(deployment.publicAddressHosts);
        for (const auto& [uri, polling] : deployment.cases) {
            EXPECT_EQ(LoganHttpPersistencePolicy::isPollingUri(QUrl(QString::fromLatin1(uri))), polling) << uri;
        }
    }
}

}  // namespace
