#pragma once
// Lets one recovery of the cloud data plane run at a time: a request made
// while one runs joins it and receives a copy of its outcome (its error too)
// instead of running its own.
//
// UI thread only. The check and the claim happen in one turn without a wait,
// which is what makes it exclusive without a lock. Not guaranteed: that a run
// ever finishes (a run that never completes keeps the slot, and its joiners
// wait with it). Outstanding futures stay valid after the object is gone.
#include "app/awg/p2p/p2p_recovery.h"
#include "base/async/future.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class AwgRecoverySingleFlight {
public:
    using Run = std::function<base::Future<P2PRecoveryResult>()>;
    using OnJoin = std::function<void(const AwgRecoveryRequest& request, const std::string& activeRecoveryId,
                                      AwgRecoverySource activeSource)>;

    AwgRecoverySingleFlight();

    // Runs `run` when idle; otherwise calls `onJoin` at once and answers the
    // active recovery's outcome.
    base::Future<P2PRecoveryResult> execute(Run run, OnJoin onJoin, AwgRecoveryRequest request);
    // Completes when no recovery runs (at once when idle); errors are ignored.
    base::Future<void> waitUntilIdle();

    bool isActive() const;
    std::optional<std::string> activeRecoveryId() const;
    std::optional<AwgRecoverySource> activeSource() const;

private:
    struct Active;
    struct Slot {
        std::shared_ptr<Active> active;
    };

    static base::Future<P2PRecoveryResult> _runClaimed(std::shared_ptr<Slot> slot, std::shared_ptr<Active> active,
                                                       Run run);
    static base::Future<P2PRecoveryResult> _join(base::Future<P2PRecoveryResult> running);
    static base::Future<void> _waitIdle(std::shared_ptr<Slot> slot);

    // Shared with the running coroutines, which may outlive this object.
    std::shared_ptr<Slot> _slot;
};

}  // namespace lumvale
