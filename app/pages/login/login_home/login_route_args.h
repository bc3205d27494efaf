#pragma once
// How the sign-in screen was opened, read from its route arguments.
#include <QVariant>

namespace lumvale {

// The "loginOrigin" values of "/loginPage".
inline constexpr const char* kForcedUserTokenExpired = "forced_user_token_expired";
inline constexpr const char* kForcedLogoutDrawer = "forced_logout_drawer";

// True only for a map whose "loginOrigin" is exactly that value; anything else
// (no map, no key, another value or type) is an ordinary entry.
bool isForcedUserTokenExpiredLoginFlow(const QVariant& arguments);
bool isForcedLogoutDrawerLoginFlow(const QVariant& arguments);

}  // namespace lumvale
