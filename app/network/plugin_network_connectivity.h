#pragma once
// The application's network facilities over the platform's connectivity
// plug-in: connection kinds and their changes, and the Wi-Fi address for the
// LAN lookup. UI thread only; the plug-in must outlive them.
#include "app/awg/bypass/network_info.h"
#include "app/network/network_connectivity.h"
#include "engine/plugins/connectivity_plugin.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

// A kind name the plug-in reports; an unknown name is `other`.
ConnectivityResult connectivityResultFromName(const std::string& name);
// The facility's own name of a result ("wifi", "none", ...).
std::string_view connectivityResultName(ConnectivityResult result);

class PluginNetworkConnectivity final : public NetworkConnectivity {
public:
    explicit PluginNetworkConnectivity(engine::ConnectivityPlugin& plugin);

    base::Future<std::vector<ConnectivityResult>> checkConnectivity() override;
    base::Stream<std::vector<ConnectivityResult>> onConnectivityChanged() override;

private:
    engine::ConnectivityPlugin& _plugin;
    std::shared_ptr<base::StreamController<std::vector<ConnectivityResult>>> _changes =
        std::make_shared<base::StreamController<std::vector<ConnectivityResult>>>();
    base::StreamSubscription _subscription;
};

class PluginNetworkInfo final : public NetworkInfo {
public:
    explicit PluginNetworkInfo(engine::ConnectivityPlugin& plugin) : _plugin(plugin) {}

    base::Future<std::optional<std::string>> getWifiIP() override;
    base::Future<std::optional<std::string>> getWifiSubmask() override;

private:
    engine::ConnectivityPlugin& _plugin;
};

}  // namespace lumvale
