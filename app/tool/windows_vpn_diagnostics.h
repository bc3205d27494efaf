#pragma once
// Exports the state of the Windows firewall platform after a tunnel start
// whose health check failed: one PowerShell script runs netsh's state export
// into the working folder "tolvar_wfp" under TEMP, picks out the tunnel
// service's filters and the lines that mention the bypass addresses, and the
// result goes to diagnostic code records that stay out of the log file.
//
// UI thread only; the process runs on a thread of its own and the caller
// waits on the event loop. A dump is ended after 20 s (the tunnel start that
// waits for it holds the configuration lock). Dumps share the working folder:
// this class does not make them concurrent safely.
#include "app/tool/async_process_runner.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

struct LoggerResult {
    int exitCode = -1;
    std::string stdout_;
    std::string stderr_;
};

class WindowsVpnDiagnostics {
public:
    static constexpr base::Duration kDumpLimit{20000};

    // `logCode` writes a diagnostic code record without its write flag.
    WindowsVpnDiagnostics(base::Clock& clock, std::function<void(const std::string&)> logCode);
    // Ends a dump still running.
    ~WindowsVpnDiagnostics() = default;
    WindowsVpnDiagnostics(const WindowsVpnDiagnostics&) = delete;
    WindowsVpnDiagnostics& operator=(const WindowsVpnDiagnostics&) = delete;

    // Fails only when PowerShell cannot be started (ProcessException).
    base::Future<void> logWfpState(std::vector<std::string> bypassIps);

    // The command text with the search terms: the IP literals among
    // `bypassIps`, each once, in order, as single-quoted literals.
    static std::string buildCommand(const std::vector<std::string>& bypassIps);
    static std::string _quotePowerShellString(std::string_view text);

    base::Future<LoggerResult> _run(const std::string& command);
    void _logResult(const LoggerResult& result);

private:
    std::function<void(const std::string&)> _logCode;
    AsyncProcessRunner _processes;
};

}  // namespace lumvale
