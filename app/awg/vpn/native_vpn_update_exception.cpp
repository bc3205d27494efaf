#include "app/awg/vpn/native_vpn_update_exception.h"

#include <algorithm>
#include <cctype>

namespace lumvale {

bool NativeVpnUpdateException::requiresReconnect() const {
    std::string upper = errorCode;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper == "VPN_ROUTE_MISMATCH";
}

}  // namespace lumvale
