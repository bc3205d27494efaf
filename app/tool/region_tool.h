#pragma once
// API regions and the current API host with its known addresses.
#include "app/configs/channel_type.h"

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

class AppGlobalData;

enum class TolvarRegion { release, dev2, test1, test2, pre, ustaging };

inline constexpr TolvarRegion kTolvarRegions[] = {TolvarRegion::release, TolvarRegion::dev2, TolvarRegion::test1,
                                                   TolvarRegion::test2,   TolvarRegion::pre,  TolvarRegion::ustaging};

inline constexpr std::size_t tolvarRegionIndex(TolvarRegion region) { return static_cast<std::size_t>(region); }
std::string_view tolvarRegionName(TolvarRegion region);

// The API region an environment talks to.
TolvarRegion tolvarRegionOf(ChannelType channel);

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
