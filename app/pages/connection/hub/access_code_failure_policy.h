#pragma once
// The access-code lock that the control plane can impose: until when code entry
// stays locked, kept across restarts in the security store as milliseconds since
// the epoch.
//
// Thread rule: UI thread only; the store and the clock outlive the policy. Not
// guaranteed: that a write of the lock has reached the disk when a call returns
// (the write runs on; its failure goes to the uncaught-error handler).
#include "app/network/session/network_session_result.h"
#include "app/network/session/network_session_types.h"
#include "app/pages/connection/hub/start_connection_ui_state.h"
#include "app/storage/stores/security_state_store.h"
#include "base/async/clock.h"

#include <optional>

namespace lumvale {

// What a failed access-code result does besides showing its chat status.
enum class AccessCodeFailureEffect {
    // Nothing more.
    none,
    // The control plane's lock time is recorded and counted down.
    serverLock,
    // The network the device is already in is remembered for leave and resume.
    existingNetwork,
    // The code was refused: `toUiState` gives the chat status, and a running lock is counted down.
    refusedCode,
    // The code was accepted and the connect failed later: the connected page, and the
    // attempt's network kept for the power button.
    retryNetwork,
};

struct AccessCodeFailureRule {
    ChatCodeStatus chatStatus;
    AccessCodeFailureEffect effect;
};

class AccessCodeFailurePolicy {
public:
    AccessCodeFailurePolicy(SecurityStateStore& store, base::Clock& clock) : _store(store), _clock(clock) {}

    // Takes the stored lock over; none leaves the policy as it is.
    void restorePersistedLock();
    // A lock whose time has passed is lifted.
    void resetLockIfExpired();
    bool canSubmit();
    // Whole seconds left, rounded up; 0 without a lock.
    int remainingLockSeconds() const;
    // Whether a lock is set and still ahead.
    bool isLocked() const;
    void recordSuccess();
    // Locks entry for `seconds` from now (a negative value counts as 0).
    void recordServerLock(int seconds);
    // The code page after a refused code: the input state for the reason, disconnected.
    static StartConnectionUiState toUiState(NetworkFailureReason reason, const StartConnectionUiState& state);
    // The first rule of the failure table that matches `result`.
    static AccessCodeFailureRule failureRuleFor(const NetworkSessionResult& result);

private:
    void persist();

    SecurityStateStore& _store;
    base::Clock& _clock;
    std::optional<base::Clock::WallTime> _lockUntil;
};

}  // namespace lumvale
