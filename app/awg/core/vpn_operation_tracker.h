#pragma once
// Ids for the tunnel's native starts and stops, and which one is
// authoritative: only the newest tracked operation, unless it was cancelled.
// Also the one log line format of these operations.
//
// UI thread only. One tracker per process (the tunnel runtime core owns it),
// so its numbers form one sequence for all kinds: vpn-start-1, vpn-stop-2.
#include "app/awg/p2p/error_type_name.h"
#include "base/async/future.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string>

namespace lumvale {

struct VpnOperationToken {
    std::string operationId;
    std::string type;  // "start" or "stop"
};

class VpnOperationTracker {
public:
    explicit VpnOperationTracker(std::string prefix = "vpn") : _prefix(std::move(prefix)) {}

    // A new current operation "<prefix>-<type>-<n>"; the cancelled ids are forgotten.
    VpnOperationToken begin(const std::string& type);
    // Ends the operation when it is still the current one.
    void finish(const std::string& operationId);
    bool isAuthoritative(const std::string& operationId) const;
    const std::optional<VpnOperationToken>& current() const { return _current; }
    // Marks the current operation cancelled and awaits `cancel` with its id;
    // nothing without a current operation.
    base::Future<void> cancelCurrent(std::function<base::Future<void>(const std::string&)> cancel);
    // Throws StaleVpnOperationException unless the id is authoritative.
    void throwIfStale(const std::string& operationId) const;

private:
    std::string _prefix;
    std::int64_t _sequence = 0;
    std::optional<VpnOperationToken> _current;
    std::set<std::string> _cancelled;
};

// The optional words of an operation's log line, written in this order when given.
struct VpnOperationLogFields {
    std::optional<std::int64_t> queueWaitMs;
    std::optional<std::int64_t> nativeExecutionMs;
    std::optional<std::int64_t> p2pPrepareMs;
    std::optional<std::int64_t> p2pStartMs;
    std::optional<std::string> outcome;
    std::exception_ptr error;  // written as its type name
};

// "VPN operation platform=windows type=<t> operationId=<id> phase=<p>" and the given fields.
std::string vpnOperationLogLine(const VpnOperationToken& token, const std::string& phase,
                                const VpnOperationLogFields& fields = {});

}  // namespace lumvale
