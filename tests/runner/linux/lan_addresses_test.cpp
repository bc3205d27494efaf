#include "runner/linux/lan_addresses.h"

#include <QTemporaryDir>

#include <arpa/inet.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include <fstream>

namespace runner {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

InterfaceAddress ipv4(const char* name, unsigned flags, const char* address, const char* netmask) {
    InterfaceAddress entry;
    entry.name = name;
    entry.flags = flags;
    entry.family = AF_INET;
    inet_pton(AF_INET, address, &entry.address);
    in_addr mask{};
    inet_pton(AF_INET, netmask, &mask);
    entry.netmask = mask;
    return entry;
}

InterfaceAddress other(const char* name, unsigned flags, int family) {
    InterfaceAddress entry;
    entry.name = name;
    entry.flags = flags;
    entry.family = family;
    return entry;
}

// A class/net tree: interfaces with a "device" link are hardware, and a
// device may carry a label.
class SysfsFixture {
public:
    void hardware(const std::string& name, const std::string& label = {}) {
        const fs::path device = root() / ("devices/" + name);
        fs::create_directories(device);
        if (!label.empty()) std::ofstream(device / "label") << label;
        fs::create_directories(root() / "net" / name);
        fs::create_directory_symlink(device, root() / "net" / name / "device");
    }
    void virtualInterface(const std::string& name) { fs::create_directories(root() / "net" / name); }
    fs::path net() const { return root() / "net"; }

private:
    fs::path root() const { return _dir.path().toStdString(); }
    QTemporaryDir _dir;
};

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
    EXPECT_EQ(describe(SelectLanAddresses(addresses, sysfs.net())),
              std::vector<std::string>{"eth0 192.168.0.2/24 []"});
}

}  // namespace
}  // namespace runner
