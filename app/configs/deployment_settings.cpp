/*
 * Builds the deployment settings from the build's constants and holds the one set in effect. The
 * first access through current or install fills the slot from the build; install then swaps in
 * another set.
 */
#include "app/configs/deployment_settings.h"

#include "app/configs/build_settings.h"

namespace lumvale {

namespace {

DeploymentSettings& slot() {
    static DeploymentSettings settings = DeploymentSettings::fromBuild();
    return settings;
}

}  // namespace

DeploymentSettings DeploymentSettings::fromBuild() {
    using namespace build_settings;
    DeploymentSettings settings;
    // The order must match the region order, because region() picks the entry by index; a swapped
    // row would send one environment's requests to another's host.
    settings.regions = {{
        {kApiHostRelease, kApiFallbackIpRelease},
        {kApiHostDev2, kApiFallbackIpDev2},
        {kApiHostTest1, kApiFallbackIpTest1},
        {kApiHostTest2, kApiFallbackIpTest2},
        {kApiHostPre, kApiFallbackIpPre},
        {kApiHostUstaging, kApiFallbackIpUstaging},
    }};
    settings.releaseWebOrigin = kWebOriginRelease;
    settings.sharedWebOrigin = kWebOriginShared;
    settings.controlPlanePublicKeyPem = kControlPlaneRsaPublicKeyPem;
    settings.updateOrigin = kUpdateOrigin;
    settings.publicAddressHosts = {kPublicAddressHost1, kPublicAddressHost2, kPublicAddressHost3};
    settings.signIn = {.googleDesktopClientIdRelease = kGoogleDesktopClientIdRelease,
                       .googleDesktopClientIdOther = kGoogleDesktopClientIdOther,
                       .appleClientIdRelease = kAppleClientIdRelease,
                       .appleClientIdTest = kAppleClientIdTest,
                       .googleAuthOrigin = kGoogleAuthOrigin,
                       .appleAuthOrigin = kAppleAuthOrigin};
    return settings;
}

// The reference points at the slot itself, so one kept across an install shows the new settings;
// copy the value to keep the old ones.
const DeploymentSettings& DeploymentSettings::current() { return slot(); }

DeploymentSettings DeploymentSettings::install(DeploymentSettings settings) {
    // The old settings are moved out before the slot is overwritten, so a caller can restore them
    // by installing the returned value.
    DeploymentSettings previous = std::move(slot());
    slot() = std::move(settings);
    return previous;
}

}  // namespace lumvale
