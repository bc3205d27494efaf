#pragma once
// The end of the desktop application: the tunnel is stopped, within a limit,
// before the process ends.
#include "base/async/clock.h"
#include "base/async/future.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class WireGuardUtil;

// Runs the exit sequence once per process: the stop operation, limited to
// 3 s, then the exit operation. A stop that fails or runs out of time goes to
// the error handler with the stack where it was noticed, and the exit follows
// at once; the stop itself is not cancelled and may still be running while the
// exit runs. Every later request joins the first sequence, whatever it asks.
//
// Thread rule: UI thread only. Not guaranteed: the sequence is never reset, so
// an exit operation that returns without ending the process leaves the
// coordinator spent.
class DesktopExitCoordinator {
public:
    using Operation = std::function<base::Future<void>()>;
    using ErrorHandler = std::function<void(std::exception_ptr error, const std::string& stack)>;

    static constexpr base::Duration kStopLimit{3000};

    explicit DesktopExitCoordinator(base::Clock& clock);

    // The completion of the exit sequence, started by the first call.
    base::Future<void> runWithCleanup(Operation stop, Operation exit, ErrorHandler onError);

    // The tray's error handler: one error line "desktop VPN cleanup failed
    // errorType=<type> stack=<stack>" in the log file, tag "DesktopLifecycle".
    static void logCleanupFailure(std::exception_ptr error, const std::string& stack);

private:
    base::Future<void> _cleanupThenExit(Operation stop, Operation exit, ErrorHandler onError);

    base::Clock& _clock;
    std::optional<base::Future<void>> _runningExit;
};

// Stops the tunnel for the exit: the tunnel runtime's own stop with the user's
// wish to be connected not kept, past the network session (no session attempt,
// no cloud notice, saved networks unchanged). A failed stop fails it.
base::Future<void> stopVpnBeforeDesktopExit(WireGuardUtil& wireguard);

}  // namespace lumvale
