#pragma once
// LAN addresses on Windows, from IP Helper: the IPv4 unicast addresses of
// adapters that are up and marked as hardware interfaces.
#include "runner/lan_bypass_channel.h"

#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>

#include <functional>
#include <vector>

namespace runner::win32 {

// The IP Helper calls the collector makes; tests substitute them.
struct IpHelper {
    std::function<ULONG(ULONG family, ULONG flags, IP_ADAPTER_ADDRESSES* addresses, ULONG* size)>
        getAdaptersAddresses;
    std::function<DWORD(MIB_IF_ROW2* row)> getIfEntry2;

    static IpHelper system();
};

// The adapter list of `family` into `buffer` (its first entry, or none), growing
// the buffer as the system asks, at most three times. Returns 0 (also for an
// empty list, with `first` null) or the system's error number.
DWORD ReadAdapterList(ULONG family, const IpHelper& api, std::vector<unsigned char>& buffer,
                      const IP_ADAPTER_ADDRESSES*& first);

// Returns 0, or the failing call's Windows or Winsock error number. A failing
// interface-row query fails the whole snapshot.
DWORD CollectLanAddresses(std::vector<LanAddressEntry>& entries, const IpHelper& api);

}  // namespace runner::win32
