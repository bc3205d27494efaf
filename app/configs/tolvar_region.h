#pragma once
// The API regions, one per server environment; the region tool and the deployment
// settings both name them.
#include "app/configs/channel_type.h"

#include <cstddef>
#include <string_view>

namespace lumvale {

enum class TolvarRegion { release, dev2, test1, test2, pre, ustaging };

inline constexpr TolvarRegion kTolvarRegions[] = {TolvarRegion::release, TolvarRegion::dev2, TolvarRegion::test1,
                                                   TolvarRegion::test2,   TolvarRegion::pre,  TolvarRegion::ustaging};

inline constexpr std::size_t tolvarRegionIndex(TolvarRegion region) { return static_cast<std::size_t>(region); }
std::string_view tolvarRegionName(TolvarRegion region);

// The API region an environment talks to.
TolvarRegion tolvarRegionOf(ChannelType channel);

}  // namespace lumvale
