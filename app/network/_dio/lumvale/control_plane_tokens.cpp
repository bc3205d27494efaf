/*
 * Holds one process-wide pointer that it does not own, so registered tokens must be unregistered
 * before they are destroyed.
 */
#include "app/network/_dio/lumvale/control_plane_tokens.h"

#include <utility>

namespace lumvale {

namespace {
const ControlPlaneTokens* current = nullptr;
}  // namespace

const ControlPlaneTokens* ControlPlaneTokens::registered() { return current; }

const ControlPlaneTokens* ControlPlaneTokens::registerTokens(const ControlPlaneTokens* tokens) {
    return std::exchange(current, tokens);
}

}  // namespace lumvale
