#pragma once
// Connection kinds and the Wi-Fi address on Windows, from IP Helper: an
// adapter counts when it is up, is not loopback and holds a unicast address;
// its IfType gives the kind. Changes come from the system's IP interface
// change notification.
#include "runner/win32/lan_addresses.h"

#include <netioapi.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace runner::win32 {

// Each kind once ("wifi", "ethernet", "mobile", "vpn", "other"), in the
// system's adapter order; ["none"] when no adapter counts. Returns 0 or the
// system's error number (`kinds` is then not to be used).
DWORD CollectConnectivityKinds(std::vector<std::string>& kinds, const IpHelper& api);

struct WifiIpv4 {
    std::string ip;
    std::string mask;
};
// The first IPv4 address of a Wi-Fi adapter (IF_TYPE_IEEE80211) that is up.
DWORD CollectWifiIpv4(std::optional<WifiIpv4>& wifi, const IpHelper& api);

// Calls `onChange` on a system thread whenever an IP interface is added,
// removed or changed, until destroyed. The owner hands the call to its own
// thread; destruction waits for a call in progress to end.
class IpInterfaceChangeSubscription {
public:
    explicit IpInterfaceChangeSubscription(std::function<void()> onChange);
    ~IpInterfaceChangeSubscription();
    IpInterfaceChangeSubscription(const IpInterfaceChangeSubscription&) = delete;
    IpInterfaceChangeSubscription& operator=(const IpInterfaceChangeSubscription&) = delete;

    // 0 when the system accepted the subscription, else its error number.
    DWORD error() const { return _error; }

private:
    static void CALLBACK Notify(PVOID context, PMIB_IPINTERFACE_ROW row, MIB_NOTIFICATION_TYPE type);

    std::function<void()> _onChange;
    HANDLE _handle = nullptr;
    DWORD _error = 0;
};

}  // namespace runner::win32
