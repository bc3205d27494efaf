/*
 * Chains a time-limited stop and the final exit into one shared future. The first call's
 * operations and error handler are the ones used; those of later calls are dropped.
 */
#include "app/desktop/desktop_exit_coordinator.h"

#include "app/awg/wireguard_util.h"
#include "app/utils/logan/crash_reporter.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"
#include "base/async/combinators.h"

namespace lumvale {

DesktopExitCoordinator::DesktopExitCoordinator(base::Clock& clock) : _clock(clock) {}

base::Future<void> DesktopExitCoordinator::runWithCleanup(Operation stop, Operation exit, ErrorHandler onError) {
    if (!_runningExit) _runningExit = _cleanupThenExit(std::move(stop), std::move(exit), std::move(onError));
    return *_runningExit;
}

base::Future<void> DesktopExitCoordinator::_cleanupThenExit(Operation stop, Operation exit, ErrorHandler onError) {
    std::exception_ptr failure;
    try {
        // Only the wait is limited: the stop goes on past the limit.
        const base::Future<void> stopped = base::timeout(stop(), kStopLimit, _clock);
        co_await stopped;
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs outside the try and before the exit, so a handler that throws would end the sequence
    // without calling exit().
    if (failure) onError(failure, CrashReporter::currentStack().value_or("stack unavailable"));
    const base::Future<void> exited = exit();
    co_await exited;
}

void DesktopExitCoordinator::logCleanupFailure(std::exception_ptr error, const std::string& stack) {
    Logan::error("desktop VPN cleanup failed errorType=" + LoganErrorSummary::typeName(error) + " stack=" + stack,
                 std::string("DesktopLifecycle"), true);
}

base::Future<void> stopVpnBeforeDesktopExit(WireGuardUtil& wireguard) {
    // The tunnel object must outlive this wait, which can go on after the coordinator's limit has
    // passed.
    const base::Future<void> stopped = wireguard.stopVpn(false);
    co_await stopped;
}

}  // namespace lumvale
