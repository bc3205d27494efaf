/*
 * Sorts network interfaces into kinds of connection and notices when they change.
 * ConnectivityKinds and WifiIpv4Address walk the same address list and share Counts and IsWifi, so
 * they agree on which interfaces are in use and which are Wi-Fi. The socket functions form a
 * separate pair: one subscribes, the other empties the queue and says only that something changed,
 * so a caller has to read the lists again to learn the new state.
 */
#include "runner/linux/connectivity_kinds.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <system_error>

namespace runner {
namespace {

namespace fs = std::filesystem;

// The error_code overload does not throw; a lookup that fails counts as absent.
bool Exists(const fs::path& path) {
    std::error_code ignored;
    return fs::exists(path, ignored);
}

std::string DevType(const fs::path& interface) {
    std::ifstream file(interface / "uevent");
    std::string line;
    while (std::getline(file, line)) {
        // The prefix has 8 characters, so "DEVTYPE=wwan" gives "wwan". A missing file or key gives
        // an empty string.
        if (line.rfind("DEVTYPE=", 0) == 0) return line.substr(8);
    }
    return {};
}

// The family test drops the link-level entries (AF_PACKET) that getifaddrs also lists, so an
// interface without an IP address does not count.
bool Counts(const InterfaceAddress& address) {
    const unsigned int flags = address.flags;
    return (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0 && (flags & IFF_LOOPBACK) == 0 &&
           (address.family == AF_INET || address.family == AF_INET6);
}

bool IsWifi(const fs::path& interface) {
    return Exists(interface / "wireless") || Exists(interface / "phy80211") || DevType(interface) == "wlan";
}

std::string KindOf(const fs::path& sysfsNetRoot, const std::string& name, const LinkList& links) {
    const fs::path interface = sysfsNetRoot / name;
    if (IsWifi(interface)) return "wifi";
    // The hardware first: a mobile modem's link may have no link layer either.
    const std::string devType = DevType(interface);
    if (devType == "wwan") return "mobile";
    if (devType == "bluetooth") return "bluetooth";
    const auto found = links.find(name);
    // A link that came between the two reads is not told apart.
    const LinkFacts facts = found != links.end() ? found->second : LinkFacts{};
    // Must come before the Ethernet test: a tap device has link kind "tun" but Ethernet type.
    if (facts.kind == "tun" || facts.kind == "wireguard" || facts.type == ARPHRD_NONE) return "vpn";
    if (facts.type == ARPHRD_ETHER && (Exists(interface / "device") || (facts.kind == "veth" && !facts.port))) {
        return "ethernet";
    }
    return "other";
}

std::string Dotted(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &address, text, sizeof text) != nullptr ? text : "";
}

}  // namespace

std::vector<std::string> ConnectivityKinds(const std::vector<InterfaceAddress>& addresses, const LinkList& links,
                                           const fs::path& sysfsNetRoot) {
    std::vector<std::string> kinds;
    std::set<std::string> seen;
    for (const InterfaceAddress& address : addresses) {
        // The order matters: a name is marked as seen only by an entry that counts. If eth0 is
        // listed first with AF_PACKET and then with AF_INET, the first entry must not use up the
        // name.
        if (!Counts(address) || !seen.insert(address.name).second) continue;
        std::string kind = KindOf(sysfsNetRoot, address.name, links);
        // Two Wi-Fi interfaces followed by a wired one give ["wifi", "ethernet"]. The linear
        // search is enough for the few possible kinds.
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(std::move(kind));
    }
    if (kinds.empty()) kinds.push_back("none");
    return kinds;
}

std::optional<WifiIpv4> WifiIpv4Address(const std::vector<InterfaceAddress>& addresses,
                                        const fs::path& sysfsNetRoot) {
    for (const InterfaceAddress& address : addresses) {
        // An entry without a netmask is passed over, which makes the dereference below valid.
        if (address.family != AF_INET || !address.netmask || !Counts(address)) continue;
        if (!IsWifi(sysfsNetRoot / address.name)) continue;
        return WifiIpv4{Dotted(address.address), Dotted(*address.netmask)};
    }
    return std::nullopt;
}

int OpenNetworkChangeSocket() {
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // The groups joined here decide which messages arrive; DrainNetworkChanges tests for the
    // matching link and address types.
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        // close() may overwrite errno, and the caller is to see the reason bind failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Needs a non-blocking socket: the loop ends when recv finds the queue empty and fails, whereas a
// blocking socket would wait there.
bool DrainNetworkChanges(int socket) {
    bool changed = false;
    std::array<char, 8192> buffer{};
    while (true) {
        const ssize_t length = ::recv(socket, buffer.data(), buffer.size(), 0);
        if (length <= 0) {
            // A full socket dropped messages (ENOBUFS): the state may have changed.
            if (length < 0 && errno == ENOBUFS) changed = true;
            // After an interruption or an overflow the queue may still hold messages, so reading
            // goes on.
            if (length < 0 && (errno == EINTR || errno == ENOBUFS)) continue;
            return changed;
        }
        // One read may carry several messages; NLMSG_NEXT moves to the next and lowers
        // `remaining`, which NLMSG_OK checks.
        int remaining = static_cast<int>(length);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(header, remaining);
             header = NLMSG_NEXT(header, remaining)) {
            switch (header->nlmsg_type) {
                case RTM_NEWLINK:
                case RTM_DELLINK:
                case RTM_NEWADDR:
                case RTM_DELADDR: changed = true; break;
                default: break;
            }
        }
    }
}

}  // namespace runner
