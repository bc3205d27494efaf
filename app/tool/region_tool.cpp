#include "app/tool/region_tool.h"

#include "app/configs/channel_type.h"
#include "app/configs/deployment_settings.h"
#include "app/tool/app_global_data.h"

#include <algorithm>

namespace lumvale {

std::string_view tolvarRegionName(TolvarRegion region) {
    switch (region) {
        case TolvarRegion::release: return "release";
        case TolvarRegion::dev2: return "dev2";
        case TolvarRegion::test1: return "test1";
        case TolvarRegion::test2: return "test2";
        case TolvarRegion::pre: return "pre";
        case TolvarRegion::ustaging: return "ustaging";
    }
    return "release";
}

TolvarRegion tolvarRegionOf(ChannelType channel) {
    switch (channel) {
        case ChannelType::test: return TolvarRegion::test2;
        case ChannelType::dev: return TolvarRegion::dev2;
        case ChannelType::release: return TolvarRegion::release;
        case ChannelType::pre: return TolvarRegion::pre;
        case ChannelType::test1: return TolvarRegion::test1;
        case ChannelType::ustaging: return TolvarRegion::ustaging;
    }
    return TolvarRegion::release;
}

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
    for (TolvarRegion region : kTolvarRegions) hosts.insert(apiHost(region));
    return hosts;
}

std::vector<std::string> TolvarRegionTool::currentApiIps(const AppGlobalData& known) {
    std::vector<std::string> ips;
    const auto add = [&ips](const std::string& ip) {
        if (!ip.empty() && std::find(ips.begin(), ips.end(), ip) == ips.end()) ips.push_back(ip);
    };
    for (const std::string& ip : known.stored().serverIps()) add(ip);
    add(known.stored().serverIp());
    for (const std::string& ip : known.serverIps) add(ip);
    add(known.lastServerIp);
    add(fallbackIp(defautMainRegion()));
    return ips;
}

}  // namespace lumvale
