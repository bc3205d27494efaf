#pragma once
// The PowerShell scripts of the diagnostics, built into the application as resources.
#include <string>

namespace lumvale {

// The text of the script `name` under ":/lumvale/tool/"; throws std::logic_error
// when the build left it out.
std::string toolScript(const char* name);

}  // namespace lumvale
