/*
 * Checks SelectLanAddresses against made-up interface lists and a temporary sysfs tree. The list
 * supplies names, flags and addresses, while the tree decides which interfaces count as hardware
 * and what label they carry, so both must use the same names. Each result is flattened to one
 * string per entry, which makes order, prefix and label comparable at once.
 */
#include "runner/linux/lan_addresses.h"

#include "tests/runner/linux/interface_fixture.h"

#include <gtest/gtest.h>

namespace runner {
namespace {

std::vector<std::string> describe(const std::vector<LanAddressEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& e : entries) {
        lines.push_back(e.alias + " " + e.ip + "/" + std::to_string(e.prefixLength) + " [" + e.description + "]");
    }
    return lines;
}

TEST(SelectLanAddressesTest, KeepsIpv4OfUpHardwareInterfacesInTheSystemsOrder) {
    SysfsFixture sysfs;
    sysfs.hardware("enp3s0", "Onboard LAN\n");
    sysfs.hardware("wlp2s0");
    sysfs.hardware("eno2");
    sysfs.virtualInterface("lo");
    sysfs.virtualInterface("br0");
    sysfs.virtualInterface("veth1a2b");
    sysfs.virtualInterface("tun0");

    const std::vector<InterfaceAddress> addresses = {
        other("enp3s0", kUp, AF_PACKET),
        ipv4("lo", kUp | IFF_LOOPBACK, "127.0.0.1", "255.0.0.0"),
        ipv4("enp3s0", kUp, "192.168.1.20", "255.255.255.0"),
        ipv4("enp3s0", kUp, "192.168.7.3", "255.255.255.128"),
        ipv4("br0", kUp, "172.17.0.1", "255.255.0.0"),
        ipv4("veth1a2b", kUp, "169.254.3.3", "255.255.0.0"),
        ipv4("tun0", kUp | IFF_POINTOPOINT, "10.8.0.2", "255.255.255.255"),
        ipv4("eno2", IFF_UP, "10.1.0.9", "255.255.0.0"),  // no carrier
        ipv4("wlp2s0", kUp, "10.0.0.7", "255.0.0.0"),
        other("wlp2s0", kUp, AF_INET6),
        other("enp3s0", kUp, AF_INET6),
    };
    EXPECT_EQ(describe(SelectLanAddresses(addresses, sysfs.net())),
              (std::vector<std::string>{"enp3s0 192.168.1.20/24 [Onboard LAN]", "enp3s0 192.168.7.3/25 [Onboard LAN]",
                                        "wlp2s0 10.0.0.7/8 []"}));
}

TEST(SelectLanAddressesTest, DownInterfacesAndTextThatIsNotUtf8AreLeftOut) {
    SysfsFixture sysfs;
    sysfs.hardware("eth0", "Caf\xE9 port");  // Latin-1, not UTF-8
    sysfs.hardware("eth1");
    const std::vector<InterfaceAddress> addresses = {
        ipv4("eth0", kUp, "192.168.0.2", "255.255.255.0"),
        ipv4("eth1", IFF_RUNNING, "192.168.9.2", "255.255.255.0"),  // administratively down
    };
    // An unreadable label costs only the description; the address itself is still listed.
    EXPECT_EQ(describe(SelectLanAddresses(addresses, sysfs.net())),
              std::vector<std::string>{"eth0 192.168.0.2/24 []"});
}

}  // namespace
}  // namespace runner
