#include "app/awg/bypass/bypass_resolver.h"

#include "app/awg/bypass/maintenance_host_cache.h"
#include "app/network/host_resolver.h"
#include "base/async/fake_clock.h"
#include "tests/app/configs/deployment_test_support.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

struct AddressCase {
    const char* address;
    bool privateIpv4;
    bool allowed;
};

TEST(BypassResolver, ClassifiesAddresses) {
    const AddressCase cases[] = {
        {"8.8.8.8", false, true},
        {"10.0.0.1", true, false},
        {"172.15.255.255", false, true},
        {"172.16.0.0", true, false},
        {"172.31.255.255", true, false},
        {"172.32.0.0", false, true},
        {"192.168.0.1", true, false},
        {"192.169.0.1", false, true},
        {"0.1.2.3", true, false},
        {"223.255.255.255", false, true},
        {"224.0.0.1", true, false},
        {"255.255.255.255", true, false},
        {"127.0.0.1", false, false},
        {"169.254.10.1", false, false},
        {"100.64.0.1", false, true},
        {"2001:4860:4860::8888", false, true},
        {"::1", false, false},
        {"fe80::1", false, false},
        {"febf::1", false, false},
        {"fec0::1", false, true},
        {"ff02::1", false, false},
        {"::ffff:10.0.0.1", false, true},  // an IPv6 address, whatever it maps
    };
    for (const AddressCase& c : cases) {
        const std::optional<IpAddress> address = IpAddress::parse(c.address);
        ASSERT_TRUE(address) << c.address;
        EXPECT_EQ(BypassResolver::_isPrivateIpv4(*address), c.privateIpv4) << c.address;
        EXPECT_EQ(BypassResolver::_isAllowedBypassIp(*address), c.allowed) << c.address;
    }
}

TEST(IpAddress, ParsesStrictLiteralsIntoCanonicalText) {
    const struct {
        const char* text;
        const char* canonical;  // null: not an address
    } cases[] = {
        {"1.2.3.4", "1.2.3.4"},
        {"2001:DB8:0:0:0:0:0:1", "2001:db8::1"},
        {"::FFFF:1.2.3.4", "::ffff:1.2.3.4"},
        {"127.1", nullptr},
        {"1", nullptr},
        {" 1.2.3.4", nullptr},
        {"1.2.3.4 ", nullptr},
        {"01.2.3.4", nullptr},
        {"1.2.3.256", nullptr},
        {"fe80::1%eth0", nullptr},
        {"[::1]", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<IpAddress> address = IpAddress::parse(c.text);
        if (c.canonical == nullptr) {
            EXPECT_FALSE(address) << c.text;
        } else {
            ASSERT_TRUE(address) << c.text;
            EXPECT_EQ(address->toString(), c.canonical);
        }
    }
    EXPECT_FALSE(IpAddress::parse(std::string_view("1.2.3.4\0", 8)));
}

// Release environment: API hosts "api-<region>.test.invalid" with fallbacks
// 198.51.100.1..6 (release first), update metadata on "update.test.invalid".
class MaintenanceHosts : public ::testing::Test {
protected:
    static DeploymentSettings settings() {
        DeploymentSettings settings = test::testDeploymentSettings();
        settings.updateOrigin = "https://update.test.invalid";
        return settings;
    }
    test::ScopedDeployment deployment{settings()};
};

TEST_F(MaintenanceHosts, TellControlPlaneAndMaintenanceUris) {
    AppGlobalData::serverIps = {"2001:DB8:0::5"};
    const struct {
        const char* uri;
        bool controlPlane;
        bool maintenance;
    } cases[] = {
        {"https://api-release.test.invalid/p", true, true},
        {"https://API-DEV2.test.invalid:8443/p", true, true},  // any region, any port
        {"https://198.51.100.3/", true, true},                 // a region's fallback address
        {"https://[2001:db8::5]/", true, true},                // a known address, canonical form
        {"https://update.test.invalid/app.json", false, true},
        {"https://other.test.invalid/", false, false},
        {"https://127.0.0.1/", false, false},
        {"https://198.51.100.30/", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BypassResolver::isControlPlaneUri(QUrl(c.uri)), c.controlPlane) << c.uri;
        EXPECT_EQ(BypassResolver::isMaintenanceUri(QUrl(c.uri)), c.maintenance) << c.uri;
    }
}

TEST_F(MaintenanceHosts, ControlPlaneTargetsKeepTheRegionsPlaceForACurrentAddress) {
    AppGlobalData::serverIps = {"198.51.100.3", "10.0.0.1", "203.0.113.9"};
    const std::vector<BypassTarget> targets = BypassResolver::collectControlPlaneTargets();
    ASSERT_EQ(targets.size(), 7u);
    EXPECT_EQ(targets[0], (BypassTarget{"api-release.test.invalid", "198.51.100.1", 443, "tcp", "control_plane_current"}));
    EXPECT_EQ(targets[2], (BypassTarget{"api-release.test.invalid", "198.51.100.3", 443, "tcp", "control_plane_current"}));
    EXPECT_EQ(targets[6], (BypassTarget{"api-release.test.invalid", "203.0.113.9", 443, "tcp", "control_plane_current"}));
    EXPECT_EQ(targets[1].reason, "control_plane_region");
}

TEST_F(MaintenanceHosts, ResolveTheAddressesAUriMayDialDirectly) {
    AppGlobalData::serverIps = {"203.0.113.9", "10.0.0.1", "203.0.113.9", "127.0.0.1"};
    MaintenanceHostCache::instance().remember("update.test.invalid", "192.168.1.1");
    MaintenanceHostCache::instance().remember("update.test.invalid", "203.0.113.50");
    using Ips = std::vector<std::string>;
    EXPECT_EQ(BypassResolver::resolveIpsForUri(QUrl("https://api-release.test.invalid/x")),
              (Ips{"203.0.113.9", "198.51.100.1"}));
    EXPECT_EQ(BypassResolver::resolveIpsForUri(QUrl("https://127.0.0.1:8443/")), (Ips{"127.0.0.1"}));
    EXPECT_EQ(BypassResolver::resolveIpsForUri(QUrl("https://update.test.invalid/")), (Ips{"203.0.113.50"}));
    EXPECT_TRUE(BypassResolver::resolveIpsForUri(QUrl("https://api-dev2.test.invalid/")).empty());
    EXPECT_TRUE(BypassResolver::resolveIpsForUri(QUrl("https://other.test.invalid/")).empty());
}

TEST_F(MaintenanceHosts, RememberOnlyUsableAddressesOfOtherMaintenanceHosts) {
    const std::string host = "update.test.invalid";
    const auto entry = [&] { return MaintenanceHostCache::instance().snapshot()[host]; };
    const std::vector<std::string> before = entry();
    BypassResolver::rememberMaintenanceAddress(QUrl("https://update.test.invalid/"), "127.0.0.1");
    BypassResolver::rememberMaintenanceAddress(QUrl("https://update.test.invalid/"), "not-an-ip");
    BypassResolver::rememberMaintenanceAddress(QUrl("https://api-release.test.invalid/"), "203.0.113.77");
    BypassResolver::rememberMaintenanceAddress(QUrl("https://other.test.invalid/"), "203.0.113.78");
    EXPECT_EQ(entry(), before);
    EXPECT_EQ(MaintenanceHostCache::instance().snapshot().count("api-release.test.invalid"), 0u);
    BypassResolver::rememberMaintenanceAddress(QUrl("https://update.test.invalid/"), "2001:DB8::9");
    EXPECT_EQ(entry().front(), "2001:db8::9");
}

TEST(MaintenanceHostCache, RememberKeepsTheNewestFourNewestFirst) {
    MaintenanceHostCache& cache = MaintenanceHostCache::instance();
    const std::string host = "remember.test.invalid";
    for (const char* ip : {"203.0.113.1", "203.0.113.2", "203.0.113.3", "203.0.113.4", "203.0.113.2", "203.0.113.5"}) {
        cache.remember(host, ip);
    }
    cache.remember(host, "not-an-ip");
    cache.remember("", "203.0.113.6");
    EXPECT_EQ(cache.snapshot()[host],
              (std::vector<std::string>{"203.0.113.5", "203.0.113.2", "203.0.113.4", "203.0.113.3"}));
    EXPECT_EQ(cache.snapshot().count(""), 0u);
}

// Answers each lookup when the test completes it.
class HeldResolver final : public HostResolver {
public:
    std::vector<std::pair<std::string, base::Completer<std::vector<std::string>>>> lookups;
    base::Future<std::vector<std::string>> lookup(std::string host) override {
        lookups.emplace_back(std::move(host), base::Completer<std::vector<std::string>>());
        return lookups.back().second.future();
    }
};

TEST(MaintenanceHostCache, RefreshIsSingleFlightAndKeepsEntriesOnFailure) {
    base::ScopedFakeClock clock;
    HeldResolver resolver;
    HostResolver* previous = HostResolver::install(&resolver);
    MaintenanceHostCache& cache = MaintenanceHostCache::instance();
    cache.remember("slow.test.invalid", "203.0.113.1");

    const auto first = cache.refresh({"fresh.test.invalid", "slow.test.invalid", "", "203.0.113.80"});
    const auto joined = cache.refresh({"other.test.invalid"});
    ASSERT_EQ(resolver.lookups.size(), 2u);  // the literal is not resolved, the joiner adds nothing
    resolver.lookups[0].second.complete(std::vector<std::string>{"203.0.113.2", "10.0.0.2", "203.0.113.2", "::1",
                                                                 "203.0.113.3", "203.0.113.4", "203.0.113.5"});
    clock->advance(MaintenanceHostCache::kResolveLimit);  // the slow host times out
    ASSERT_TRUE(test::runUntilComplete(first));
    ASSERT_TRUE(test::runUntilComplete(joined));
    auto entries = cache.snapshot();
    EXPECT_EQ(entries["fresh.test.invalid"],  // every distinct answer, not cut to four
              (std::vector<std::string>{"203.0.113.2", "10.0.0.2", "::1", "203.0.113.3", "203.0.113.4", "203.0.113.5"}));
    EXPECT_EQ(entries["slow.test.invalid"], (std::vector<std::string>{"203.0.113.1"}));
    EXPECT_EQ(entries["203.0.113.80"], (std::vector<std::string>{"203.0.113.80"}));

    const auto next = cache.refresh({"other.test.invalid"});  // the finished refresh is not reused
    EXPECT_EQ(resolver.lookups.size(), 3u);
    resolver.lookups[2].second.completeError(std::make_exception_ptr(HostLookupException("no such host")));
    ASSERT_TRUE(test::runUntilComplete(next));
    EXPECT_EQ(cache.snapshot().count("other.test.invalid"), 0u);

    // An answer after the time-out is dropped.
    resolver.lookups[1].second.complete(std::vector<std::string>{"203.0.113.99"});
    clock->flush();
    EXPECT_EQ(cache.snapshot()["slow.test.invalid"], (std::vector<std::string>{"203.0.113.1"}));
    HostResolver::install(previous);
}

}  // namespace
