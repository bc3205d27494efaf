/*
 * Splits a Windows command line into UTF-8 arguments.
 */
#include "runner/win32/entry_arguments.h"

#include "runner/win32/utf8.h"

#include <windows.h>
#include <shellapi.h>

namespace runner::win32 {

std::vector<std::string> SplitEntryArguments(const wchar_t* commandLine) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
    if (arguments == nullptr) return {};
    std::vector<std::string> utf8;
    // Starts at 1 to skip the program path: "app.exe -v x" gives "-v" and "x".
    for (int i = 1; i < count; ++i) utf8.push_back(WideToUtf8(arguments[i]));
    // One block holds the array and its strings.
    LocalFree(arguments);
    return utf8;
}

std::vector<std::string> CollectEntryArguments() { return SplitEntryArguments(GetCommandLineW()); }

}  // namespace runner::win32
