/*
 * Gives each API region its name and each server environment its region. Neither switch has a
 * default label, so the compiler can warn about an enumerator without a case; a value that matches
 * none falls through to release.
 */
#include "app/configs/tolvar_region.h"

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
        // The test environment shares the name of no region and uses test2.
        case ChannelType::test: return TolvarRegion::test2;
        case ChannelType::dev: return TolvarRegion::dev2;
        case ChannelType::release: return TolvarRegion::release;
        case ChannelType::pre: return TolvarRegion::pre;
        case ChannelType::test1: return TolvarRegion::test1;
        case ChannelType::ustaging: return TolvarRegion::ustaging;
    }
    return TolvarRegion::release;
}

}  // namespace lumvale
