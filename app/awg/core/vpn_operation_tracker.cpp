/*
 * Numbers operations and answers whether a given id still counts. Beginning an operation replaces
 * the current one without waiting for it, so code that resumes after a wait has to ask again with
 * its own id. Cancelling only marks the id; the operation stays current until it is finished or
 * replaced.
 */
#include "app/awg/core/vpn_operation_tracker.h"

#include "tunnel_plugin/tunnel_runtime_error.h"

namespace lumvale {

VpnOperationToken VpnOperationTracker::begin(const std::string& type) {
    ++_sequence;
    // Old marks are no longer needed: numbers are not reused, so an earlier id already fails by
    // not being current.
    _cancelled.clear();
    _current = VpnOperationToken{_prefix + "-" + type + "-" + std::to_string(_sequence), type};
    return *_current;
}

void VpnOperationTracker::finish(const std::string& operationId) {
    // A late finish from a replaced operation must not end the newer one.
    if (!_current || _current->operationId != operationId) return;
    _current.reset();
    _cancelled.erase(operationId);
}

bool VpnOperationTracker::isAuthoritative(const std::string& operationId) const {
    return _current && _current->operationId == operationId && !_cancelled.contains(operationId);
}

base::Future<void> VpnOperationTracker::cancelCurrent(std::function<base::Future<void>(const std::string&)> cancel) {
    if (!_current) co_return;
    const std::string operationId = _current->operationId;
    // Marked before the await, so the id has lost its authority by the time cancel runs.
    _cancelled.insert(operationId);
    co_await cancel(operationId);
}

void VpnOperationTracker::throwIfStale(const std::string& operationId) const {
    if (!isAuthoritative(operationId)) throw StaleVpnOperationException(operationId);
}

std::string vpnOperationLogLine(const VpnOperationToken& token, const std::string& phase,
                                const VpnOperationLogFields& fields) {
    std::string line = "VPN operation platform=windows type=" + token.type + " operationId=" + token.operationId +
                       " phase=" + phase;
    const auto add = [&line](const char* name, const std::optional<std::int64_t>& value) {
        // A measured 0 is still written; only an absent value is left out.
        if (value) line += std::string(" ") + name + "=" + std::to_string(*value);
    };
    add("queueWaitMs", fields.queueWaitMs);
    add("nativeExecutionMs", fields.nativeExecutionMs);
    add("p2pPrepareMs", fields.p2pPrepareMs);
    add("p2pStartMs", fields.p2pStartMs);
    if (fields.outcome) line += " outcome=" + *fields.outcome;
    if (fields.error) line += " error=" + errorTypeName(fields.error);
    return line;
}

}  // namespace lumvale
