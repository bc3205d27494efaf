#pragma once
// LAN addresses on Windows, from IP Helper: the IPv4 unicast addresses of
// adapters that are up and marked as hardware interfaces.
#include "runner/lan_bypass_channel.h"

#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>

#include <functional>

namespace runner::win32 {

// The IP Helper calls the collector makes; tests substitute them.
struct IpHelper {
    std::function<ULONG(ULONG family, ULONG flags, IP_ADAPTER_ADDRESSES* addresses, ULONG* size)>
        getAdaptersAddresses;
    std::function<DWORD(MIB_IF_ROW2* row)> getIfEntry2;

    static IpHelper system();
};

// Returns 0, or the failing call's Windows or Winsock error number. A failing
// interface-row query fails the whole snapshot.
DWORD CollectLanAddresses(std::vector<LanAddressEntry>& entries, const IpHelper& api);

}  // namespace runner::win32
