#pragma once
// Lets a recovery wait for the physical network and notice when the network,
// or the tunnel session, changed underneath it.
//
// UI thread only. Every change wakes every waiter at once; a waiter then
// looks at the state again. It does not watch the network itself: its owner
// reports availability.
#include "base/async/future.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace lumvale {

class RecoveryNetworkGate {
public:
    bool available() const { return _state->available; }
    // Raised by every change of availability, every invalidation and every session cancel.
    int networkRevision() const { return _state->networkRevision; }
    // Raised by every session cancel.
    int sessionEpoch() const { return _state->sessionEpoch; }

    // An equal value changes nothing.
    void setAvailable(bool value);
    void invalidateNetwork();
    void cancelSession();

    // True once the network is available within `epoch`; false as soon as the epoch moved on.
    base::Future<bool> waitUntilAvailable(int epoch);

private:
    // Shared with waiters, which may outlive the gate.
    struct State {
        bool available = true;
        int networkRevision = 0;
        int sessionEpoch = 0;
        base::Completer<void> change;
    };

    void signalChange();

    std::shared_ptr<State> _state = std::make_shared<State>();
};

// Runs `operation` (given the network revision it runs under) while the
// network is available, and again when the network changed while it ran.
// Answers none when `isActive` turns false or the session epoch moved on.
// `onWaiting` is told each time it has to wait for the network. An error
// passes on only when the network stayed as it was.
template <class T>
base::Future<std::optional<T>> runNetworkAwareRecovery(std::function<base::Future<T>(int revision)> operation,
                                                       RecoveryNetworkGate& gate, std::function<bool()> isActive,
                                                       std::function<void()> onWaiting) {
    const int epoch = gate.sessionEpoch();
    while (true) {
        if (!isActive()) co_return std::nullopt;
        if (!gate.available() && onWaiting) onWaiting();
        if (!co_await gate.waitUntilAvailable(epoch)) co_return std::nullopt;
        if (!isActive()) co_return std::nullopt;
        const int revision = gate.networkRevision();
        std::optional<T> result;
        std::exception_ptr error;
        try {
            result = co_await operation(revision);
        } catch (...) {
            error = std::current_exception();
        }
        if (!isActive() || gate.sessionEpoch() != epoch) co_return std::nullopt;
        const bool unchanged = gate.available() && gate.networkRevision() == revision;
        if (!unchanged) continue;
        if (error) std::rethrow_exception(error);
        co_return result;
    }
}

}  // namespace lumvale
