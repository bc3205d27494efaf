#pragma once
#include <string>
#include <vector>

namespace runner::win32 {

// The arguments of `commandLine` split by the shell's rules, without the
// program path, each as UTF-8 (an argument that is not valid UTF-16 becomes
// ""); an empty list when the split fails.
std::vector<std::string> SplitEntryArguments(const wchar_t* commandLine);

// The same for this process's command line: what the application's entry point receives.
std::vector<std::string> CollectEntryArguments();

}  // namespace runner::win32
