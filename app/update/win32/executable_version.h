#pragma once
// The build number in the running executable's version resource. Free of Qt.
#include <optional>
#include <string>

namespace lumvale {

// The fourth number of the file version ("1.4.0.212" gives "212") as decimal
// text; none when the executable carries no version resource or it cannot be read.
std::optional<std::string> readRunningExecutableBuildNumber();

}  // namespace lumvale
