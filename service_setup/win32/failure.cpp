/*
 * Builds and throws the tool's failures, adding the system's text when there is an error code.
 */
#include "service_setup/win32/failure.h"

#include "service_setup/win32/owners.h"

namespace lumvale::service_setup {

// The default argument is evaluated at the call site, so raisedAt names the caller; it must be
// passed on, or Failure would record this line.
void Fail(const std::wstring& message, std::source_location raisedAt) { throw Failure(message, raisedAt); }

void FailWithWin32Error(const std::wstring& message, DWORD code, std::source_location raisedAt) {
    throw Failure(message + L" (" + std::to_wstring(code) + L"): " + FormatWin32Error(code), raisedAt);
}

std::wstring FormatWin32Error(DWORD code) {
    wchar_t* buffer = nullptr;
    // Without IGNORE_INSERTS, a message with placeholders such as %1 would need arguments that are
    // not given.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const LocalMemoryHolder owner(buffer);
    if (length == 0 || buffer == nullptr) {
        return L"Windows error " + std::to_wstring(code);
    }
    std::wstring text(buffer, length);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n')) {
        text.pop_back();
    }
    return text;
}

}  // namespace lumvale::service_setup
