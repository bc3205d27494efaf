#pragma once
// What kinds of connection the computer has, read from the interface list,
// the kernel's link list and sysfs: an interface counts when it is up,
// running, not loopback and holds an address. sysfs tells the hardware: a
// "wireless" or "phy80211" entry is Wi-Fi, a uevent DEVTYPE of "wwan" mobile
// and "bluetooth" Bluetooth. The link list tells the rest: a tun or WireGuard
// link, or one without a link layer, is a VPN; an Ethernet-type link is
// Ethernet when a device backs it (sysfs) or when it is a veth end that is no
// other link's port: the cable of a network namespace or a container, whose
// peer leads out of it. Anything else (a bridge, a dummy, a bridge's veth
// port) is "other".
#include "runner/linux/lan_addresses.h"
#include "runner/linux/link_list.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace runner {

// Each kind once, in the order of the first interface of that kind; ["none"]
// when no interface counts.
std::vector<std::string> ConnectivityKinds(const std::vector<InterfaceAddress>& addresses, const LinkList& links,
                                           const std::filesystem::path& sysfsNetRoot);

struct WifiIpv4 {
    std::string ip;
    std::string mask;
};
// The first IPv4 address of a Wi-Fi interface that is up and running.
std::optional<WifiIpv4> WifiIpv4Address(const std::vector<InterfaceAddress>& addresses,
                                        const std::filesystem::path& sysfsNetRoot);

// A route netlink socket that reports link and address changes (IPv4 and
// IPv6), non-blocking; -1 with errno set when the system refuses it.
int OpenNetworkChangeSocket();
// Reads every queued message; true when one of them reports a link or an
// address change.
bool DrainNetworkChanges(int socket);

}  // namespace runner
