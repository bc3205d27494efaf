#include "runner/linux/connectivity_kinds.h"

#include "tests/runner/linux/interface_fixture.h"
#include "tests/support/private_network_namespace.h"
#include "tests/support/built_programs.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

using Kinds = std::vector<std::string>;

class ConnectivityKindsTest : public ::testing::Test {
protected:
    ConnectivityKindsTest() {
        sysfs.hardware("enp3s0");
        sysfs.file("enp3s0", "type", "1\n");
        sysfs.hardware("wlp2s0");
        sysfs.file("wlp2s0", "type", "1\n");
        sysfs.file("wlp2s0", "wireless/.keep", "");
        sysfs.hardware("wwan0");
        sysfs.file("wwan0", "uevent", "INTERFACE=wwan0\nDEVTYPE=wwan\n");
        sysfs.virtualInterface("tun0");
        sysfs.file("tun0", "tun_flags", "0x1001\n");
        sysfs.virtualInterface("wg0");
        sysfs.file("wg0", "type", "65534\n");
        sysfs.virtualInterface("br0");
        sysfs.file("br0", "type", "1\n");
        sysfs.virtualInterface("lo");
    }
    SysfsFixture sysfs;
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
    EXPECT_EQ(ConnectivityKinds(addresses, sysfs.net()), (Kinds{"wifi", "vpn", "ethernet", "mobile", "other"}));
    const auto wifi = WifiIpv4Address(addresses, sysfs.net());
    ASSERT_TRUE(wifi);
    EXPECT_EQ(wifi->ip, "192.168.0.20");
    EXPECT_EQ(wifi->mask, "255.255.255.0");
}

TEST_F(ConnectivityKindsTest, IsNoneWhenEveryAdapterIsDownOrWithoutAnAddress) {
    const std::vector<InterfaceAddress> addresses = {
        ipv4("lo", kUp | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0"),
        ipv4("wlp2s0", IFF_UP, "192.168.0.20", "255.255.255.0"),  // no carrier
        ipv4("enp3s0", 0, "10.1.2.3", "255.255.255.0"),
        other("enp3s0", kUp, AF_PACKET),
    };
    EXPECT_EQ(ConnectivityKinds(addresses, sysfs.net()), Kinds{"none"});
    EXPECT_FALSE(WifiIpv4Address(addresses, sysfs.net()));
}

TEST(NetworkChangeEvents, ALinkTakenDownAndUpInAPrivateNamespaceIsReported) {
    const test::NamespaceRun run = test::runInPrivateNetworkNamespace(test::connectivityProbe());
    if (run.skipped) GTEST_SKIP() << *run.skipped;
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(run.output, QStringLiteral("other\nnone\nother\n"));
}

}  // namespace
}  // namespace runner
