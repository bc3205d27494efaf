/*
 * Checks which region and host each channel selects, and how the known server addresses are joined
 * into one list for the current region. The functions under test take no settings, so each test
 * that depends on a channel puts a deployment in place first and keeps it alive while it checks.
 * The address tests fill a fake store and an AppGlobalData with overlapping values to show the
 * order and the removal of repeats.
 */
#include "app/tool/region_tool.h"

#include "app/configs/app_env_config.h"
#include "app/tool/app_global_data.h"
#include "tests/app/configs/deployment_test_support.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

TEST(TolvarRegionTool, EachEnvironmentSelectsItsRegionAndHost) {
    const struct {
        ChannelType channel;
        TolvarRegion region;
        const char* host;
    } cases[] = {
        {ChannelType::test, TolvarRegion::test2, "api-test2.test.invalid"},
        {ChannelType::dev, TolvarRegion::dev2, "api-dev2.test.invalid"},
        {ChannelType::release, TolvarRegion::release, "api-release.test.invalid"},
        {ChannelType::pre, TolvarRegion::pre, "api-pre.test.invalid"},
        {ChannelType::test1, TolvarRegion::test1, "api-test1.test.invalid"},
        {ChannelType::ustaging, TolvarRegion::ustaging, "api-ustaging.test.invalid"},
    };
    for (const auto& c : cases) {
        test::ScopedDeployment deployment(test::testDeploymentSettings(), c.channel);
        EXPECT_EQ(TolvarRegionTool::defautMainRegion(), c.region) << c.host;
        EXPECT_EQ(TolvarRegionTool::currentApiHost(), c.host);
        EXPECT_EQ(TolvarRegionTool::currentApiBaseUrl(), std::string("https://") + c.host);
        EXPECT_EQ(AppEnvConfig::appVersion(), "1.0.0-beta4");
    }
    // apiHosts() names the hosts of all the regions, not just the selected one. As a set it has no
    // order to rely on.
    test::ScopedDeployment deployment;
    EXPECT_EQ(TolvarRegionTool::apiHosts(),
              (std::set<std::string>{"api-release.test.invalid", "api-dev2.test.invalid", "api-test1.test.invalid",
                                     "api-test2.test.invalid", "api-pre.test.invalid", "api-ustaging.test.invalid"}));
}

TEST(TolvarRegionTool, BuildDefaultsGiveEveryRegionItsOwnHost) {
    const DeploymentSettings build = DeploymentSettings::fromBuild();
    // A set drops repeats, so two regions that share a host would make it smaller than the list of
    // regions.
    std::set<std::string> hosts;
    for (const ApiRegionSettings& region : build.regions) {
        EXPECT_FALSE(region.host.empty());
        hosts.insert(region.host);
    }
    EXPECT_EQ(hosts.size(), std::size(kTolvarRegions));
}

class CurrentApiIpsTest : public ::testing::Test {
protected:
    // Environment test, so region test2 with fallback 198.51.100.4.
    test::ScopedDeployment deployment{test::testDeploymentSettings(), ChannelType::test};
    // Declared before AppGlobalData, which is built on it and so must be destroyed first.
    test::FakeAddressStore store;
    AppGlobalData known{store};
};

TEST_F(CurrentApiIpsTest, StoredThenInMemoryThenLastWorkingThenFallback) {
    store.stored = {"203.0.113.1", "203.0.113.2"};
    known.serverIps = {"203.0.113.2", "203.0.113.3"};
    known.lastServerIp = "203.0.113.3";
    EXPECT_EQ(TolvarRegionTool::currentApiIps(known),
              (std::vector<std::string>{"203.0.113.1", "203.0.113.2", "203.0.113.3", "198.51.100.4"}));
}

TEST_F(CurrentApiIpsTest, NeverHoldsAnEmptyText) {
    DeploymentSettings settings = test::testDeploymentSettings();
    // Without a fallback the list can end up with no entries at all, as the last check shows, so a
    // caller can't count on a first element.
    settings.regions[tolvarRegionIndex(TolvarRegion::test2)].fallbackIp.clear();
    DeploymentSettings::install(settings);
    store.stored = {"", "203.0.113.1"};
    known.serverIps = {"", "203.0.113.5"};
    EXPECT_EQ(TolvarRegionTool::currentApiIps(known), (std::vector<std::string>{"203.0.113.1", "203.0.113.5"}));

    store.stored.clear();
    known.serverIps.clear();
    EXPECT_TRUE(TolvarRegionTool::currentApiIps(known).empty());
}

TEST_F(CurrentApiIpsTest, WithNothingStoredOnlyTheInMemoryValuesCount) {
    known.serverIps = {"203.0.113.1"};
    known.lastServerIp = "203.0.113.1";
    EXPECT_EQ(TolvarRegionTool::currentApiIps(known), (std::vector<std::string>{"203.0.113.1", "198.51.100.4"}));
}

}  // namespace
