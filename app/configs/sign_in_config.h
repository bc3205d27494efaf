#pragma once
// The Google and Apple sign-in settings of the current server environment, read
// from the deployment settings in effect each time they are asked for, so that the
// developer switch of the environment takes effect at the next sign-in.
#include <string>

namespace lumvale {

class GoogleSignInConfig {
public:
    // The desktop application's OAuth client id: the release one, or the other one.
    static std::string desktopClientId();
    // Google's authorisation endpoint.
    static std::string authorizationEndpoint();

private:
    static bool _isRelease();
};

class AppleSignInConfig {
public:
    // The Apple Services ID: the production one for release, the test one otherwise.
    static std::string clientId();
    // The control plane's Apple callback, where Apple posts its answer.
    static std::string redirectUrl();
    // Apple's authorisation endpoint.
    static std::string authorizationEndpoint();
};

}  // namespace lumvale
