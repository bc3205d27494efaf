#pragma once
// Whether a usable physical network is present, as the tunnel runtime learns it
// from the platform's network-change events. Unknown until the first report.
//
// UI thread only. Every change of the value reaches every listener of
// `changes` synchronously, inside `update`, so listeners have run before
// `update` returns; a report equal to the current value reaches nobody. It
// does not check the network itself: it holds what it was told last.
#include "base/async/sync_listeners.h"

#include <optional>

namespace lumvale {

class PhysicalNetworkStatus {
public:
    const std::optional<bool>& available() const { return _available; }

    // Called on every platform network-change event, with true when the changed
    // network is both available and validated.
    void update(bool available);

    // Every change of `available` from now on, delivered inside `update`.
    base::SyncStream<bool> changes() { return _changes.stream(); }

private:
    std::optional<bool> _available;
    base::SyncListeners<bool> _changes;
};

}  // namespace lumvale
