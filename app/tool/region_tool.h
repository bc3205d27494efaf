#pragma once
// The current API region and host, and the known addresses of that host.
#include "app/configs/tolvar_region.h"

#include <set>
#include <string>
#include <vector>

namespace lumvale {

class AppGlobalData;

class TolvarRegionTool {
public:
    static TolvarRegion defautMainRegion();
    static std::string apiHost(TolvarRegion region);
    static std::string fallbackIp(TolvarRegion region);

    static std::string currentApiHost();
    static std::string currentApiBaseUrl();
    static std::set<std::string> apiHosts();
    // The stored addresses of `known`, then its in-memory ones, the last working one
    // and the region's fallback; each once, never an empty text.
    static std::vector<std::string> currentApiIps(const AppGlobalData& known);
};

}  // namespace lumvale
