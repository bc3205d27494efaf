/*
 * Decides when a rejected request renews the guest token and reads single values from a reply's
 * info.
 */
#include "app/network/_dio/lumvale/guest_api.h"

#include "app/network/_dio/lumvale/tolvar_interceptor.h"

namespace lumvale::guest_api {

bool isGuestBootstrapPath(std::string_view path) {
    const std::string normalized = TolvarInterceptor::_pathOf(path);
    // The two full paths end the same way, so the endings decide.
    return normalized.ends_with("/p/client/v1/create") || normalized.ends_with("/p/client/v1/token");
}

bool shouldRefreshGuestToken(bool alreadyRetried, std::string_view path, std::int64_t code) {
    // The bootstrap paths are excluded because renewing a token for the token request itself could
    // go round in circles.
    return (code == -1002 || code == 10000002) && !alreadyRetried && !isGuestBootstrapPath(path);
}

std::optional<std::string> infoValueText(const std::optional<base::Json>& info, const char* key) {
    if (!info || !info->is_object() || !info->contains(key)) return std::nullopt;
    const base::Json& value = (*info)[key];
    if (value.is_null()) return std::nullopt;
    // The number 42 and the text "42" both give 42, without quotes.
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace lumvale::guest_api
