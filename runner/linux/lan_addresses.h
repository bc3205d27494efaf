#pragma once
// LAN addresses on Linux: the IPv4 addresses of interfaces that are up and
// backed by a device (sysfs gives such an interface a "device" link, which
// loopback, bridges, tunnels and virtual pairs lack).
#include "runner/lan_bypass_channel.h"

#include <netinet/in.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace runner {

// One entry of the system's interface address list.
struct InterfaceAddress {
    std::string name;
    unsigned int flags = 0;  // IFF_*
    int family = AF_UNSPEC;
    in_addr address{};       // when family is AF_INET
    std::optional<in_addr> netmask;
};

// The system's list (getifaddrs) in its order; returns 0 or errno.
uint32_t ReadInterfaceAddresses(std::vector<InterfaceAddress>& addresses);

// The LAN entries among `addresses`, in their order. `sysfsNetRoot` is the
// kernel's class/net folder: <root>/<name>/device marks a hardware interface,
// and <root>/<name>/device/label, where present, is its description.
std::vector<LanAddressEntry> SelectLanAddresses(const std::vector<InterfaceAddress>& addresses,
                                                const std::filesystem::path& sysfsNetRoot);

}  // namespace runner
