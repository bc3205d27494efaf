/*
 * Wakes waiters by completing one shared completer, after which each rechecks availability and
 * epoch for itself.
 */
#include "app/awg/core/recovery_network_gate.h"

namespace lumvale {

void RecoveryNetworkGate::setAvailable(bool value) {
    if (value == _state->available) return;
    _state->available = value;
    ++_state->networkRevision;
    signalChange();
}

void RecoveryNetworkGate::invalidateNetwork() {
    ++_state->networkRevision;
    signalChange();
}

void RecoveryNetworkGate::cancelSession() {
    ++_state->sessionEpoch;
    ++_state->networkRevision;
    signalChange();
}

void RecoveryNetworkGate::signalChange() {
    // A fresh completer is in place before the old one completes, so a waiter that loops waits for
    // the next change instead of a completed future.
    base::Completer<void> changed = std::exchange(_state->change, base::Completer<void>());
    changed.complete();
}

base::Future<bool> RecoveryNetworkGate::waitUntilAvailable(int epoch) {
    const std::shared_ptr<State> state = _state;
    while (!state->available && state->sessionEpoch == epoch) co_await state->change.future();
    co_return state->available && state->sessionEpoch == epoch;
}

}  // namespace lumvale
