#include "tunnel_plugin/vpn_operation_authority.h"

#include "tunnel_plugin/tunnel_runtime_error.h"

namespace lumvale {

void VpnOperationAuthority::activate(const std::optional<std::string>& operationId) {
    if (!operationId || operationId->empty()) return;
    if (operationId != _activeOperationId) _cancelledOperationIds.clear();
    _activeOperationId = operationId;
}

void VpnOperationAuthority::cancel(const std::string& operationId) { _cancelledOperationIds.insert(operationId); }

void VpnOperationAuthority::check(const std::optional<std::string>& operationId) const {
    if (!operationId || operationId->empty()) return;
    if (_cancelledOperationIds.contains(*operationId) || operationId != _activeOperationId) {
        throw StaleVpnOperationException(*operationId);
    }
}

bool VpnOperationAuthority::admitsStage(const std::optional<std::string>& operationId) const {
    if (!operationId || operationId->empty() || !_activeOperationId) return true;
    return operationId == _activeOperationId && !_cancelledOperationIds.contains(*operationId);
}

}  // namespace lumvale
