/*
 * Holds one process-wide controller pointer, null until registerPort sets it, without owning it.
 */
#include "app/network/_dio/lumvale/user_controller_port.h"

#include <utility>

namespace lumvale {

namespace {
UserControllerPort* current = nullptr;
}  // namespace

UserControllerPort* UserControllerPort::registered() { return current; }
// Returns the previous port, so a caller can restore it.
UserControllerPort* UserControllerPort::registerPort(UserControllerPort* port) { return std::exchange(current, port); }

}  // namespace lumvale
