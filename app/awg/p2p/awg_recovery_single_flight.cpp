/*
 * Shares one running recovery among its callers through a slot that points to the active run. The
 * first caller claims the slot and starts its run; later ones wait on that run's completer, and
 * the claim is dropped once the outcome is set. The coroutines are static and hold the slot by
 * shared pointer, so they need nothing from the object itself.
 */
#include "app/awg/p2p/awg_recovery_single_flight.h"

#include <exception>
#include <utility>

namespace lumvale {

struct AwgRecoverySingleFlight::Active {
    base::Completer<P2PRecoveryResult> completion;
    std::string recoveryId;
    AwgRecoverySource source;
};

base::Future<P2PRecoveryResult> AwgRecoverySingleFlight::_runClaimed(std::shared_ptr<Slot> slot,
                                                                     std::shared_ptr<Active> active, Run run) {
    try {
        active->completion.complete(co_await run());
    } catch (...) {
        // The error goes into the completer instead of leaving here, so that joiners receive it
        // too and the slot is still released below.
        active->completion.completeError(std::current_exception());
    }
    if (slot->active == active) slot->active.reset();
    co_return active->completion.future().result();
}

base::Future<P2PRecoveryResult> AwgRecoverySingleFlight::_join(base::Future<P2PRecoveryResult> running) {
    const P2PRecoveryResult result = co_await running;
    co_return P2PRecoveryResult{result};
}

base::Future<void> AwgRecoverySingleFlight::_waitIdle(std::shared_ptr<Slot> slot) {
    // Checked again after each wait, since another run may have claimed the slot before this one
    // resumed.
    while (slot->active) {
        const base::Future<P2PRecoveryResult> running = slot->active->completion.future();
        try {
            co_await running;
        } catch (...) {
            // Another caller owns that error; this one only waits.
        }
    }
}

AwgRecoverySingleFlight::AwgRecoverySingleFlight() : _slot(std::make_shared<Slot>()) {}

base::Future<P2PRecoveryResult> AwgRecoverySingleFlight::execute(Run run, OnJoin onJoin, AwgRecoveryRequest request) {
    if (const std::shared_ptr<Active> active = _slot->active) {
        // The joiner's own run is dropped uncalled; only its request is reported.
        onJoin(request, active->recoveryId, active->source);
        return _join(active->completion.future());
    }
    auto active = std::make_shared<Active>();
    active->recoveryId = request.recoveryId;
    active->source = request.source;
    // Claimed before the run starts, so a request made from inside the run finds it active.
    _slot->active = active;
    return _runClaimed(_slot, std::move(active), std::move(run));
}

base::Future<void> AwgRecoverySingleFlight::waitUntilIdle() { return _waitIdle(_slot); }

bool AwgRecoverySingleFlight::isActive() const { return _slot->active != nullptr; }

std::optional<std::string> AwgRecoverySingleFlight::activeRecoveryId() const {
    if (!_slot->active) return std::nullopt;
    return _slot->active->recoveryId;
}

std::optional<AwgRecoverySource> AwgRecoverySingleFlight::activeSource() const {
    if (!_slot->active) return std::nullopt;
    return _slot->active->source;
}

}  // namespace lumvale
