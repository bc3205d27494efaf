#include "app/configs/sign_in_config.h"

#include "app/configs/channel_type.h"
#include "app/configs/deployment_settings.h"

namespace lumvale {

namespace {

const SignInSettings& settings() { return DeploymentSettings::current().signIn; }

bool isRelease() { return AppConfig::defChannelType() == ChannelType::release; }

}  // namespace

bool GoogleSignInConfig::_isRelease() { return isRelease(); }

std::string GoogleSignInConfig::desktopClientId() {
    return _isRelease() ? settings().googleDesktopClientIdRelease : settings().googleDesktopClientIdOther;
}

std::string GoogleSignInConfig::authorizationEndpoint() { return settings().googleAuthOrigin + "/o/oauth2/v2/auth"; }

std::string AppleSignInConfig::clientId() {
    return isRelease() ? settings().appleClientIdRelease : settings().appleClientIdTest;
}

std::string AppleSignInConfig::redirectUrl() {
    // Staging answers on its own API host and says so in the query; every other
    // environment goes through the production host, whose query keeps the word
    // "fromGoogle" that the control plane expects there.
    const bool staging = AppConfig::defChannelType() == ChannelType::ustaging;
    const std::string& host =
        DeploymentSettings::current().region(staging ? TolvarRegion::ustaging : TolvarRegion::release).host;
    return "https://" + host + "/cloud-basic/cloud/v2/oauth/apple/callback?" +
           (staging ? "fromApple=true&path=/login" : "fromGoogle=true&path=/login");
}

std::string AppleSignInConfig::authorizationEndpoint() { return settings().appleAuthOrigin + "/auth/authorize"; }

}  // namespace lumvale
