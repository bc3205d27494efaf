/*
 * Collects the IPv4 addresses of running hardware adapters through an IpHelper, so the same path
 * runs on the system's calls or on substitutes. ReadAdapterList fetches the adapters as a linked
 * list inside the caller's buffer; CollectLanAddresses walks it, looks up each running adapter's
 * interface row and gathers the entries. The function in the outer namespace binds this to the
 * real system.
 */
#include "runner/win32/lan_addresses.h"

#include "runner/win32/utf8.h"

#include <ws2tcpip.h>

namespace runner::win32 {
namespace {

constexpr ULONG kFirstBufferSize = 16384;
constexpr int kMaxAdapterQueries = 3;
constexpr ULONG kSkipAnycastMulticastDns = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
constexpr size_t kAddressTextSize = 22;

}  // namespace

IpHelper IpHelper::system() {
    return IpHelper{
        .getAdaptersAddresses =
            [](ULONG family, ULONG flags, IP_ADAPTER_ADDRESSES* addresses, ULONG* size) {
                return GetAdaptersAddresses(family, flags, nullptr, addresses, size);
            },
        .getIfEntry2 = [](MIB_IF_ROW2* row) { return static_cast<DWORD>(GetIfEntry2(row)); },
    };
}

// `first` points into `buffer`, so the caller must keep the buffer alive and unchanged while it
// walks the list.
DWORD ReadAdapterList(ULONG family, const IpHelper& api, std::vector<unsigned char>& buffer,
                      const IP_ADAPTER_ADDRESSES*& first) {
    first = nullptr;
    ULONG size = kFirstBufferSize;
    // This starting value lets the loop make its first query.
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list can grow between two queries, so one retry may not be enough. If the first query
    // answers that 20000 bytes are needed, the second gets 20000; an overflow on the third is
    // returned as the error.
    for (int query = 0; query < kMaxAdapterQueries && result == ERROR_BUFFER_OVERFLOW; ++query) {
        // A fresh zero-filled buffer of the size the system asked for.
        buffer = std::vector<unsigned char>(size);
        result = api.getAdaptersAddresses(family, kSkipAnycastMulticastDns,
                                          reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result == ERROR_NO_DATA) return 0;
    if (result != NO_ERROR) return result;
    first = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
    return 0;
}

DWORD CollectLanAddresses(std::vector<LanAddressEntry>& entries, const IpHelper& api) {
    entries.clear();
    std::vector<unsigned char> buffer;
    const IP_ADAPTER_ADDRESSES* first = nullptr;
    if (const DWORD error = ReadAdapterList(AF_INET, api, buffer, first); error != 0) return error;

    // Gathered apart so that a failure halfway leaves `entries` empty instead of partly filled.
    std::vector<LanAddressEntry> gathered;
    for (const auto* adapter = first; adapter != nullptr; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp) continue;
        MIB_IF_ROW2 row{};
        // The LUID is the lookup key; the rest of the row must be zero on entry, so that no stray
        // index is taken for one.
        row.InterfaceLuid = adapter->Luid;
        if (const DWORD error = api.getIfEntry2(&row); error != NO_ERROR) return error;
        if (!row.InterfaceAndOperStatusFlags.HardwareInterface) continue;
        for (const auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
            const SOCKADDR* address = unicast->Address.lpSockaddr;
            if (address == nullptr || address->sa_family != AF_INET) continue;
            char text[kAddressTextSize] = {};
            if (inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text) ==
                nullptr) {
                return static_cast<DWORD>(WSAGetLastError());
            }
            gathered.push_back(LanAddressEntry{text, unicast->OnLinkPrefixLength, WideToUtf8(adapter->FriendlyName),
                                               WideToUtf8(adapter->Description)});
        }
    }
    entries = std::move(gathered);
    return 0;
}

}  // namespace runner::win32

namespace runner {

uint32_t CollectLanAddresses(std::vector<LanAddressEntry>& entries) {
    return win32::CollectLanAddresses(entries, win32::IpHelper::system());
}

}  // namespace runner
