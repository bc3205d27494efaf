#pragma once
// The control plane's deployment settings in effect: by default those the build was
// configured with (app/configs/build_settings.cmake); tests and the local stand-ins
// install their own hosts, origins and key.
#include "app/configs/tolvar_region.h"

#include <array>
#include <string>

namespace lumvale {

struct ApiRegionSettings {
    std::string host;
    std::string fallbackIp;  // may be empty
};

// Google and Apple sign-in: the client ids per environment and the providers'
// authorisation origins ("https://host[:port]").
struct SignInSettings {
    std::string googleDesktopClientIdRelease;
    std::string googleDesktopClientIdOther;
    std::string appleClientIdRelease;
    std::string appleClientIdTest;
    std::string googleAuthOrigin;
    std::string appleAuthOrigin;
};

struct DeploymentSettings {
    std::array<ApiRegionSettings, std::size(kTolvarRegions)> regions;  // in region order
    std::string releaseWebOrigin;  // web origin of account e-mail requests in release
    std::string sharedWebOrigin;   // the same in every other environment
    std::string controlPlanePublicKeyPem;
    std::string updateOrigin;  // HTTPS origin of the version manifest
    // The public-address services that the device-address probe asks, in probing order.
    std::array<std::string, 3> publicAddressHosts;
    SignInSettings signIn;

    const ApiRegionSettings& region(TolvarRegion region) const { return regions[tolvarRegionIndex(region)]; }

    static DeploymentSettings fromBuild();
    static const DeploymentSettings& current();
    // Replaces the settings in effect and returns the previous ones.
    static DeploymentSettings install(DeploymentSettings settings);
};

}  // namespace lumvale
