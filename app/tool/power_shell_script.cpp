/*
 * Fills a resource script with its one variable part and hands the finished text, encoded, to the
 * process runner.
 */
#include "app/tool/power_shell_script.h"

#include "app/tool/encoded_power_shell.h"
#include "app/tool/tool_script.h"

namespace lumvale {

std::string filledToolScript(const char* name, std::string_view placeholder, std::string_view fill) {
    std::string script = toolScript(name);
    // A script without the placeholder makes find() answer npos, and replace() then throws
    // std::out_of_range.
    script.replace(script.find(placeholder), placeholder.size(), fill);
    return script;
}

base::Future<FinishedProcess> runPowerShellScript(AsyncProcessRunner& processes, const std::string& script,
                                                  base::Duration limit) {
    return processes.run(std::string(kPowerShellProgram), encodedPowerShellArguments(script), limit);
}

}  // namespace lumvale
