/*
 * Passes on the build number that the helper reads from the running executable.
 */
#include "app/update/running_build_number.h"
#include "app/update/win32/executable_version.h"

namespace lumvale {

std::optional<std::string> PackageBuildNumber::buildNumberText() const { return readRunningExecutableBuildNumber(); }

}  // namespace lumvale
