/*
 * Decides, ignoring ASCII letter case, whether a refused route update needs a reconnect.
 */
#include "app/awg/vpn/native_vpn_update_exception.h"

#include "app/utils/text_util.h"

namespace lumvale {

bool NativeVpnUpdateException::requiresReconnect() const {
    return text_util::asciiUpper(errorCode) == "VPN_ROUTE_MISMATCH";
}

}  // namespace lumvale
