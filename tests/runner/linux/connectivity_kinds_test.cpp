/*
 * Checks how interface addresses, the kernel's link list and sysfs together give the kinds of
 * connection, such as "wifi" or "vpn", and which address is the Wi-Fi one. The fixture describes
 * seven interfaces in a made-up sysfs tree and a matching link list; each of its tests adds the
 * addresses, which decide what counts as connected. The parameterised test leaves sysfs without an
 * entry, so the kind has to come from the link list. The last test runs a probe program in a
 * private network namespace and compares what it prints.
 */
#include "runner/linux/connectivity_kinds.h"

#include "tests/runner/linux/interface_fixture.h"
#include "tests/support/private_network_namespace.h"
#include "tests/support/built_programs.h"

#include <gtest/gtest.h>

#include <net/if_arp.h>

namespace runner {
namespace {

using Kinds = std::vector<std::string>;

class ConnectivityKindsTest : public ::testing::Test {
protected:
    ConnectivityKindsTest() {
        sysfs.hardware("enp3s0");
        sysfs.hardware("wlp2s0");
        // Only this entry sets the Wi-Fi adapter apart from enp3s0: both are hardware with the
        // same link type and no kind.
        sysfs.file("wlp2s0", "wireless/.keep", "");
        sysfs.hardware("wwan0");
        // The link type of wwan0 is the same as that of the tunnels, so DEVTYPE is what marks it
        // as mobile.
        sysfs.file("wwan0", "uevent", "INTERFACE=wwan0\nDEVTYPE=wwan\n");
        sysfs.virtualInterface("tun0");
        sysfs.virtualInterface("wg0");
        sysfs.virtualInterface("br0");
        sysfs.virtualInterface("lo");
    }
    SysfsFixture sysfs;
    LinkList links{
        {"lo", {.type = ARPHRD_LOOPBACK}},
        {"enp3s0", {.type = ARPHRD_ETHER}},
        {"wlp2s0", {.type = ARPHRD_ETHER}},
        {"wwan0", {.type = ARPHRD_NONE}},
        {"tun0", {.type = ARPHRD_NONE, .kind = "tun"}},
        {"wg0", {.type = ARPHRD_NONE, .kind = "wireguard"}},
        {"br0", {.type = ARPHRD_ETHER, .kind = "bridge"}},
    };
};

TEST_F(ConnectivityKindsTest, NamesEachKindOnceInTheSystemsOrder) {
    const std::vector<InterfaceAddress> addresses = {
        ipv4("lo", kUp | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0"),
        ipv4("wlp2s0", kUp, "192.168.0.20", "255.255.255.0"),
        other("wg0", kUp, AF_INET6),
        ipv4("enp3s0", kUp, "10.1.2.3", "255.255.255.0"),
        ipv4("wwan0", kUp, "100.64.0.9", "255.255.255.255"),
        ipv4("tun0", kUp, "10.8.0.2", "255.255.255.0"),
        ipv4("br0", kUp, "172.17.0.1", "255.255.0.0"),
        ipv4("enp3s0", kUp, "10.1.3.3", "255.255.255.0"),
    };
    // Kinds stand where they first appear: loopback is left out, wg0 gives "vpn" with just an IPv6
    // address, and tun0 and the second enp3s0 address add nothing new.
    EXPECT_EQ(ConnectivityKinds(addresses, links, sysfs.net()), (Kinds{"wifi", "vpn", "ethernet", "mobile", "other"}));
    const auto wifi = WifiIpv4Address(addresses, sysfs.net());
    ASSERT_TRUE(wifi);
    EXPECT_EQ(wifi->ip, "192.168.0.20");
    EXPECT_EQ(wifi->mask, "255.255.255.0");
}

TEST_F(ConnectivityKindsTest, IsNoneWhenEveryAdapterIsDownOrWithoutAnAddress) {
    // Each entry fails for its own reason: loopback, missing flags, or a packet address, which is
    // not an IP address even though its flags say up.
    const std::vector<InterfaceAddress> addresses = {
        ipv4("lo", kUp | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0"),
        ipv4("wlp2s0", IFF_UP, "192.168.0.20", "255.255.255.0"),  // no carrier
        ipv4("enp3s0", 0, "10.1.2.3", "255.255.255.0"),
        other("enp3s0", kUp, AF_PACKET),
    };
    // No connection is the single entry "none", not an empty list.
    EXPECT_EQ(ConnectivityKinds(addresses, links, sysfs.net()), Kinds{"none"});
    EXPECT_FALSE(WifiIpv4Address(addresses, sysfs.net()));
}

// One link without a device behind it, as the kernel's link list describes it
// (sysfs may show another namespace's links: it has no entry for it).
struct VirtualLinkCase {
    const char* name;
    LinkFacts facts;
    const char* kind;
};

class VirtualLinkKind : public ::testing::TestWithParam<VirtualLinkCase> {};

TEST_P(VirtualLinkKind, ComesFromTheLinkList) {
    SysfsFixture sysfs;
    const LinkList links{{"link0", GetParam().facts}};
    EXPECT_EQ(ConnectivityKinds({ipv4("link0", kUp, "198.18.0.1", "255.255.255.252")}, links, sysfs.net()),
              Kinds{GetParam().kind});
}

// A veth is "ethernet" until it is a bridge's port, when it becomes "other". Tap has an Ethernet
// link type and is still "vpn": its kind "tun" decides.
INSTANTIATE_TEST_SUITE_P(
    Links, VirtualLinkKind,
    ::testing::Values(VirtualLinkCase{"NamespacesVethEnd", {.type = ARPHRD_ETHER, .kind = "veth"}, "ethernet"},
                      VirtualLinkCase{"BridgesVethPort", {.type = ARPHRD_ETHER, .kind = "veth", .port = true}, "other"},
                      VirtualLinkCase{"Bridge", {.type = ARPHRD_ETHER, .kind = "bridge"}, "other"},
                      VirtualLinkCase{"Dummy", {.type = ARPHRD_ETHER, .kind = "dummy"}, "other"},
                      VirtualLinkCase{"Tap", {.type = ARPHRD_ETHER, .kind = "tun"}, "vpn"},
                      VirtualLinkCase{"Tun", {.type = ARPHRD_NONE, .kind = "tun"}, "vpn"},
                      VirtualLinkCase{"WireGuard", {.type = ARPHRD_NONE, .kind = "wireguard"}, "vpn"}),
    [](const ::testing::TestParamInfo<VirtualLinkCase>& info) { return std::string(info.param.name); });

TEST(NetworkChangeEvents, ALinkTakenDownAndUpInAPrivateNamespaceIsReported) {
    const test::NamespaceRun run = test::runInPrivateNetworkNamespace(test::connectivityProbe());
    if (run.skipped) GTEST_SKIP() << *run.skipped;
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // One line for each state: connected at first, down, then up again.
    EXPECT_EQ(run.output, QStringLiteral("ethernet\nnone\nethernet\n"));
}

}  // namespace
}  // namespace runner
