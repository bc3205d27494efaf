/*
 * Turns the adapter list into connection kinds or into one Wi-Fi address with its mask, and passes
 * on interface change notices. Both collectors read a fresh list into a local buffer that must
 * outlive the walk, since the entries lie inside it. A notice carries no details, so its receiver
 * has to collect again to learn the new state.
 */
#include "runner/win32/connectivity.h"

#include <ws2tcpip.h>

#include <algorithm>

namespace runner::win32 {
namespace {

// Types without a constant in every SDK: the two mobile broadband kinds.
constexpr IFTYPE kWwanPp = 243;
constexpr IFTYPE kWwanPp2 = 244;

std::string KindOf(IFTYPE type) {
    switch (type) {
        case IF_TYPE_IEEE80211: return "wifi";
        case IF_TYPE_ETHERNET_CSMACD: return "ethernet";
        case kWwanPp:
        case kWwanPp2: return "mobile";
        case IF_TYPE_PPP:
        case IF_TYPE_TUNNEL:
        case IF_TYPE_PROP_VIRTUAL: return "vpn";
        default: return "other";
    }
}

// The address list holds only the family that was asked for: in an AF_INET read, an adapter with
// IPv6 addresses alone does not count.
bool Counts(const IP_ADAPTER_ADDRESSES& adapter) {
    return adapter.OperStatus == IfOperStatusUp && adapter.IfType != IF_TYPE_SOFTWARE_LOOPBACK &&
           adapter.FirstUnicastAddress != nullptr;
}

std::string Dotted(const in_addr& address) {
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &address, text, sizeof text) != nullptr ? text : "";
}

}  // namespace

DWORD CollectConnectivityKinds(std::vector<std::string>& kinds, const IpHelper& api) {
    kinds.clear();
    std::vector<unsigned char> buffer;
    const IP_ADAPTER_ADDRESSES* first = nullptr;
    if (const DWORD error = ReadAdapterList(AF_UNSPEC, api, buffer, first); error != 0) return error;
    for (const auto* adapter = first; adapter != nullptr; adapter = adapter->Next) {
        if (!Counts(*adapter)) continue;
        std::string kind = KindOf(adapter->IfType);
        // The search keeps first-seen order: Ethernet, Wi-Fi, Ethernet gives "ethernet", "wifi".
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(std::move(kind));
    }
    if (kinds.empty()) kinds.push_back("none");
    return 0;
}

DWORD CollectWifiIpv4(std::optional<WifiIpv4>& wifi, const IpHelper& api) {
    wifi.reset();
    std::vector<unsigned char> buffer;
    const IP_ADAPTER_ADDRESSES* first = nullptr;
    if (const DWORD error = ReadAdapterList(AF_INET, api, buffer, first); error != 0) return error;
    for (const auto* adapter = first; adapter != nullptr; adapter = adapter->Next) {
        if (!Counts(*adapter) || adapter->IfType != IF_TYPE_IEEE80211) continue;
        for (const auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
            const SOCKADDR* address = unicast->Address.lpSockaddr;
            // The limit of 32 keeps the shift count below from going negative.
            if (address == nullptr || address->sa_family != AF_INET || unicast->OnLinkPrefixLength > 32) continue;
            const UINT8 prefix = unicast->OnLinkPrefixLength;
            in_addr mask{};
            // Prefix 24 shifts by 8 and gives 0xffffff00, or 255.255.255.0. Prefix 0 has its own
            // case because shifting a 32-bit value by 32 is undefined.
            mask.s_addr = htonl(prefix == 0 ? 0u : 0xffffffffu << (32 - prefix));
            wifi = WifiIpv4{Dotted(reinterpret_cast<const sockaddr_in*>(address)->sin_addr), Dotted(mask)};
            return 0;
        }
    }
    // Finding no Wi-Fi address is no error: the result is 0 and `wifi` stays empty.
    return 0;
}

IpInterfaceChangeSubscription::IpInterfaceChangeSubscription(std::function<void()> onChange)
    : _onChange(std::move(onChange)) {
    // The callback is stored before this call because a notice may arrive on another thread at
    // once. The system keeps `this`, so the object must stay at its address. FALSE asks for no
    // initial notice.
    _error = static_cast<DWORD>(NotifyIpInterfaceChange(AF_UNSPEC, &Notify, this, FALSE, &_handle));
    if (_error != NO_ERROR) _handle = nullptr;
}

IpInterfaceChangeSubscription::~IpInterfaceChangeSubscription() {
    // The cancel waits for a running callback, so destroying the object from inside `onChange`
    // would deadlock.
    if (_handle != nullptr) CancelMibChangeNotify2(_handle);
}

void CALLBACK IpInterfaceChangeSubscription::Notify(PVOID context, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE) {
    static_cast<IpInterfaceChangeSubscription*>(context)->_onChange();
}

}  // namespace runner::win32
