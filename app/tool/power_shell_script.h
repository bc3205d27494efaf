#pragma once
// The diagnostics' PowerShell scripts: taken from the resources with their one
// placeholder filled in, and run in their encoded form (see encoded_power_shell.h),
// so that no quoting of the command line can change what they do.
//
// Thread rule: UI thread only (the runner's rule). The runner must outlive a run.
#include "app/tool/async_process_runner.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <string>
#include <string_view>

namespace lumvale {

// The script `name` (see toolScript) with its `placeholder` replaced by `fill`.
std::string filledToolScript(const char* name, std::string_view placeholder, std::string_view fill);

// Runs `script` as "powershell.exe -NoProfile -NonInteractive -EncodedCommand
// <script>", ended after `limit`; fails only when PowerShell cannot be started.
base::Future<FinishedProcess> runPowerShellScript(AsyncProcessRunner& processes, const std::string& script,
                                                  base::Duration limit);

}  // namespace lumvale
