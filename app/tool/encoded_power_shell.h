#pragma once
// Running a PowerShell script without a shell: the script travels as
// "-EncodedCommand" (UTF-16LE, then standard Base64), so no quoting of the
// command line can change what it does, and its output is read back as UTF-8.
// Free of Qt, so that the Windows build carries it too.
//
// Pure functions; any thread.
#include "app/tool/process_runner.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

inline constexpr char kPowerShellProgram[] = "powershell.exe";

// A finished PowerShell run that gave no usable text; `code` is
// "PROCESS_EXIT_<exit code>" or "OUTPUT_ENCODING".
class WindowsRouteReadFailure : public std::runtime_error {
public:
    explicit WindowsRouteReadFailure(std::string code)
        : std::runtime_error("Route read failed: " + code), _code(std::move(code)) {}
    const std::string& code() const { return _code; }

private:
    std::string _code;
};

// The script's UTF-8 text as UTF-16LE code units (low byte first), in standard
// Base64. Malformed UTF-8 sequences become U+FFFD.
std::string encodePowerShellCommand(std::string_view script);

// "-NoProfile", "-NonInteractive", "-EncodedCommand" and the encoded script.
std::vector<std::string> encodedPowerShellArguments(std::string_view script);

// The standard output of a run that ended by itself: throws
// WindowsRouteReadFailure for a non-zero exit code, then for output that is not
// UTF-8.
std::string powerShellOutputText(const ProcessOutput& output);

}  // namespace lumvale
