#pragma once
// The tool's one way of reporting a refusal or a failed system call: a
// `Failure` that carries a fixed English text followed by the value in
// question, and the exit code the run ends with. Thread rule: none needed
// (values only).
#include <windows.h>

#include <string>

namespace lumvale::service_setup {

// The tool's exit codes. A refused service program has a code of its own: the
// installer was given a program it must first place in the install root, which
// no repeated run of the tool can mend.
inline constexpr int kExitFailed = 1;
inline constexpr int kExitServiceProgramOutsideInstallRoot = 2;

class Failure {
public:
    explicit Failure(std::wstring message, int exitCode = kExitFailed)
        : _message(std::move(message)), _exitCode(exitCode) {}
    const std::wstring& message() const { return _message; }
    int exitCode() const { return _exitCode; }

private:
    std::wstring _message;
    int _exitCode;
};

[[noreturn]] void Fail(const std::wstring& message);

// The message, then " (", the code in unsigned decimal, "): " and the
// system's text for the code.
[[noreturn]] void FailWithWin32Error(const std::wstring& message, DWORD code);

// The system's message text for the code without trailing CR and LF, or
// "Windows error " and the code when the system has none.
std::wstring FormatWin32Error(DWORD code);

}  // namespace lumvale::service_setup
