/*
 * Keeps the process-wide environment in one static value and converts environments to names and
 * from stored indexes.
 */
#include "app/configs/channel_type.h"

namespace lumvale {

namespace {
// A function-local static is initialised on first use, so it is ready even for callers running
// during static initialisation.
ChannelType& current() {
    static ChannelType type = ChannelType::release;
    return type;
}
}  // namespace

std::string channelTypeName(ChannelType type) {
    switch (type) {
        case ChannelType::test: return "test";
        case ChannelType::dev: return "dev";
        case ChannelType::release: return "release";
        case ChannelType::pre: return "pre";
        case ChannelType::test1: return "test1";
        case ChannelType::ustaging: return "ustaging";
    }
    return "release";
}

std::optional<ChannelType> channelTypeFromIndex(long long index) {
    // The upper bound is the index of ustaging, the last enumerator, and must grow with the enum.
    if (index < 0 || index > 5) return std::nullopt;
    return static_cast<ChannelType>(index);
}

ChannelType AppConfig::defChannelType() { return current(); }
void AppConfig::setDefChannelType(ChannelType type) { current() = type; }

}  // namespace lumvale
