/*
 * Keeps the time until which code entry is locked and maps failed results to what the hub shows
 * and does. Each change to the lock is made in memory first and then written to the store by a
 * spawned task, so answers come from memory without waiting. Restoring the stored lock has to come
 * before the first question about it, or a lock from an earlier run goes unseen. The mapping
 * functions are static and do not touch the lock.
 */
#include "app/pages/connection/hub/access_code_failure_policy.h"

#include "base/async/combinators.h"

#include <algorithm>
#include <chrono>

namespace lumvale {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using R = NetworkFailureReason;

// True when the result's reason is one of the listed ones; a result without a reason matches none.
// Each instance is a plain function, so its address fits in the table.
template <NetworkFailureReason... Reasons>
bool reasonIn(const NetworkSessionResult& result) {
    return result.failureReason && ((*result.failureReason == Reasons) || ...);
}

// The test is a function pointer, which a lambda without captures converts to, so the table can be
// constexpr.
struct FailureRow {
    bool (*matches)(const NetworkSessionResult&);
    AccessCodeFailureRule rule;
};

// First match wins; a result no row matches failed after its code was accepted.
constexpr FailureRow kFailureTable[] = {
    {reasonIn<R::invalidTimestamp>, {ChatCodeStatus::invalidTimestamp, AccessCodeFailureEffect::none}},
    {[](const NetworkSessionResult& result) { return result.visitCodeInfo && result.visitCodeInfo->lockTime; },
     {ChatCodeStatus::rateLimited, AccessCodeFailureEffect::serverLock}},
    {reasonIn<R::deviceOffline>, {ChatCodeStatus::networkError, AccessCodeFailureEffect::none}},
    {reasonIn<R::accessCodeNetworkError, R::controlPlaneUnavailable, R::vpnRouteUnavailable, R::controlPlaneTlsFailure>,
     {ChatCodeStatus::serviceUnavailable, AccessCodeFailureEffect::none}},
    {reasonIn<R::alreadyJoinedOtherNetwork>, {ChatCodeStatus::alreadyInNetwork, AccessCodeFailureEffect::existingNetwork}},
    {reasonIn<R::invalidCode, R::deviceLimitExceeded, R::rateLimited, R::serverRateLimited, R::invalidCodeLocalLock>,
     {ChatCodeStatus::failed, AccessCodeFailureEffect::refusedCode}},
};
constexpr AccessCodeFailureRule kAcceptedCodeFailure{ChatCodeStatus::normal, AccessCodeFailureEffect::retryNetwork};

}  // namespace

void AccessCodeFailurePolicy::restorePersistedLock() {
    const std::optional<std::int64_t> stored = _store.accessCodeLockUntil();
    if (!stored) return;
    _lockUntil = base::Clock::WallTime(milliseconds(*stored));
    // A lock that ran out while the application was closed is lifted at once, which clears the
    // stored value too.
    resetLockIfExpired();
}

void AccessCodeFailurePolicy::resetLockIfExpired() {
    if (_lockUntil && _clock.now() > *_lockUntil) recordSuccess();
}

bool AccessCodeFailurePolicy::canSubmit() {
    // Asking can therefore change state: an expired lock is dropped and its removal written to the
    // store.
    resetLockIfExpired();
    return !_lockUntil || _clock.now() > *_lockUntil;
}

int AccessCodeFailurePolicy::remainingLockSeconds() const {
    if (!_lockUntil) return 0;
    const std::int64_t ms = duration_cast<milliseconds>(*_lockUntil - _clock.now()).count();
    if (ms <= 0) return 0;
    // Adding 999 before the division rounds up: 1 ms and 1000 ms both give 1, and 1001 ms gives 2,
    // so the count does not reach 0 while time is left.
    return static_cast<int>((ms + 999) / 1000);
}

bool AccessCodeFailurePolicy::isLocked() const { return _lockUntil && *_lockUntil > _clock.now(); }

void AccessCodeFailurePolicy::recordSuccess() {
    // Cleared before persisting, because the write takes its value from this field.
    _lockUntil.reset();
    persist();
}

void AccessCodeFailurePolicy::recordServerLock(int seconds) {
    _lockUntil = _clock.now() + std::chrono::seconds(std::max(seconds, 0));
    persist();
}

StartConnectionUiState AccessCodeFailurePolicy::toUiState(NetworkFailureReason reason,
                                                          const StartConnectionUiState& state) {
    // Reasons other than the two below keep this general status; rateLimited, for example, shows
    // as failed.
    ChatCodeStatus chat = ChatCodeStatus::failed;
    if (reason == NetworkFailureReason::deviceLimitExceeded) chat = ChatCodeStatus::deviceLimitExceeded;
    if (reason == NetworkFailureReason::alreadyJoinedOtherNetwork) chat = ChatCodeStatus::alreadyInNetwork;
    return state.copyWith(
        {.pageStatus = PageStatus::inputCode, .chatStatus = chat, .vpnStatus = VpnConnectStatus::disconnected});
}

AccessCodeFailureRule AccessCodeFailurePolicy::failureRuleFor(const NetworkSessionResult& result) {
    // Row order decides when several match: a rate-limited result that carries a lock time takes
    // the server-lock row, not the refused-code row further down.
    for (const FailureRow& row : kFailureTable) {
        if (row.matches(result)) return row.rule;
    }
    return kAcceptedCodeFailure;
}

void AccessCodeFailurePolicy::persist() {
    std::optional<std::int64_t> until;
    // Without a lock the optional stays empty, and that is what the store is given.
    if (_lockUntil) until = duration_cast<milliseconds>(_lockUntil->time_since_epoch()).count();
    base::spawn(_store.saveAccessCodeLockUntil(until));
}

}  // namespace lumvale
