/*
 * Tests how local address ranges are found and how they are written into a tunnel's peer routes.
 * The fixture half runs a lookup from the util through the messenger pair to a scripted host, with
 * a fake Wi-Fi source behind it, and a fake clock decides how old a kept list is. The other half
 * calls the static parsers, the range subtraction and the route rewriters directly on plain
 * values. Lookups complete only once the clock is flushed, so a result is read after that step.
 */
#include "app/awg/bypass/lan_bypass_route_util.h"

#include "base/async/fake_clock.h"
#include "engine/method_channel.h"
#include "engine/platform_exception.h"
#include "runner/lan_bypass_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumvale {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using Texts = std::vector<std::string>;

// One adapter in the shape the host sends. HardwareInterface is fixed to true, so an entry built
// here can be left out only for its address, prefix, alias or description.
EncodableMap lanEntry(const char* ip, int prefix, const char* alias, const char* description = "") {
    return {{"IPAddress", ip},
            {"PrefixLength", prefix},
            {"HardwareInterface", true},
            {"InterfaceAlias", alias},
            {"InterfaceDescription", description}};
}

class FakeNetworkInfo final : public NetworkInfo {
public:
    base::Future<std::optional<std::string>> getWifiIP() override {
        // Only the address call can fail; the mask call still answers.
        if (fail) return base::Future<std::optional<std::string>>::error(std::make_exception_ptr(std::runtime_error("no radio")));
        return base::Future<std::optional<std::string>>::value(ip);
    }
    base::Future<std::optional<std::string>> getWifiSubmask() override {
        return base::Future<std::optional<std::string>>::value(mask);
    }
    // Both stay unset by default, so a test with an empty host list gets no range from Wi-Fi
    // unless it sets them.
    std::optional<std::string> ip;
    std::optional<std::string> mask;
    bool fail = false;
};

class LanBypassLookupTest : public ::testing::Test {
protected:
    LanBypassLookupTest() {
        host.setMethodCallHandler([this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
            // Counted before the answer is chosen, so failed lookups count too. The cache tests
            // read this number to tell a kept list from a fresh question.
            ++hostCalls;
            EXPECT_EQ(call.method, "getCurrentLanAddresses");
            if (hostFails) {
                result->error("lan_snapshot_failed", "5");
            } else {
                result->success(hostList);
            }
        });
    }

    // Runs one lookup to its end. The flush delivers the queued messages and continuations;
    // without it the future would still be open when its result is read.
    Texts lanCidrs(bool forceRefresh, bool allowStaleCache = false) {
        auto lookup = util.currentLanCidrs(forceRefresh, allowStaleCache);
        clock.flush();
        EXPECT_TRUE(lookup.isCompleted());
        return lookup.result();
    }

    base::FakeClock clock;
    engine::MessengerPair messengers;
    engine::MethodChannel host{messengers.platform(), runner::kLanBypassChannel};
    FakeNetworkInfo networkInfo;
    Texts logged;
    // Declared after the clock, messengers, Wi-Fi source and log it refers to, so it is built
    // after them and destroyed before them.
    LanBypassRouteUtil util{messengers.application(), networkInfo, clock,
                            [this](const std::string& line) { logged.push_back(line); }};
    EncodableValue hostList = EncodableList{};
    bool hostFails = false;
    int hostCalls = 0;
};

TEST_F(LanBypassLookupTest, TakesHardwareAdaptersAndLeavesTunnelAdaptersOut) {
    hostList = EncodableList{lanEntry("10.1.2.3", 24, "Ethernet"), lanEntry("10.8.0.2", 24, "Local", "AmneziaWG Tunnel")};
    EXPECT_EQ(lanCidrs(true), Texts{"10.1.2.0/24"});
}

TEST_F(LanBypassLookupTest, FallsBackToTheWifiRange) {
    // The host list is empty by default, which is what sends the lookup on to Wi-Fi.
    networkInfo.ip = "192.168.0.20";
    networkInfo.mask = "255.255.255.0";
    EXPECT_EQ(lanCidrs(true), Texts{"192.168.0.0/24"});
    // The one bits of this mask are not contiguous, so it has no prefix length and the range is
    // dropped, not rounded to 255.0.0.0.
    networkInfo.mask = "255.0.255.0";
    EXPECT_EQ(lanCidrs(true), Texts{});
}

TEST_F(LanBypassLookupTest, FailuresOfBothSourcesAreLoggedAndGiveNothing) {
    hostFails = true;
    networkInfo.fail = true;
    EXPECT_EQ(lanCidrs(true), Texts{});
    ASSERT_FALSE(logged.empty());
    // The host is asked first, so its failure is the first line logged. The exception text is
    // built from the code and message passed to error().
    EXPECT_EQ(logged.front(), "LanBypassRouteUtil: Windows LAN lookup failed: PlatformException(lan_snapshot_failed, 5)");
}

TEST_F(LanBypassLookupTest, KeepsTheListFifteenSecondsAndSharesALookupInFlight) {
    hostList = EncodableList{lanEntry("192.168.5.7", 24, "Ethernet")};
    auto first = util.currentLanCidrs(false);
    // No flush lies between the two calls, so the second arrives while the first is still waiting
    // for the host and must join it.
    auto shared = util.currentLanCidrs(false);
    clock.flush();
    EXPECT_EQ(first.result(), Texts{"192.168.5.0/24"});
    EXPECT_EQ(shared.result(), Texts{"192.168.5.0/24"});
    EXPECT_EQ(hostCalls, 1);

    clock.advance(std::chrono::seconds(15));
    lanCidrs(false);
    EXPECT_EQ(hostCalls, 1);  // 15 s exactly is still fresh
    // One tick past the limit asks again. This also shows that the cached answer at 15 s did not
    // restart the age of the list.
    clock.advance(base::Duration(1));
    lanCidrs(false);
    EXPECT_EQ(hostCalls, 2);
    lanCidrs(true);
    EXPECT_EQ(hostCalls, 3);  // a forced refresh always asks
}

TEST_F(LanBypassLookupTest, AStaleListIsAnsweredOnlyWhenAllowedAndUntilDropped) {
    hostList = EncodableList{lanEntry("192.168.5.7", 24, "Ethernet")};
    lanCidrs(true);
    hostList = EncodableList{};
    clock.advance(std::chrono::seconds(40));
    // At 40 s the list is too old for a normal call, but the caller accepts that and gets it
    // without a host call.
    EXPECT_EQ(lanCidrs(false, true), Texts{"192.168.5.0/24"});
    EXPECT_EQ(hostCalls, 1);
    EXPECT_EQ(lanCidrs(false), Texts{});  // drops the old list and asks again
    // Accepting a stale list does not bring the first one back: the previous call replaced it,
    // even though the new answer was empty.
    EXPECT_EQ(lanCidrs(false, true), Texts{});
}

TEST(LanBypassRouteUtil, ParsesTheHostsListStrictly) {
    const std::string list = R"([
        {"IPAddress":"203.0.113.5","PrefixLength":24,"InterfaceAlias":"Ethernet"},
        {"IPAddress":"192.168.1.2","PrefixLength":0,"InterfaceAlias":"Ethernet"},
        {"IPAddress":"192.168.1.2","PrefixLength":33,"InterfaceAlias":"Ethernet"},
        {"IPAddress":"172.20.0.9","PrefixLength":16,"HardwareInterface":false,"InterfaceAlias":"Ethernet"},
        {"IPAddress":"172.31.9.9","PrefixLength":"20","InterfaceAlias":"Ethernet 2"},
        {"IPAddress":"169.254.3.4","PrefixLength":16,"InterfaceAlias":"Wi-Fi"},
        {"IPAddress":"169.254.9.9","PrefixLength":16,"InterfaceAlias":"Wi-Fi"},
        {"IPAddress":"10.9.0.2","PrefixLength":24,"InterfaceAlias":"Lumvale"},
        "not a map"
    ])";
    EXPECT_EQ(LanBypassRouteUtil::parseWindowsLanCidrs(list), (Texts{"172.31.0.0/20", "169.254.0.0/16"}));
    // A single object is read like a list of one, and the alias may be absent.
    EXPECT_EQ(LanBypassRouteUtil::parseWindowsLanCidrs(R"({"IPAddress":"10.0.0.5","PrefixLength":8})"),
              Texts{"10.0.0.0/8"});
    EXPECT_EQ(LanBypassRouteUtil::parseWindowsLanCidrs("not json"), Texts{});
}

TEST(Ipv4Cidr, SubtractsAHostIntoTheFewestRangesInOrder) {
    const auto lan = Ipv4Cidr::tryParse(" 192.168.1.77/24 ");
    ASSERT_TRUE(lan);
    EXPECT_EQ(lan->toString(), "192.168.1.0/24");
    Texts pieces;
    // Each halving keeps the half without .10 and goes on in the other: .128/25, .64/26, .32/27
    // and .16/28 fall away first, then .0/29, .12/30, .8/31 and .11/32. That is one piece for each
    // prefix from 25 to 32, returned in address order.
    for (const auto& piece : subtractIpv4Cidr(*lan, *Ipv4Cidr::tryParse("192.168.1.10/32"))) {
        pieces.push_back(piece.toString());
    }
    EXPECT_EQ(pieces, (Texts{"192.168.1.0/29", "192.168.1.8/31", "192.168.1.11/32", "192.168.1.12/30",
                             "192.168.1.16/28", "192.168.1.32/27", "192.168.1.64/26", "192.168.1.128/25"}));
    for (const char* bad : {"192.168.1.0", "192.168.1/24", "192.168.1.256/24", "10.0.0.0/33", "10.0.0.0/x", ""}) {
        EXPECT_FALSE(Ipv4Cidr::tryParse(bad)) << bad;
    }
    // Prefix 0 is the edge case: the second half differs from the first only in the topmost
    // address bit.
    EXPECT_EQ(Ipv4Cidr::tryParse("0.0.0.0/0")->split().second.toString(), "128.0.0.0/1");
}

TEST(LanBypassRouteUtil, ReadsMasksAndHosts) {
    EXPECT_EQ(LanBypassRouteUtil::_prefixFromMask("255.255.254.0"), 23);
    EXPECT_EQ(LanBypassRouteUtil::_prefixFromMask("255.0.255.0"), std::nullopt);
    EXPECT_EQ(LanBypassRouteUtil::_prefixFromMask("0.0.0.0"), 0);
    // A zero mask is a valid prefix of 0, yet it yields no LAN range, since it would cover every
    // address.
    EXPECT_EQ(LanBypassRouteUtil::_cidrFromIpAndMask("10.2.3.4", "0.0.0.0"), std::nullopt);
    EXPECT_EQ(LanBypassRouteUtil::_cidrFromIpAndPrefix("172.15.0.1", 24), std::nullopt);
    EXPECT_EQ(LanBypassRouteUtil::_ipv4Host(" 198.51.100.4:51820 "), "198.51.100.4");
    // A prefix is cut off like a port, without masking the address. IPv6 and host names give
    // nothing, as no name is looked up here.
    EXPECT_EQ(LanBypassRouteUtil::_ipv4Host("198.51.100.0/24"), "198.51.100.0");
    EXPECT_EQ(LanBypassRouteUtil::_ipv4Host("[2001:db8::1]:51820"), std::nullopt);
    EXPECT_EQ(LanBypassRouteUtil::_ipv4Host("relay.example:51820"), std::nullopt);
}

// Makes one peer per entry, in order; nullopt leaves that peer's routes unset. The private key is
// filled in because the service routes are not added without one.
NetConfig configWithRoutes(std::vector<std::optional<std::string>> allowedIps) {
    NetConfig config;
    config.updInterface = UdpInterface{};
    config.updInterface->privateKey = "key";
    config.updInterface->address = "10.0.0.2/32";
    config.peers = std::vector<Peers>{};
    for (auto& routes : allowedIps) {
        Peers peer;
        peer.publicKey = "peer";
        peer.endPoint = "198.51.100.4:51820";
        peer.allowedIps = routes;
        config.peers->push_back(peer);
    }
    return config;
}

std::vector<std::optional<std::string>> routesOf(const NetConfig& config) {
    std::vector<std::optional<std::string>> routes;
    for (const Peers& peer : *config.peers) routes.push_back(peer.allowedIps);
    return routes;
}

TEST(LanBypassRouteUtil, CapturesLanRangesOnlyOnPeersWithTheDefaultRoute) {
    const NetConfig config = configWithRoutes({"0.0.0.0/0, ::/0", "10.0.0.0/8", std::nullopt});
    // The /24 is added as two /25 halves, which win over a directly connected /24 by longest
    // prefix. The text that is no range and the hosts outside it change nothing.
    const NetConfig captured =
        LanBypassRouteUtil::withStrictGlobalLanCaptures(config, {"192.168.1.0/24", "bad"}, {"203.0.113.1", "[::1]:5"});
    EXPECT_EQ(routesOf(captured), (std::vector<std::optional<std::string>>{
                                      "0.0.0.0/0, ::/0, 192.168.1.0/25, 192.168.1.128/25", "10.0.0.0/8", std::nullopt}));
    EXPECT_EQ(routesOf(config)[0], "0.0.0.0/0, ::/0");  // the input is never changed

    const NetConfig again = LanBypassRouteUtil::withGlobalLanCaptures(captured, {"192.168.1.0/25"});
    EXPECT_EQ(routesOf(again)[0], "0.0.0.0/0, ::/0, 192.168.1.0/25, 192.168.1.128/25");
    // The excluded host is the whole range, so nothing is left to capture and the config comes
    // back equal.
    EXPECT_EQ(LanBypassRouteUtil::withStrictGlobalLanCaptures(config, {"192.168.1.10/32"}, {"192.168.1.10"}), config);
    const NetConfig cloudOnly = configWithRoutes({"10.0.0.0/8"});
    EXPECT_EQ(LanBypassRouteUtil::withStrictGlobalLanCaptures(cloudOnly, {"192.168.1.0/24"}, {}), cloudOnly);
}

TEST(LanBypassRouteUtil, AddsEachServiceHostToTheCloudPeerOnce) {
    const NetConfig config = configWithRoutes({"10.0.0.0/24", "0.0.0.0/0"});
    const NetConfig routed =
        LanBypassRouteUtil::withTunnelServiceRoutes(config, {"10.0.0.1", std::nullopt, "10.0.0.1", "8.8.8.8", "8.8.8.8:53"});
    EXPECT_EQ(routesOf(routed), (std::vector<std::optional<std::string>>{"10.0.0.0/24, 8.8.8.8/32", "0.0.0.0/0"}));

    NetConfig unusable = config;
    unusable.updInterface->privateKey.reset();
    EXPECT_EQ(LanBypassRouteUtil::withTunnelServiceRoutes(unusable, {"8.8.8.8"}), unusable);
}

}  // namespace
}  // namespace lumvale
