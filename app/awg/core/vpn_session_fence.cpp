/*
 * Turns the loss of a session into an exception, with a refused permission taking precedence over
 * plain cancellation as the reason.
 */
#include "app/awg/core/vpn_session_fence.h"

#include "tunnel_plugin/tunnel_runtime_error.h"

namespace lumvale {

VpnSessionFence::VpnSessionFence(std::function<bool()> sessionCurrent, std::function<bool()> permissionDenied)
    : _sessionCurrent(std::move(sessionCurrent)), _permissionDenied(std::move(permissionDenied)) {}

void VpnSessionFence::check() const {
    if (_sessionCurrent()) return;
    // The permission check is optional, and calling an empty std::function would throw.
    if (_permissionDenied && _permissionDenied()) throw TunnelStateError(kVpnNotAuthorized);
    throw StaleVpnOperationException(kVpnSessionCancelledOperationId);
}

}  // namespace lumvale
