/*
 * Picks the web origin from the settings in effect: release has its own, other environments share
 * one.
 */
#include "app/configs/web_origin.h"

#include "app/configs/deployment_settings.h"

namespace lumvale {

const std::string& makerWebOrigin(ChannelType channel) {
    const DeploymentSettings& settings = DeploymentSettings::current();
    return channel == ChannelType::release ? settings.releaseWebOrigin : settings.sharedWebOrigin;
}

}  // namespace lumvale
