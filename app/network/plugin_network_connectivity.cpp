/*
 * Translates the plug-in's kind names and Wi-Fi address into the application's own types. The
 * one-time check and the change stream share one conversion, so an empty list of names reads as
 * {none} in both. Changes flow from a single subscription, made in the constructor, into a shared
 * controller whose stream the followers get.
 */
#include "app/network/plugin_network_connectivity.h"

namespace lumvale {
namespace {

std::vector<ConnectivityResult> resultsFromNames(const std::vector<std::string>& names) {
    std::vector<ConnectivityResult> results;
    for (const std::string& name : names) results.push_back(connectivityResultFromName(name));
    if (results.empty()) results.push_back(ConnectivityResult::none);
    return results;
}

}  // namespace

// The match is exact, case included: "WiFi" gives other.
ConnectivityResult connectivityResultFromName(const std::string& name) {
    if (name == "wifi") return ConnectivityResult::wifi;
    if (name == "ethernet") return ConnectivityResult::ethernet;
    if (name == "mobile") return ConnectivityResult::mobile;
    if (name == "vpn") return ConnectivityResult::vpn;
    if (name == "bluetooth") return ConnectivityResult::bluetooth;
    if (name == "none") return ConnectivityResult::none;
    return ConnectivityResult::other;
}

// Undoes connectivityResultFromName for the known kinds; an unknown name is not kept, so
// "satellite" comes back as "other".
std::string_view connectivityResultName(ConnectivityResult result) {
    switch (result) {
        case ConnectivityResult::bluetooth: return "bluetooth";
        case ConnectivityResult::wifi: return "wifi";
        case ConnectivityResult::ethernet: return "ethernet";
        case ConnectivityResult::mobile: return "mobile";
        case ConnectivityResult::none: return "none";
        case ConnectivityResult::vpn: return "vpn";
        case ConnectivityResult::other: return "other";
    }
    // Reached only by a value outside the enumeration. With no default in the switch, a compiler
    // can warn when a new kind has no case.
    return "other";
}

PluginNetworkConnectivity::PluginNetworkConnectivity(engine::ConnectivityPlugin& plugin) : _plugin(plugin) {
    // The callback holds its own share of the controller instead of this object, so the controller
    // lives as long as the callback does.
    _subscription = _plugin.onConnectivityChanged().listen(
        [changes = _changes](const std::vector<std::string>& names) { changes->add(resultsFromNames(names)); });
}

base::Future<std::vector<ConnectivityResult>> PluginNetworkConnectivity::checkConnectivity() {
    co_return resultsFromNames(co_await _plugin.checkConnectivity());
}

base::Stream<std::vector<ConnectivityResult>> PluginNetworkConnectivity::onConnectivityChanged() {
    return _changes->stream();
}

base::Future<std::optional<std::string>> PluginNetworkInfo::getWifiIP() {
    const auto wifi = co_await _plugin.wifiAddress();
    // Without a Wi-Fi address the result is absent, not an empty text.
    co_return wifi ? std::optional<std::string>(wifi->ip) : std::nullopt;
}

// Asks the plug-in anew, so the mask and an address from getWifiIP may stem from different
// moments.
base::Future<std::optional<std::string>> PluginNetworkInfo::getWifiSubmask() {
    const auto wifi = co_await _plugin.wifiAddress();
    co_return wifi ? std::optional<std::string>(wifi->mask) : std::nullopt;
}

}  // namespace lumvale
