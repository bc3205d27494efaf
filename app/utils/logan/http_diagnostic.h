#pragma once
// Diagnostics of the cloud API client, written by name as an HTTP event's "diagnostic".
#include <array>
#include <string_view>

namespace lumvale {

enum class HttpDiagnostic {
    guestTokenRefreshFailed,
    guestTokenRefreshing,
    loginExpired,
    accountLoginElsewhere,
    dnsConnected,
    dnsConnectionFailed,
    cachedAddressConnected,
    cachedAddressFailed,
    addressCacheUpdated,
    guestClientRegistering,
    guestClientRegistered,
    guestClientRegistrationFailed,
};

// Names in the order of the enumeration.
inline constexpr std::array<std::string_view, 12> kHttpDiagnosticNames = {
    "guestTokenRefreshFailed", "guestTokenRefreshing", "loginExpired",          "accountLoginElsewhere",
    "dnsConnected",            "dnsConnectionFailed",  "cachedAddressConnected", "cachedAddressFailed",
    "addressCacheUpdated",     "guestClientRegistering", "guestClientRegistered", "guestClientRegistrationFailed",
};

constexpr std::string_view httpDiagnosticName(HttpDiagnostic diagnostic) {
    return kHttpDiagnosticNames[static_cast<std::size_t>(diagnostic)];
}

}  // namespace lumvale
