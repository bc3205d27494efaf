/*
 * Converts a finished sign-in to and from JSON. The route form keeps each field as it stands and
 * can be read back, while the two request bodies are one-way and add the device and, for Apple,
 * the system type. Reading is strict about types but lenient about absent texts. Provider and flow
 * travel as names taken from tables that the enum numbers index.
 */
#include "app/pages/login/third_party/oauth_payload.h"

#include "app/configs/sign_in_config.h"

#include <array>
#include <stdexcept>

namespace lumvale {

namespace {

// The same table serves writing and reading, so a changed name alters the route form, both request
// bodies and what fromMap accepts.
constexpr std::array<std::string_view, 2> kProviderNames{"google", "apple"};
constexpr std::array<std::string_view, 3> kFlowNames{"desktopBrowser", "webView", "nativeSdk"};
// The control plane tells Apple's web sign-in apart from its native one by this value.
constexpr const char* kAppleOAuthSystemType = "android";

// Looks the text up in the name table and casts its position to the enum, so "apple" at position 1
// becomes OAuthProvider::apple. An absent key, a value that is not a text and an unknown name all
// end in the same exception.
template <class Enum, std::size_t N>
Enum named(const base::Json& map, const char* key, const std::array<std::string_view, N>& names) {
    const auto it = map.find(key);
    if (it != map.end() && it->is_string()) {
        const std::string& text = it->template get_ref<const std::string&>();
        for (std::size_t i = 0; i < N; ++i) {
            if (names[i] == text) return static_cast<Enum>(i);
        }
    }
    throw std::invalid_argument(std::string("an OAuth payload needs \"") + key + "\" naming a value");
}

// Absent and null both mean no value, but a number or other type throws instead of being dropped
// silently. An empty text is kept as a present value.
std::optional<std::string> optionalText(const base::Json& map, const char* key) {
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw std::invalid_argument(std::string("\"") + key + "\" of an OAuth payload is not a text");
    return it->get<std::string>();
}

// The request bodies use this to treat an empty text like an absent one, so that no blank field is
// sent.
bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

std::string_view oauthProviderName(OAuthProvider provider) { return kProviderNames[static_cast<std::size_t>(provider)]; }

std::string_view oauthFlowName(OAuthFlow flow) { return kFlowNames[static_cast<std::size_t>(flow)]; }

std::string resolveOAuthLoginDeviceType() { return "oxVexDesktop"; }

base::Json OAuthPayload::toMap() const {
    base::Json map{{"provider", oauthProviderName(provider)},
                   {"flow", oauthFlowName(flow)},
                   {"authorizationCode", authorizationCode}};
    // Only presence counts here: an empty text is written too, so fromMap gives back the same
    // optional.
    if (redirectUrl) map["redirectUrl"] = *redirectUrl;
    if (oauthClientId) map["oauthClientId"] = *oauthClientId;
    if (identityToken) map["identityToken"] = *identityToken;
    return map;
}

OAuthPayload OAuthPayload::fromMap(const base::Json& map) {
    if (!map.is_object()) throw std::invalid_argument("an OAuth payload is a map");
    OAuthPayload payload;
    payload.provider = named<OAuthProvider>(map, "provider", kProviderNames);
    payload.flow = named<OAuthFlow>(map, "flow", kFlowNames);
    // A missing code is read as an empty text, not refused; only provider and flow are required.
    payload.authorizationCode = optionalText(map, "authorizationCode").value_or("");
    payload.redirectUrl = optionalText(map, "redirectUrl");
    payload.oauthClientId = optionalText(map, "oauthClientId");
    payload.identityToken = optionalText(map, "identityToken");
    return payload;
}

base::Json OAuthPayload::toLoginMap(const std::string& deviceId) const {
    const bool apple = provider == OAuthProvider::apple;
    base::Json map{{"authorizationCode", authorizationCode},
                   {"authorizationType", oauthProviderName(provider)},
                   {"deviceId", deviceId},
                   {"loginDeviceType", resolveOAuthLoginDeviceType()}};
    if (apple) {
        map["systemType"] = kAppleOAuthSystemType;
        // An Apple body needs a redirect in every case, so the configured address stands in when
        // the payload has none. Google has no such default and leaves the field out.
        map["redirectUrl"] = redirectUrl.value_or(AppleSignInConfig::redirectUrl());
    } else if (nonEmpty(redirectUrl)) {
        map["redirectUrl"] = *redirectUrl;
    }
    if (nonEmpty(oauthClientId)) map["oauthClientId"] = *oauthClientId;
    if (nonEmpty(identityToken)) map["identityToken"] = *identityToken;
    return map;
}

base::Json OAuthPayload::toBindMap(const std::string& email, const std::string& encryptedPassword,
                                   const std::optional<std::string>& oauthBindTicket,
                                   const std::string& deviceId) const {
    const bool apple = provider == OAuthProvider::apple;
    base::Json map = base::Json::object();
    // The ticket takes the place of the code: exactly one of the two is in the body. An empty
    // ticket counts as none, so the code is sent then.
    if (!nonEmpty(oauthBindTicket)) map["authorizationCode"] = authorizationCode;
    map["authorizationType"] = oauthProviderName(provider);
    map["authorizationEmail"] = email;
    map["password"] = encryptedPassword;
    if (nonEmpty(oauthBindTicket)) map["oauthBindTicket"] = *oauthBindTicket;
    map["deviceId"] = deviceId;
    map["loginDeviceType"] = resolveOAuthLoginDeviceType();
    if (apple) map["systemType"] = kAppleOAuthSystemType;
    // With a ticket the body ends here, which leaves out the identity token and client id as well
    // as the redirect.
    if (nonEmpty(oauthBindTicket)) return map;
    if (redirectUrl) map["redirectUrl"] = *redirectUrl;
    if (nonEmpty(identityToken)) map["identityToken"] = *identityToken;
    if (nonEmpty(oauthClientId)) map["oauthClientId"] = *oauthClientId;
    return map;
}

}  // namespace lumvale
