#pragma once
// The tool's entry and main flow: the command line, the checks every mode
// makes (arguments, the log, the tool's own file, the install root and the
// service program in it, the existing tree, the interactive user), the three
// modes, and the one place where a failure is reported: "ERROR: " in the log
// when it is open, the message and CR LF in UTF-8 on standard error, and the
// failure's exit code. Nothing is ever written to standard output.
//
// Thread rule: one thread, one run per process.
#include "service_setup/win32/file_security.h"
#include "service_setup/win32/service_security.h"

#include <map>
#include <string>

namespace lumvale::service_setup {

using ArgumentMap = std::map<std::wstring, std::wstring>;

// Pairs of "--name" and value; names lower-cased, the last value of a name wins.
ArgumentMap ParseCommandLine(int argc, const wchar_t* const* argv);

// Exactly 64 hexadecimal digits, else "Invalid SHA256 argument --" and the option.
void RequireSha256Argument(const std::wstring& value, const std::wstring& option);

// The running program's full path. Raises "GetModuleFileNameW failed".
std::wstring GetOwnExecutablePath();

// One run of the tool with the given security layers; the exit code.
int RunSetupTool(int argc, const wchar_t* const* argv, FileSecurity& fileSecurity, ServiceSecurity& serviceSecurity);

}  // namespace lumvale::service_setup
