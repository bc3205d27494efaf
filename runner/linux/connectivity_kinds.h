#pragma once
// What kinds of connection the computer has, read from the interface list and
// sysfs: an interface counts when it is up, running, not loopback and holds
// an address. sysfs tells its kind: a "wireless" or "phy80211" entry is Wi-Fi,
// "tun_flags" or the type 65534 (no link layer, as WireGuard) a VPN, a uevent
// DEVTYPE of "wwan" mobile and "bluetooth" Bluetooth, a device-backed
// Ethernet-type link Ethernet; anything else is "other".
#include "runner/linux/lan_addresses.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace runner {

// Each kind once, in the order of the first interface of that kind; ["none"]
// when no interface counts.
std::vector<std::string> ConnectivityKinds(const std::vector<InterfaceAddress>& addresses,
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
