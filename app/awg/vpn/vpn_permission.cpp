#include "app/awg/vpn/vpn_permission.h"

#include "app/utils/text_util.h"

#include <string>

namespace lumvale {

bool looksLikeVpnPermissionDenial(std::string_view text) {
    const std::string lower = text_util::asciiLower(text);
    for (const char* fragment : {"permission", "denied", "not authorized", "authorization", "nevpnerrordomain code=5"}) {
        if (lower.find(fragment) != std::string::npos) return true;
    }
    // Upper-casing is the lower-cased form's inverse for this ASCII marker.
    return lower.find("vpn_not_authorized") != std::string::npos;
}

}  // namespace lumvale
