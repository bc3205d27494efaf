#pragma once
// The server environments and the process-wide current one. The environment's
// name scopes stored keys, so it is fixed for a run's stores at start-up.
#include <optional>
#include <string>

namespace lumvale {

// In index order; stored settings keep the index.
enum class ChannelType { test = 0, dev = 1, release = 2, pre = 3, test1 = 4, ustaging = 5 };

// "test", "dev", "release", "pre", "test1" or "ustaging".
std::string channelTypeName(ChannelType type);

// The environment of a stored index, or none outside 0 to 5.
std::optional<ChannelType> channelTypeFromIndex(long long index);

class AppConfig {
public:
    // The current environment; release until the start-up restore or the
    // developer switch changes it.
    static ChannelType defChannelType();
    static void setDefChannelType(ChannelType type);
};

}  // namespace lumvale
