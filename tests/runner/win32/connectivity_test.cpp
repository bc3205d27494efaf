/*
 * Tests how the Windows adapter list is turned into connectivity kinds and into the Wi-Fi address
 * with its mask. Most tests script a FakeIpHelper, pass its api() to a collector and check both
 * the returned error code and the output argument. The last one uses the real system, so it
 * asserts only what holds on differing machines.
 */
#include "runner/win32/connectivity.h"

#include "tests/runner/win32/fake_ip_helper.h"

#include <gtest/gtest.h>

namespace runner::win32 {
namespace {

using Kinds = std::vector<std::string>;

TEST(WindowsConnectivityTest, NamesTheKindsOfAdaptersThatAreUpWithAnAddress) {
    FakeIpHelper system;
    // The kinds are collected over both address families, while the fake expects AF_INET unless
    // told otherwise.
    system.expectedFamily = AF_UNSPEC;
    auto& loopback = system.addAdapter(L"Loopback", L"", IfOperStatusUp, false, IF_TYPE_SOFTWARE_LOOPBACK);
    system.addIpv4(loopback, "127.0.0.1", 8);
    auto& wifi = system.addAdapter(L"Wi-Fi", L"Wireless", IfOperStatusUp, true, IF_TYPE_IEEE80211);
    // An IPv6 address alone is enough for an adapter to count.
    system.addIpv6(wifi, "2001:db8::20");
    auto& tunnel = system.addAdapter(L"Lumvale", L"Wintun", IfOperStatusUp, false, IF_TYPE_PROP_VIRTUAL);
    system.addIpv4(tunnel, "10.8.0.2", 24);
    system.addAdapter(L"Ethernet 2", L"No address", IfOperStatusUp, true);
    auto& ethernet = system.addAdapter(L"Ethernet", L"Intel", IfOperStatusUp, true);
    system.addIpv4(ethernet, "192.168.1.20", 24);
    auto& mobile = system.addAdapter(L"Cellular", L"WWAN", IfOperStatusUp, true, 243);
    system.addIpv4(mobile, "100.64.0.9", 32);
    auto& down = system.addAdapter(L"Bluetooth", L"PAN", IfOperStatusDown, true, 6);
    system.addIpv4(down, "192.168.44.1", 24);
    auto& other = system.addAdapter(L"Firewire", L"1394", IfOperStatusUp, true, 144);
    system.addIpv4(other, "169.254.9.9", 16);

    // Filled beforehand to show that the collector replaces the list and doesn't append to it.
    Kinds kinds{"stale"};
    ASSERT_EQ(CollectConnectivityKinds(kinds, system.api()), 0u);
    // The order follows the adapter list. Loopback, the adapter without an address and the one
    // that is down add nothing; type 243 comes out as "mobile" and type 144 as "other".
    EXPECT_EQ(kinds, (Kinds{"wifi", "vpn", "ethernet", "mobile", "other"}));
}

TEST(WindowsConnectivityTest, IsNoneWhenEveryAdapterIsDownAndPassesSystemErrorsOn) {
    FakeIpHelper system;
    system.expectedFamily = AF_UNSPEC;
    auto& ethernet = system.addAdapter(L"Ethernet", L"Intel", IfOperStatusDown, true);
    system.addIpv4(ethernet, "192.168.1.20", 24);
    Kinds kinds;
    ASSERT_EQ(CollectConnectivityKinds(kinds, system.api()), 0u);
    EXPECT_EQ(kinds, Kinds{"none"});

    // No adapters at all makes the fake return ERROR_NO_DATA, which must read as "none" and not as
    // a failure.
    FakeIpHelper empty;
    empty.expectedFamily = AF_UNSPEC;
    ASSERT_EQ(CollectConnectivityKinds(kinds, empty.api()), 0u);
    EXPECT_EQ(kinds, Kinds{"none"});

    empty.listError = ERROR_NOT_ENOUGH_MEMORY;
    EXPECT_EQ(CollectConnectivityKinds(kinds, empty.api()), DWORD{ERROR_NOT_ENOUGH_MEMORY});
}

TEST(WindowsConnectivityTest, TheWifiAddressComesWithTheMaskOfItsPrefix) {
    FakeIpHelper system;
    // Listed before the Wi-Fi adapter, so taking the first address found would give the wrong
    // answer.
    auto& ethernet = system.addAdapter(L"Ethernet", L"Intel", IfOperStatusUp, true);
    system.addIpv4(ethernet, "192.168.1.20", 24);
    auto& wifi = system.addAdapter(L"Wi-Fi", L"Wireless", IfOperStatusUp, true, IF_TYPE_IEEE80211);
    system.addIpv4(wifi, "192.168.0.20", 23);
    std::optional<WifiIpv4> found;
    ASSERT_EQ(CollectWifiIpv4(found, system.api()), 0u);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->ip, "192.168.0.20");
    // A prefix of 23 sets 8 + 8 + 7 bits, and seven set bits in the third byte are 254.
    EXPECT_EQ(found->mask, "255.255.254.0");

    FakeIpHelper wired;
    auto& only = wired.addAdapter(L"Ethernet", L"Intel", IfOperStatusUp, true);
    wired.addIpv4(only, "192.168.1.20", 24);
    // The variable still holds the Wi-Fi address from above, so the call has to reset it when
    // there is no Wi-Fi adapter.
    ASSERT_EQ(CollectWifiIpv4(found, wired.api()), 0u);
    EXPECT_FALSE(found);
}

TEST(WindowsConnectivityTest, ReadsTheSystemsOwnAdaptersAndSubscribesToTheirChanges) {
    Kinds kinds;
    ASSERT_EQ(CollectConnectivityKinds(kinds, IpHelper::system()), 0u);
    EXPECT_FALSE(kinds.empty());
    IpInterfaceChangeSubscription subscription([] {});
    EXPECT_EQ(subscription.error(), 0u);
}

}  // namespace
}  // namespace runner::win32
