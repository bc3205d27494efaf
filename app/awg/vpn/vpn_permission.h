#pragma once
// The one rule by which a reply or an error of the tunnel plug-in means that
// the system refused the tunnel. Applied to fixed text forms of errors.
#include <string_view>

namespace lumvale {

bool looksLikeVpnPermissionDenial(std::string_view text);

}  // namespace lumvale
