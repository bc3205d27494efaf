#pragma once
// What a Google or Apple sign-in yields, and its map forms: the route argument,
// the body of the sign-in and the body of the account binding.
#include "base/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// In order; the name is sent as the authorisation type and prefixes translation keys.
enum class OAuthProvider { google, apple };
// In order; the desktop builds only `desktopBrowser` payloads.
enum class OAuthFlow { desktopBrowser, webView, nativeSdk };

std::string_view oauthProviderName(OAuthProvider provider);
std::string_view oauthFlowName(OAuthFlow flow);

struct OAuthPayload {
    OAuthProvider provider = OAuthProvider::google;
    OAuthFlow flow = OAuthFlow::desktopBrowser;
    std::string authorizationCode;
    std::optional<std::string> redirectUrl;
    std::optional<std::string> oauthClientId;
    std::optional<std::string> identityToken;

    // "provider", "flow", "authorizationCode", then the three optional ones when present.
    base::Json toMap() const;
    // Reads `toMap`'s form; throws std::invalid_argument when "provider" or "flow" is
    // not a text naming a value.
    static OAuthPayload fromMap(const base::Json& map);
    // The body of the Google or Apple sign-in, for this installation.
    base::Json toLoginMap(const std::string& deviceId) const;
    // The body of binding this sign-in to the account of `email`; with a bind ticket
    // the code and redirect are left out.
    base::Json toBindMap(const std::string& email, const std::string& encryptedPassword,
                         const std::optional<std::string>& oauthBindTicket, const std::string& deviceId) const;
};

// The login device type of every sign-in this desktop sends.
std::string resolveOAuthLoginDeviceType();

}  // namespace lumvale
