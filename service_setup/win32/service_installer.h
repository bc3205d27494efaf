#pragma once
// Running the tunnel service program's install command: the program is a
// `VerifiedFile`, held open (others may only read it) until its process has
// been created, so what runs elevated is the file that was checked. The
// arguments are quoted by the rules of the system's argument parser, and an
// argument that could not stay one argument (a double quote, a control
// character) is refused before anything starts.
//
// Thread rule: one thread. Not guaranteed: a program that outlives the wait
// keeps running; it is not ended.
#include "service_setup/win32/file_verification.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace lumvale::service_setup {

// Waits for a process at most the given milliseconds; WaitForSingleObject's result.
using ProcessWait = std::function<DWORD(HANDLE process, DWORD milliseconds)>;
DWORD WaitForProcess(HANDLE process, DWORD milliseconds);

inline constexpr DWORD kInstallCommandWaitMilliseconds = 60000;

// The program in double quotes, then each argument quoted the same way.
// Raises "Refusing unsafe process argument: " for a quote or control character.
std::wstring BuildProcessCommandLine(const std::wstring& programPath, const std::vector<std::wstring>& arguments);

// Starts the program without a window and returns its exit code.
DWORD RunProcessAndWait(const VerifiedFile& program, const std::vector<std::wstring>& arguments,
                        const ProcessWait& wait = WaitForProcess);

// "/installtunnelservice", the configuration path and the SID; raises
// "wireguard_svc.exe install failed with exit code " for any code but 0.
void RunServiceInstaller(const VerifiedFile& program, const std::wstring& configPath, const std::wstring& userSid,
                         const ProcessWait& wait = WaitForProcess);

}  // namespace lumvale::service_setup
