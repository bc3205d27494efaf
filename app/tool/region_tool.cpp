/*
 * Derives the API host, its base URL and its candidate addresses from the default channel's region
 * and the current deployment settings. The settings are looked up on each call and nothing is kept
 * here.
 */
#include "app/tool/region_tool.h"

#include "app/configs/channel_type.h"
#include "app/configs/deployment_settings.h"
#include "app/tool/app_global_data.h"

#include <algorithm>

namespace lumvale {

TolvarRegion TolvarRegionTool::defautMainRegion() { return tolvarRegionOf(AppConfig::defChannelType()); }

std::string TolvarRegionTool::apiHost(TolvarRegion region) {
    return DeploymentSettings::current().region(region).host;
}

std::string TolvarRegionTool::fallbackIp(TolvarRegion region) {
    return DeploymentSettings::current().region(region).fallbackIp;
}

std::string TolvarRegionTool::currentApiHost() { return apiHost(defautMainRegion()); }

std::string TolvarRegionTool::currentApiBaseUrl() { return "https://" + currentApiHost(); }

std::set<std::string> TolvarRegionTool::apiHosts() {
    std::set<std::string> hosts;
    // Regions that share a host give one entry, as the set drops duplicates.
    for (TolvarRegion region : kTolvarRegions) hosts.insert(apiHost(region));
    return hosts;
}

std::vector<std::string> TolvarRegionTool::currentApiIps(const AppGlobalData& known) {
    std::vector<std::string> ips;
    const auto add = [&ips](const std::string& ip) {
        // The linear search keeps the order of first appearance, which a set would lose.
        if (!ip.empty() && std::find(ips.begin(), ips.end(), ip) == ips.end()) ips.push_back(ip);
    };
    for (const std::string& ip : known.stored().serverIps()) add(ip);
    add(known.stored().serverIp());
    for (const std::string& ip : known.serverIps) add(ip);
    add(known.lastServerIp);
    // Added last, so the fallback comes first only when no other address is known.
    add(fallbackIp(defautMainRegion()));
    return ips;
}

}  // namespace lumvale
