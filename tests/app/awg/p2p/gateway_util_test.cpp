/*
 * Checks how a LAN address and a public IPv6 address are chosen from a list of network interfaces.
 * The list comes in through P2PInterfaceEnumerator, so most tests supply a fixed table, and the
 * last one compares the real Qt enumerator with getifaddrs. Classification by interface name comes
 * first, because both choices build on it: a virtual interface is a last resort for the LAN
 * address and is excluded for IPv6.
 */
#include "app/awg/p2p/gateway_util.h"
#include "app/awg/p2p/p2p_ipv6_discovery.h"

#include <gtest/gtest.h>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace lumvale;

// Returns the same table on every call, so a result depends on the table alone and not on the
// machine running the test.
class TableEnumerator final : public P2PInterfaceEnumerator {
public:
    explicit TableEnumerator(std::vector<P2PNetworkInterface> table) : _table(std::move(table)) {}
    std::vector<P2PNetworkInterface> list() const override { return _table; }

private:
    std::vector<P2PNetworkInterface> _table;
};

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores; interfaceName may hold any text. The two flags are independent, and one row sets
// both.
struct NameCase {
    const char* name;
    const char* interfaceName;
    bool isVirtual;
    bool preferred;
};

class InterfaceNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(InterfaceNames, AreClassifiedByMarkers) {
    EXPECT_EQ(GatewayUtil::isLikelyVirtualInterface(GetParam().interfaceName), GetParam().isVirtual);
    EXPECT_EQ(GatewayUtil::isPreferredLanInterface(GetParam().interfaceName), GetParam().preferred);
}

// The vEthernet row is virtual and preferred at once, so callers must check both flags. "en5" is
// preferred but "enp" is not, since digits must follow "en". "TUN0" shows that case is ignored,
// and "lan-card" that containing "lan" is not enough.
INSTANTIATE_TEST_SUITE_P(
    Table, InterfaceNames,
    ::testing::Values(NameCase{"WindowsWiFi", "Wi-Fi", false, true},
                      NameCase{"WindowsEthernet", "Ethernet 2", false, true},
                      NameCase{"HyperVSwitchForWsl", "vEthernet (WSL (Hyper-V firewall))", true, true},
                      NameCase{"VirtualBox", "VirtualBox Host-Only Network", true, false},
                      NameCase{"ChineseLan", "以太网", false, true},
                      NameCase{"ChineseWireless", "WLAN 无线网络连接", false, true},
                      NameCase{"ChineseLocal", "本地连接 2", false, true},
                      NameCase{"MacEn5", "en5", false, true},
                      NameCase{"EnWithoutDigits", "enp", false, false},
                      NameCase{"LinuxWireless", "wlp3s0", false, true},
                      NameCase{"TunnelUpperCase", "TUN0", true, false},
                      NameCase{"Docker", "docker0", true, false},
                      NameCase{"Wireguard", "wg0", true, false},
                      NameCase{"Plain", "lan-card", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GatewayUtil, PrivateIpv4Ranges) {
    // The 172 block runs from 172.16 to 172.31, so both of its ends are here and their outer
    // neighbours, 172.15 and 172.32, are in the list below.
    for (const char* yes : {"10.0.0.1", "172.16.0.1", "172.31.255.255", "192.168.0.1"}) {
        EXPECT_TRUE(GatewayUtil::isPrivateIpv4(yes)) << yes;
    }
    // "10.1" begins like a private address but lacks four parts, and "fd00::1" is a local address
    // of the wrong family.
    for (const char* no : {"172.15.0.1", "172.32.0.1", "192.169.0.1", "8.8.8.8", "10.1", "fd00::1"}) {
        EXPECT_FALSE(GatewayUtil::isPrivateIpv4(no)) << no;
    }
}

TEST(GatewayUtil, PrefersAPhysicalPreferredInterfaceAndFallsBackInOrder) {
    const TableEnumerator both({{"vEthernet (WSL)", {"172.20.16.1", "fe80::1%20"}},
                                {"Wi-Fi", {"192.168.1.5", "169.254.3.3", "8.8.4.4"}},
                                {"Loopback Pseudo-Interface 1", {"127.0.0.1"}}});
    GatewayUtil util(both);
    EXPECT_EQ(util.listLocalLanIpCandidates(),
              (std::vector<LocalLanIpCandidate>{{"vEthernet (WSL)", "172.20.16.1"}, {"Wi-Fi", "192.168.1.5"}}));
    // vEthernet stands first and has a preferred name, but it is virtual, so the physical Wi-Fi
    // wins.
    EXPECT_EQ(util.getLocalLanIp(), "192.168.1.5");

    const TableEnumerator virtualOnly(std::vector<P2PNetworkInterface>{{"vEthernet (WSL)", {"172.20.16.1"}}});
    // A virtual interface is still better than no answer.
    EXPECT_EQ(GatewayUtil(virtualOnly).getLocalLanIp(), "172.20.16.1");

    // The fallback order in two steps: a preferred name beats an earlier plain one, then a plain
    // physical interface beats an earlier virtual one.
    EXPECT_EQ(GatewayUtil::selectLocalLanIp({{"lan-card", "10.0.0.2"}, {"eth1", "10.0.0.3"}}), "10.0.0.3");
    EXPECT_EQ(GatewayUtil::selectLocalLanIp({{"docker0", "172.17.0.1"}, {"lan-card", "10.0.0.2"}}), "10.0.0.2");
    EXPECT_EQ(GatewayUtil::selectLocalLanIp({}), std::nullopt);
}

TEST(GatewayUtil, ForwardsLinesOnlyOnceGetGatewayRan) {
    const TableEnumerator none({});
    GatewayUtil util(none);
    std::vector<base::Json> sent;
    util.printAction("dropped");
    EXPECT_EQ(util.getGateway([&](base::Json m) { sent.push_back(std::move(m)); }), std::nullopt);
    util.printAction("after");
    // The sink is set by getGateway, which then logs its own line through it. The line printed
    // before that is lost, not queued, so two remain.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].dump(),
              R"({"tag":"printLogToLocation","data":{"module":"gateway_util","message":"getGateway local LAN IP: null","persist":true}})");
    EXPECT_EQ(sent[1]["data"]["message"], "after");
}

TEST(P2PIpv6Discovery, GlobalAddressOnlyOnATunnelIsNotAdvertised) {
    const TableEnumerator table({{"tun0", {"10.8.0.2", "2001:db8::99"}}, {"Wi-Fi", {"192.168.1.5", "fe80::5%12"}}});
    std::vector<std::string> lines;
    EXPECT_EQ(collectP2PIpv6(table, "192.168.1.5", [&](const std::string& l) { lines.push_back(l); }), std::nullopt);
    ASSERT_EQ(lines.size(), 1u);
    // Only IPv6 is counted: 2001:db8::99 and fe80::5%12 give ipv6Addresses=2, and the zone "%12"
    // gives scopedAddresses=1. The one global address sits on virtual tun0, so eligibleAddresses
    // is 0. Wi-Fi has lanMatch=true because it holds 192.168.1.5.
    EXPECT_EQ(lines[0],
              "P2P IPv6 interfaces=2 ipv6Addresses=2 scopedAddresses=1 globalAddresses=1 eligibleAddresses=0 "
              "result=globalIpv6VirtualOnly selectedInterface=none "
              "details=tun0{ipv6=1,global=1,virtual=true,preferred=false,lanMatch=false}|"
              "Wi-Fi{ipv6=1,global=0,virtual=false,preferred=true,lanMatch=true}");
}

TEST(P2PIpv6Discovery, TheLanInterfaceWinsRegardlessOfOrder) {
    // The last field marks the interface that holds the LAN address. It outranks a preferred name,
    // so "lan-card" wins from either position.
    const std::vector<P2PIpv6Address> preferredFirst = {{"Wi-Fi", "2001:db8::1", false}, {"lan-card", "2001:db8::2", true}};
    const std::vector<P2PIpv6Address> lanFirst = {{"lan-card", "2001:db8::2", true}, {"Wi-Fi", "2001:db8::1", false}};
    EXPECT_EQ(selectP2PIpv6(preferredFirst), "2001:db8::2");
    EXPECT_EQ(selectP2PIpv6(lanFirst), "2001:db8::2");
    // Equal rank keeps the first; a zone is cut before normalising.
    EXPECT_EQ(selectP2PIpv6({{"a", "2001:db8::a%3", false}, {"b", "2001:db8::b", false}}), "2001:db8::a");
    // Unique local (fd00::) and link-local (fe80::) addresses are not global, and a LAN match does
    // not make up for that.
    EXPECT_EQ(selectP2PIpv6({{"a", "fd00::1", true}, {"b", "fe80::1", true}}), std::nullopt);
}

TEST(P2PIpv6Discovery, ReportsWhyNothingWasSelected) {
    // The three reasons are told apart by how far the search got: no IPv6 at all, none of it
    // global, or a chosen address, which is traced back to its interface name.
    EXPECT_NE(describeP2PIpv6Discovery({}, {}, std::nullopt).find("result=noIpv6Enumerated selectedInterface=none details=none"),
              std::string::npos);
    EXPECT_NE(describeP2PIpv6Discovery({{"eth0", "fd00::1", false}}, {{"eth0", false}}, std::nullopt).find("result=noGlobalIpv6"),
              std::string::npos);
    EXPECT_NE(describeP2PIpv6Discovery({{"eth0", "2001:db8::1", false}}, {{"eth0", false}}, "2001:db8::1")
                  .find("result=selected selectedInterface=eth0"),
              std::string::npos);
}

// The real enumeration agrees with the system's own list of interface addresses.
TEST(QtP2PInterfaceEnumerator, MatchesGetifaddrs) {
    // Sets of name and address pairs, so the order in which the two sources list them does not
    // matter.
    std::set<std::pair<std::string, std::string>> expected;
    ifaddrs* list = nullptr;
    ASSERT_EQ(getifaddrs(&list), 0);
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // An entry can come without an address, so the null check must precede the family test.
        // Interfaces that are down are left out on this side, so the enumerator has to leave them
        // out too.
        if (a->ifa_addr == nullptr || !(a->ifa_flags & IFF_UP)) continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(a->ifa_addr)->sin6_addr, text, sizeof text);
        } else {
            continue;
        }
        expected.emplace(a->ifa_name, text);
    }
    // Safe to free here because the names and addresses were copied into strings above.
    freeifaddrs(list);

    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& i : QtP2PInterfaceEnumerator().list()) {
        // inet_ntop writes no zone, so it is cut from the Qt text. Without a '%', find gives npos
        // and substr keeps the whole address.
        for (const auto& address : i.addresses) seen.emplace(i.name, address.substr(0, address.find('%')));
    }
    // Loopback is not filtered on this side, so the enumerator must report it; dropping it is left
    // to the code that selects an address.
    EXPECT_EQ(seen, expected);
}

}  // namespace
