#include "app/update/running_build_number.h"

namespace lumvale {

// The build defines it (app/update/update_settings.cmake).
std::optional<std::string> PackageBuildNumber::buildNumberText() const { return std::string(LUMVALE_BUILD_NUMBER); }

}  // namespace lumvale
