#pragma once
// The tool's one way of reporting a refusal or a failed system call: a
// `Failure` that carries a fixed English text followed by the value in
// question, and the place in the tool that raised it (for a report that the
// text alone does not place; the tool's own output shows the text only).
// Thread rule: none needed (values only).
#include <windows.h>

#include <source_location>
#include <string>

namespace lumvale::service_setup {

class Failure {
public:
    explicit Failure(std::wstring message, std::source_location raisedAt = std::source_location::current())
        : _message(std::move(message)), _raisedAt(raisedAt) {}
    const std::wstring& message() const { return _message; }
    const std::source_location& raisedAt() const { return _raisedAt; }

private:
    std::wstring _message;
    std::source_location _raisedAt;
};

[[noreturn]] void Fail(const std::wstring& message, std::source_location raisedAt = std::source_location::current());

// The message, then " (", the code in unsigned decimal, "): " and the
// system's text for the code.
[[noreturn]] void FailWithWin32Error(const std::wstring& message, DWORD code,
                                     std::source_location raisedAt = std::source_location::current());

// The system's message text for the code without trailing CR and LF, or
// "Windows error " and the code when the system has none.
std::wstring FormatWin32Error(DWORD code);

}  // namespace lumvale::service_setup
