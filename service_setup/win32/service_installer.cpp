/*
 * Builds a quoted command line, starts a program with it and turns its exit code into success or a
 * raised failure. `RunServiceInstaller` supplies the install arguments to `RunProcessAndWait`,
 * which has the path and the arguments checked and quoted before the process is created. The wait
 * is passed in as a function, so the timeout path can be driven without a real delay.
 */
#include "service_setup/win32/service_installer.h"

#include "service_setup/win32/failure.h"
#include "service_setup/win32/owners.h"

namespace lumvale::service_setup {
namespace {

void RequireSafeArgument(const std::wstring& argument) {
    for (const wchar_t c : argument) {
        if (c == L'"' || c < 0x20 || c == 0x7F) {
            Fail(L"Refusing unsafe process argument: " + argument);
        }
    }
}

// Quoted for the system's argument parser: backslashes before the closing
// quote are doubled so that they stay backslashes.
std::wstring Quoted(const std::wstring& argument) {
    size_t trailingBackslashes = 0;
    while (trailingBackslashes < argument.size() && argument[argument.size() - 1 - trailingBackslashes] == L'\\') {
        ++trailingBackslashes;
    }
    return L"\"" + argument + std::wstring(trailingBackslashes, L'\\') + L"\"";
}

}  // namespace

DWORD WaitForProcess(HANDLE process, DWORD milliseconds) { return WaitForSingleObject(process, milliseconds); }

std::wstring BuildProcessCommandLine(const std::wstring& programPath, const std::vector<std::wstring>& arguments) {
    RequireSafeArgument(programPath);
    std::wstring commandLine = Quoted(programPath);
    for (const std::wstring& argument : arguments) {
        RequireSafeArgument(argument);
        commandLine += L" " + Quoted(argument);
    }
    return commandLine;
}

DWORD RunProcessAndWait(const VerifiedFile& program, const std::vector<std::wstring>& arguments,
                        const ProcessWait& wait) {
    // Not const, because CreateProcessW may write to the command line buffer.
    std::wstring commandLine = BuildProcessCommandLine(program.path(), arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    // The path is also given as the application name, so Windows does not have to find the program
    // by parsing the command line.
    if (!CreateProcessW(program.path().c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &created)) {
        FailWithWin32Error(L"CreateProcessW failed for " + program.path(), GetLastError());
    }
    const KernelHandle thread(created.hThread);
    const KernelHandle process(created.hProcess);
    // Kept for a wait result other than WAIT_OBJECT_0; replaced when the process ended but its
    // exit code could not be read.
    DWORD error = ERROR_TIMEOUT;
    if (wait(process.get(), kInstallCommandWaitMilliseconds) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        if (GetExitCodeProcess(process.get(), &exitCode)) {
            return exitCode;
        }
        error = GetLastError();
    }
    FailWithWin32Error(L"Service helper process did not complete", error);
}

void RunServiceInstaller(const VerifiedFile& program, const std::wstring& configPath, const std::wstring& userSid,
                         const ProcessWait& wait) {
    const DWORD exitCode = RunProcessAndWait(program, {L"/installtunnelservice", configPath, userSid}, wait);
    if (exitCode != 0) {
        Fail(L"wireguard_svc.exe install failed with exit code " + std::to_wstring(exitCode));
    }
}

}  // namespace lumvale::service_setup
