#pragma once
// Which native operation is authoritative: the newest tracked start, stop or
// update, in the order the calls were issued, unless it was cancelled.
//
// UI thread only. Ids are never forgotten except when a new active id empties
// the cancelled set.
#include "base/async/future.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lumvale {

class VpnOperationAuthority {
public:
    // Before a start, stop or update is sent. An empty or missing id changes nothing.
    void activate(const std::optional<std::string>& operationId);
    // Before "cancelOperation" is sent.
    void cancel(const std::string& operationId);
    // After the reply arrived: throws StaleVpnOperationException when the id
    // lost authority. An empty or missing id always passes.
    void check(const std::optional<std::string>& operationId) const;
    // Whether a stage event tagged with `operationId` belongs to the current
    // operation. Untagged events, and every event while no id is active, pass.
    bool admitsStage(const std::optional<std::string>& operationId) const;
    // Completes once `operationId` has lost authority (cancelled, or a newer id
    // activated); at once when it already has. It never completes while the id
    // stays current.
    base::Future<void> whenStale(const std::string& operationId);

private:
    bool isStale(const std::string& operationId) const;
    // Completes the waits of every id that has lost authority.
    void releaseStaleWaits();

    std::optional<std::string> _activeOperationId;
    std::set<std::string> _cancelledOperationIds;
    std::map<std::string, std::vector<base::Completer<void>>> _staleWaits;
};

}  // namespace lumvale
