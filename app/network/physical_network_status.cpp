/*
 * Passes a report on only when it differs from the last one; the first always does, even false,
 * since an empty optional equals neither value.
 */
#include "app/network/physical_network_status.h"

namespace lumvale {

void PhysicalNetworkStatus::update(bool available) {
    if (_available == available) return;
    // Stored before delivery, so a listener that reads available() sees the new value.
    _available = available;
    _changes.deliver(available);
}

}  // namespace lumvale
