/*
 * Collects LAN addresses in two steps: ReadInterfaceAddresses copies the system's list into plain
 * values, and SelectLanAddresses filters those and adds what sysfs knows. The selection makes no
 * call for the list itself and takes the sysfs folder as a parameter, so it can run on made-up
 * input. CollectLanAddresses joins the two with the real folder.
 */
#include "runner/linux/lan_addresses.h"

#include "engine/utf8.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <bit>
#include <cerrno>
#include <fstream>
#include <system_error>

namespace runner {
namespace {

namespace fs = std::filesystem;

constexpr char kSysfsNetRoot[] = "/sys/class/net";

// IFF_UP means the interface is switched on, IFF_RUNNING that it is operational; an enabled port
// without a cable normally has only the first.
bool IsUp(unsigned int flags) { return (flags & IFF_UP) != 0 && (flags & IFF_RUNNING) != 0; }

bool IsHardware(const fs::path& sysfsNetRoot, const std::string& name) {
    std::error_code ignored;
    return fs::exists(sysfsNetRoot / name / "device", ignored);
}

// Text for the channel: valid UTF-8 or nothing.
std::string Utf8OrEmpty(std::string text) { return engine::isValidUtf8(text) ? std::move(text) : std::string(); }

// Only the first line of the label is used, without trailing blanks. Most failures are ordinary
// here, since many devices have no label, and give an empty description.
std::string Description(const fs::path& sysfsNetRoot, const std::string& name) {
    std::ifstream file(sysfsNetRoot / name / "device" / "label");
    std::string line;
    if (!file || !std::getline(file, line)) return {};
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\t')) line.pop_back();
    return Utf8OrEmpty(std::move(line));
}

uint8_t PrefixLength(const std::optional<in_addr>& netmask) {
    // Without a mask the address stands for itself alone.
    if (!netmask) return 32;
    return static_cast<uint8_t>(std::countl_one(ntohl(netmask->s_addr)));
}

}  // namespace

uint32_t ReadInterfaceAddresses(std::vector<InterfaceAddress>& addresses) {
    addresses.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return static_cast<uint32_t>(errno);
    // An interface appears once for each of its addresses, so names can repeat in the result.
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        InterfaceAddress address;
        address.name = entry->ifa_name != nullptr ? entry->ifa_name : "";
        address.flags = entry->ifa_flags;
        // An entry without an address keeps AF_UNSPEC, so the casts below are reached only with a
        // non-null IPv4 address.
        if (entry->ifa_addr != nullptr) address.family = entry->ifa_addr->sa_family;
        if (address.family == AF_INET) {
            address.address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
            if (entry->ifa_netmask != nullptr) {
                address.netmask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr;
            }
        }
        addresses.push_back(std::move(address));
    }
    // The names and addresses were copied out above, so nothing refers to the list any more.
    freeifaddrs(list);
    return 0;
}

std::vector<LanAddressEntry> SelectLanAddresses(const std::vector<InterfaceAddress>& addresses,
                                                const fs::path& sysfsNetRoot) {
    std::vector<LanAddressEntry> entries;
    for (const auto& address : addresses) {
        if (address.family != AF_INET || !IsUp(address.flags)) continue;
        // Loopback needs no test of its own, because it has no "device" entry.
        if (!IsHardware(sysfsNetRoot, address.name)) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address.address, text, sizeof text) == nullptr) continue;
        // The sysfs lookups use the raw interface name; only the text for the channel is checked
        // for UTF-8.
        entries.push_back(LanAddressEntry{text, PrefixLength(address.netmask), Utf8OrEmpty(address.name),
                                          Description(sysfsNetRoot, address.name)});
    }
    return entries;
}

uint32_t CollectLanAddresses(std::vector<LanAddressEntry>& entries) {
    // Cleared before the read, so a failure leaves no entries from an earlier call.
    entries.clear();
    std::vector<InterfaceAddress> addresses;
    if (const uint32_t error = ReadInterfaceAddresses(addresses); error != 0) return error;
    entries = SelectLanAddresses(addresses, kSysfsNetRoot);
    return 0;
}

}  // namespace runner
