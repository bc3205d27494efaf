/*
 * Keeps one active id and a set of cancelled ids, and derives every answer from the two. An id is
 * current only while it equals the active one and is not cancelled. Both mutators finish by
 * completing the waits that their change made stale.
 */
#include "tunnel_plugin/vpn_operation_authority.h"

#include "tunnel_plugin/tunnel_runtime_error.h"

namespace lumvale {

void VpnOperationAuthority::activate(const std::optional<std::string>& operationId) {
    if (!operationId || operationId->empty()) return;
    // Older ids stay stale without their entries, since they differ from the new active id.
    // Activating the current id again keeps its cancellation.
    if (operationId != _activeOperationId) _cancelledOperationIds.clear();
    _activeOperationId = operationId;
    releaseStaleWaits();
}

void VpnOperationAuthority::cancel(const std::string& operationId) {
    _cancelledOperationIds.insert(operationId);
    releaseStaleWaits();
}

void VpnOperationAuthority::check(const std::optional<std::string>& operationId) const {
    if (!operationId || operationId->empty()) return;
    if (_cancelledOperationIds.contains(*operationId) || operationId != _activeOperationId) {
        throw StaleVpnOperationException(*operationId);
    }
}

bool VpnOperationAuthority::admitsStage(const std::optional<std::string>& operationId) const {
    // With no active id a tagged stage passes here, whereas check() throws for the same id.
    if (!operationId || operationId->empty() || !_activeOperationId) return true;
    return operationId == _activeOperationId && !_cancelledOperationIds.contains(*operationId);
}

bool VpnOperationAuthority::isStale(const std::string& operationId) const {
    return _cancelledOperationIds.contains(operationId) || operationId != _activeOperationId;
}

base::Future<void> VpnOperationAuthority::whenStale(const std::string& operationId) {
    base::Completer<void> stale;
    if (isStale(operationId)) {
        stale.complete();
    } else {
        // The stored copy completes the future returned below.
        _staleWaits[operationId].push_back(stale);
    }
    return stale.future();
}

void VpnOperationAuthority::releaseStaleWaits() {
    for (auto it = _staleWaits.begin(); it != _staleWaits.end();) {
        if (!isStale(it->first)) {
            ++it;
            continue;
        }
        for (base::Completer<void>& stale : it->second) stale.complete();
        // erase() yields the next valid iterator, so the loop must not advance it again.
        it = _staleWaits.erase(it);
    }
}

}  // namespace lumvale
