/*
 * Drives the two adapters over one fake plugin: the first turns kind names into enum values, the
 * second splits a single address record into two answers. The fake's fields are set before a call,
 * and results are read only after the clock is flushed.
 */
#include "app/network/plugin_network_connectivity.h"

#include "base/async/fake_clock.h"
#include "tests/support/fake_connectivity_plugin.h"

#include <gtest/gtest.h>

namespace lumvale {
namespace {

using test::FakeConnectivityPlugin;

TEST(PluginNetworkConnectivity, MapsKindNamesAndTheirChanges) {
    base::FakeClock clock;
    FakeConnectivityPlugin plugin;
    PluginNetworkConnectivity connectivity(plugin);
    std::vector<std::vector<ConnectivityResult>> changes;
    auto subscription = connectivity.onConnectivityChanged().listen([&](const auto& results) { changes.push_back(results); });

    // "satellite" has no enum value of its own and must come out as other, in its place in the
    // list, rather than be dropped.
    plugin.kinds = {"wifi", "vpn", "satellite"};
    auto now = connectivity.checkConnectivity();
    plugin.changes.add({"none"});
    plugin.changes.add({"ethernet", "mobile", "bluetooth"});
    clock.flush();
    EXPECT_EQ(now.result(),
              (std::vector<ConnectivityResult>{ConnectivityResult::wifi, ConnectivityResult::vpn, ConnectivityResult::other}));
    EXPECT_EQ(changes, (std::vector<std::vector<ConnectivityResult>>{
                           {ConnectivityResult::none},
                           {ConnectivityResult::ethernet, ConnectivityResult::mobile, ConnectivityResult::bluetooth}}));
}

TEST(PluginNetworkInfo, SplitsTheWifiAddressIntoAddressAndMask) {
    base::FakeClock clock;
    FakeConnectivityPlugin plugin;
    PluginNetworkInfo info(plugin);
    // The plugin holds no address yet, so the answer is a completed future with nullopt, not an
    // error.
    auto noIp = info.getWifiIP();
    clock.flush();
    EXPECT_EQ(noIp.result(), std::nullopt);
    plugin.wifi = engine::ConnectivityPlugin::WifiAddress{"192.168.0.20", "255.255.255.0"};
    auto ip = info.getWifiIP();
    auto mask = info.getWifiSubmask();
    clock.flush();
    EXPECT_EQ(ip.result(), "192.168.0.20");
    EXPECT_EQ(mask.result(), "255.255.255.0");
}

}  // namespace
}  // namespace lumvale
