/*
 * Checks how addresses are parsed and classified, which URIs and addresses the resolver lets past
 * the tunnel, and how the host cache fills and refreshes. The fixture wires one resolver to a list
 * of known API addresses and a cache; a test seeds these through routing and then queries the
 * resolver, which reads both. The cache tests stand apart and build their own cache over a
 * resolver that knows no names or one whose answers the test releases by hand under a fake clock.
 * The last tests follow targets from a relay config into firewall rule lines.
 */
#include "app/awg/bypass/bypass_resolver.h"

#include "app/awg/bypass/maintenance_host_cache.h"
#include "app/network/host_resolver.h"
#include "base/async/fake_clock.h"
#include "tests/app/configs/deployment_test_support.h"
#include "tests/app/network/api_routing.h"
#include "tests/support/run_loop.h"

#include <gtest/gtest.h>

#include <map>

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

// Lookups and comparisons elsewhere rely on one spelling per address, so parsing must lower the
// case and compress zeros. Short forms like 127.1, leading zeros, outer spaces, zone suffixes and
// brackets are refused, not repaired.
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
    // The length of 8 takes in the NUL after the seven characters. A parser that stopped at the
    // NUL would wrongly accept this text.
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
    // The store and the names come before routing because it is constructed from them, and
    // resolver is a reference into routing, so it must not be used beyond routing's life.
    test::FakeAddressStore store;
    test::UnknownNames names;
    test::ApiRouting routing{store, names};
    BypassResolver& resolver = routing.bypass;
};

TEST_F(MaintenanceHosts, TellControlPlaneAndMaintenanceUris) {
    // Spelled differently from the URI below on purpose: both sides must be brought to canonical
    // form before they are compared.
    routing.known.serverIps = {"2001:DB8:0::5"};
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
        EXPECT_EQ(resolver.isControlPlaneUri(QUrl(c.uri)), c.controlPlane) << c.uri;
        EXPECT_EQ(resolver.isMaintenanceUri(QUrl(c.uri)), c.maintenance) << c.uri;
    }
}

TEST_F(MaintenanceHosts, ControlPlaneTargetsKeepTheRegionsPlaceForACurrentAddress) {
    routing.known.serverIps = {"198.51.100.3", "10.0.0.1", "203.0.113.9"};
    const std::vector<BypassTarget> targets = resolver.collectControlPlaneTargets();
    ASSERT_EQ(targets.size(), 7u);
    EXPECT_EQ(targets[0], (BypassTarget{"api-release.test.invalid", "198.51.100.1", 443, "tcp", "control_plane_current"}));
    // The third region's fallback keeps index 2, but being a known address it now carries the
    // current host and reason.
    EXPECT_EQ(targets[2], (BypassTarget{"api-release.test.invalid", "198.51.100.3", 443, "tcp", "control_plane_current"}));
    EXPECT_EQ(targets[6], (BypassTarget{"api-release.test.invalid", "203.0.113.9", 443, "tcp", "control_plane_current"}));
    EXPECT_EQ(targets[1].reason, "control_plane_region");
}

TEST_F(MaintenanceHosts, ResolveTheAddressesAUriMayDialDirectly) {
    routing.known.serverIps = {"203.0.113.9", "10.0.0.1", "203.0.113.9", "127.0.0.1"};
    routing.cache.remember("update.test.invalid", "192.168.1.1");
    routing.cache.remember("update.test.invalid", "203.0.113.50");
    using Ips = std::vector<std::string>;
    EXPECT_EQ(resolver.resolveIpsForUri(QUrl("https://api-release.test.invalid/x")),
              (Ips{"203.0.113.9", "198.51.100.1"}));
    // A literal host gives itself back even though loopback is refused as a bypass address
    // elsewhere.
    EXPECT_EQ(resolver.resolveIpsForUri(QUrl("https://127.0.0.1:8443/")), (Ips{"127.0.0.1"}));
    // The private address given to the cache above does not come out again.
    EXPECT_EQ(resolver.resolveIpsForUri(QUrl("https://update.test.invalid/")), (Ips{"203.0.113.50"}));
    // Another region's API host counts as control plane, yet no addresses are offered for it.
    EXPECT_TRUE(resolver.resolveIpsForUri(QUrl("https://api-dev2.test.invalid/")).empty());
    EXPECT_TRUE(resolver.resolveIpsForUri(QUrl("https://other.test.invalid/")).empty());
}

TEST_F(MaintenanceHosts, RememberOnlyUsableAddressesOfOtherMaintenanceHosts) {
    const std::string host = "update.test.invalid";
    // Returns a copy, so nothing refers to the snapshot after the call. A host without an entry
    // reads as an empty list.
    const auto entry = [&] { return routing.cache.snapshot()[host]; };
    const std::vector<std::string> before = entry();
    // Four calls that must change nothing: a loopback address, a text that is no address, an API
    // host, whose addresses are not kept in this cache, and a host outside maintenance.
    resolver.rememberMaintenanceAddress(QUrl("https://update.test.invalid/"), "127.0.0.1");
    resolver.rememberMaintenanceAddress(QUrl("https://update.test.invalid/"), "not-an-ip");
    resolver.rememberMaintenanceAddress(QUrl("https://api-release.test.invalid/"), "203.0.113.77");
    resolver.rememberMaintenanceAddress(QUrl("https://other.test.invalid/"), "203.0.113.78");
    EXPECT_EQ(entry(), before);
    // Uses count() because operator[] would insert the key it is looking for.
    EXPECT_EQ(routing.cache.snapshot().count("api-release.test.invalid"), 0u);
    // The address is stored in canonical form and goes to the front.
    resolver.rememberMaintenanceAddress(QUrl("https://update.test.invalid/"), "2001:DB8::9");
    EXPECT_EQ(entry().front(), "2001:db8::9");
}

TEST(MaintenanceHostCache, RememberKeepsTheNewestFourNewestFirst) {
    test::UnknownNames names;
    MaintenanceHostCache cache{names};
    const std::string host = "remember.test.invalid";
    // After the first four the list reads 4, 3, 2, 1 by last digit. The repeated 2 moves to the
    // front, giving 2, 4, 3, 1, and then 5 pushes out 1, leaving 5, 2, 4, 3.
    for (const char* ip : {"203.0.113.1", "203.0.113.2", "203.0.113.3", "203.0.113.4", "203.0.113.2", "203.0.113.5"}) {
        cache.remember(host, ip);
    }
    // An invalid address and an empty host are both ignored, so neither disturbs the four entries
    // nor creates a new one.
    cache.remember(host, "not-an-ip");
    cache.remember("", "203.0.113.6");
    EXPECT_EQ(cache.snapshot()[host],
              (std::vector<std::string>{"203.0.113.5", "203.0.113.2", "203.0.113.4", "203.0.113.3"}));
    EXPECT_EQ(cache.snapshot().count(""), 0u);
}

// Answers each lookup when the test completes it.
class HeldResolver final : public HostResolver {
public:
    // Kept in call order, so a test picks a lookup by index and completes it when it wants.
    std::vector<std::pair<std::string, base::Completer<std::vector<std::string>>>> lookups;
    base::Future<std::vector<std::string>> lookup(std::string host) override {
        lookups.emplace_back(std::move(host), base::Completer<std::vector<std::string>>());
        return lookups.back().second.future();
    }
};

TEST(MaintenanceHostCache, RefreshIsSingleFlightAndKeepsEntriesOnFailure) {
    base::ScopedFakeClock clock;
    HeldResolver resolver;
    MaintenanceHostCache cache{resolver};
    // Gives the slow host an earlier entry, which must survive both the time-out and the late
    // answer.
    cache.remember("slow.test.invalid", "203.0.113.1");

    // The empty host is skipped and the literal needs no lookup, which leaves two of the four. The
    // second call arrives while this one is running and shares it, so its own host is not looked
    // up.
    const auto first = cache.refresh({"fresh.test.invalid", "slow.test.invalid", "", "203.0.113.80"});
    const auto joined = cache.refresh({"other.test.invalid"});
    ASSERT_EQ(resolver.lookups.size(), 2u);  // the literal is not resolved, the joiner adds nothing
    // Six distinct addresses with one repeat. Unlike the resolver's own queries, the refresh
    // stores private and loopback answers too, so filtering has to happen on reading.
    resolver.lookups[0].second.complete(std::vector<std::string>{"203.0.113.2", "10.0.0.2", "203.0.113.2", "::1",
                                                                 "203.0.113.3", "203.0.113.4", "203.0.113.5"});
    clock->advance(MaintenanceHostCache::kResolveLimit);  // the slow host times out
    ASSERT_TRUE(test::runUntilComplete(first));
    ASSERT_TRUE(test::runUntilComplete(joined));
    auto entries = cache.snapshot();
    EXPECT_EQ(entries["fresh.test.invalid"],  // every distinct answer, not cut to four
              (std::vector<std::string>{"203.0.113.2", "10.0.0.2", "::1", "203.0.113.3", "203.0.113.4", "203.0.113.5"}));
    EXPECT_EQ(entries["slow.test.invalid"], (std::vector<std::string>{"203.0.113.1"}));
    // A literal is stored as its own sole address.
    EXPECT_EQ(entries["203.0.113.80"], (std::vector<std::string>{"203.0.113.80"}));

    const auto next = cache.refresh({"other.test.invalid"});  // the finished refresh is not reused
    EXPECT_EQ(resolver.lookups.size(), 3u);
    // A failed lookup still lets the refresh finish, and it leaves no empty entry behind.
    resolver.lookups[2].second.completeError(std::make_exception_ptr(HostLookupException("no such host")));
    ASSERT_TRUE(test::runUntilComplete(next));
    EXPECT_EQ(cache.snapshot().count("other.test.invalid"), 0u);

    // An answer after the time-out is dropped.
    resolver.lookups[1].second.complete(std::vector<std::string>{"203.0.113.99"});
    // Runs whatever the late completion queued, so the check below would see a wrong overwrite.
    clock->flush();
    EXPECT_EQ(cache.snapshot()["slow.test.invalid"], (std::vector<std::string>{"203.0.113.1"}));
}

// Builds a config with a single peer in which only the endpoint varies between tests.
NetConfig relayConfig(const char* endpoint) {
    NetConfig config;
    config.updInterface = UdpInterface{};
    config.updInterface->privateKey = "key";
    config.updInterface->address = "10.0.0.2/32";
    Peers relay;
    relay.publicKey = "relay";
    relay.endPoint = endpoint;
    relay.allowedIps = "0.0.0.0/0";
    config.peers = std::vector<Peers>{relay};
    return config;
}

TEST_F(MaintenanceHosts, CollectTheApiTheRelayAndTheUpdateHostInOrder) {
    // The private address here and the loopback one in the snapshot must both vanish from the
    // result.
    routing.known.serverIps = {"203.0.113.9", "10.0.0.1"};
    const std::map<std::string, std::vector<std::string>> snapshot{{"update.test.invalid", {"203.0.113.50", "127.0.0.1", "2001:db8::7"}}};
    // The endpoint is split at the colon and trimmed, then used twice over UDP: with port 51820 as
    // given and with the fixed port 62000.
    const std::vector<BypassTarget> targets =
        resolver.collectMaintenanceTargets(relayConfig(" 198.51.100.77 : 51820 "), snapshot);
    std::vector<std::string> texts;
    for (const BypassTarget& target : targets) texts.push_back(target.toString());
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "BypassTarget(host=api-release.test.invalid, ip=203.0.113.9, port=443, protocol=tcp, "
                         "reason=control_plane_current)",
                         // the current region's fallback counts as a known address
                         "BypassTarget(host=api-release.test.invalid, ip=198.51.100.1, port=443, protocol=tcp, "
                         "reason=control_plane_current)",
                         "BypassTarget(host=198.51.100.77, ip=198.51.100.77, port=51820, protocol=udp, "
                         "reason=vpn_transport_endpoint)",
                         "BypassTarget(host=198.51.100.77, ip=198.51.100.77, port=62000, protocol=udp, "
                         "reason=p2p_stun_probe)",
                         "BypassTarget(host=update.test.invalid, ip=203.0.113.50, port=443, protocol=tcp, "
                         "reason=update_metadata)",
                         "BypassTarget(host=update.test.invalid, ip=2001:db8::7, port=443, protocol=tcp, "
                         "reason=update_metadata)"}));
    // Picks the addresses of the API targets in their order and passes over the relay and update
    // ones.
    EXPECT_EQ(BypassResolver::collectControlPlaneIps(targets), (std::vector<std::string>{"203.0.113.9", "198.51.100.1"}));
    EXPECT_EQ(targets[0].toMap(), (engine::EncodableMap{{"host", "api-release.test.invalid"},
                                                       {"ip", "203.0.113.9"},
                                                       {"port", 443},
                                                       {"protocol", "tcp"},
                                                       {"reason", "control_plane_current"}}));
}

TEST_F(MaintenanceHosts, AnUnusableRelayEndpointGivesNoRelayTargets) {
    // The first rows break the port (0, 65536, a word, nothing), the next the host (empty, a name,
    // bracketed IPv6), and the last use private, loopback, link-local and multicast addresses.
    for (const char* endpoint : {"198.51.100.77:0", "198.51.100.77:65536", "198.51.100.77:port", "198.51.100.77:",
                                 ":51820", "relay.test.invalid:51820", "[2001:db8::1]:51820", "192.168.1.1:51820",
                                 "127.0.0.1:51820", "169.254.1.1:51820", "239.1.1.1:51820"}) {
        // The API targets do not depend on the relay, so they stay. Checking the reason of what is
        // left proves that no relay target slipped in.
        for (const BypassTarget& target : resolver.collectMaintenanceTargets(relayConfig(endpoint), {})) {
            EXPECT_EQ(target.reason, "control_plane_current") << endpoint;
        }
    }
}

TEST(FirewallBypassRules, FollowTheLastLineOfTheTextWithOneLineBreak) {
    const std::vector<BypassTarget> targets{{"relay", "198.51.100.77", 51820, "udp", "vpn_transport_endpoint"},
                                            {"api", "2001:db8::5", 443, "tcp", "control_plane_current"}};
    // The text's three closing breaks become one, so the rules follow the Endpoint line directly.
    // Each rule reads protocol, slash, address, port, with brackets round IPv6.
    EXPECT_EQ(BypassResolver::appendFirewallBypassRules("[Peer]\nEndpoint = 198.51.100.77:51820\n\n\n", targets),
              "[Peer]\nEndpoint = 198.51.100.77:51820\n"
              "FirewallBypass = udp/198.51.100.77:51820\n"
              "FirewallBypass = tcp/[2001:db8::5]:443\n");
    // An empty target list skips the trimming as well, so the trailing blank line is kept.
    EXPECT_EQ(BypassResolver::appendFirewallBypassRules("[Interface]\n \t\n", {}), "[Interface]\n \t\n");
}

}  // namespace
