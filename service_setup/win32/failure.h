#pragma once
// The tool's one way of reporting a refusal or a failed system call: a
// `Failure` that carries a fixed English text followed by the value in
// question. Thread rule: none needed (values only).
#include <windows.h>

#include <string>

namespace lumvale::service_setup {

class Failure {
public:
    explicit Failure(std::wstring message) : _message(std::move(message)) {}
    const std::wstring& message() const { return _message; }

private:
    std::wstring _message;
};

[[noreturn]] void Fail(const std::wstring& message);

// The message, then " (", the code in unsigned decimal, "): " and the
// system's text for the code.
[[noreturn]] void FailWithWin32Error(const std::wstring& message, DWORD code);

// The system's message text for the code without trailing CR and LF, or
// "Windows error " and the code when the system has none.
std::wstring FormatWin32Error(DWORD code);

}  // namespace lumvale::service_setup
