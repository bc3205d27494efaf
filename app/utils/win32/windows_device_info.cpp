/*
 * Reads the computer name and then the Windows version, and returns both or nothing. The name
 * comes as UTF-16 and must convert strictly to UTF-8 before the version is asked for. The first
 * failing step writes `error` and ends the read; on success `error` is left as it was.
 */
#include "app/utils/win32/windows_device_info.h"

#include <windows.h>

#include <vector>

namespace lumvale {

namespace {

using RtlGetVersionFn = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);

// Call it straight after the failing call, before another Windows call replaces the thread's error
// code.
std::string lastErrorText(const char* call) { return std::string(call) + " failed with error " + std::to_string(GetLastError()); }

// The DNS host name, without the domain: the name the user gave the computer.
std::optional<std::wstring> computerName(std::string& error) {
    DWORD size = 0;
    // Expected to fail: with no buffer it only reports the size needed, terminator included.
    GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
    if (GetLastError() != ERROR_MORE_DATA || size == 0) {
        error = lastErrorText("GetComputerNameExW");
        return std::nullopt;
    }
    std::vector<wchar_t> buffer(size);
    if (!GetComputerNameExW(ComputerNameDnsHostname, buffer.data(), &size)) {
        error = lastErrorText("GetComputerNameExW");
        return std::nullopt;
    }
    // On success `size` no longer counts the terminator: a four-letter name asks for 5 and then
    // reports 4.
    return std::wstring(buffer.data(), size);
}

}  // namespace

std::optional<std::string> windowsUtf16ToUtf8(std::wstring_view text) {
    // WideCharToMultiByte treats a length of 0 as an error, so empty text is answered here.
    if (text.empty()) return std::string();
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(), length,
                        nullptr, nullptr);
    return out;
}

std::optional<WindowsDeviceInfo> readWindowsDeviceInfo(std::string& error) {
    const std::optional<std::wstring> wideName = computerName(error);
    if (!wideName) return std::nullopt;
    const std::optional<std::string> name = windowsUtf16ToUtf8(*wideName);
    if (!name) {
        error = "The computer name is not valid UTF-16";
        return std::nullopt;
    }

    // ntdll is loaded in every process, and this handle adds no reference, so nothing is freed.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto rtlGetVersion =
        ntdll ? reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion"))) : nullptr;
    if (!rtlGetVersion) {
        error = lastErrorText("GetProcAddress(RtlGetVersion)");
        return std::nullopt;
    }
    RTL_OSVERSIONINFOW version{};
    // The function reads this field to learn which structure it was given, so it must be set
    // first.
    version.dwOSVersionInfoSize = sizeof version;
    const LONG status = rtlGetVersion(&version);
    if (status != 0) {
        // The status is returned directly; GetLastError would not describe this failure.
        error = "RtlGetVersion failed with status " + std::to_string(status);
        return std::nullopt;
    }
    return WindowsDeviceInfo{*name, version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber};
}

}  // namespace lumvale
