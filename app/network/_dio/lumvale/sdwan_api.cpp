/*
 * Picks the manifest path from the default channel type; any channel but release gets the test
 * manifest.
 */
#include "app/network/_dio/lumvale/sdwan_api.h"

#include "app/configs/channel_type.h"

namespace lumvale {

std::string SdwanApi::appVersionUrl() {
    return AppConfig::defChannelType() == ChannelType::release ? "/app/Lumvale/app_version.json"
                                                               : "/app/Lumvale/app_version_test.json";
}

}  // namespace lumvale
