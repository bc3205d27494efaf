#pragma once
// The build number of the running client, the only value the update check
// compares with a release's "build". Free of Qt, so the Windows side
// cross-compiles alone.
#include <optional>
#include <string>

namespace lumvale {

class RunningBuildNumber {
public:
    virtual ~RunningBuildNumber() = default;
    // The build number as the platform reports it, or none when it reports none.
    virtual std::optional<std::string> buildNumberText() const = 0;
};

// What the platform's package information says of the running executable: on
// Linux the build setting LUMVALE_BUILD_NUMBER, on Windows the fourth number of
// the executable's file version (its version resource). Releases number the
// manifest's "build" the same way. Any thread; it keeps no state.
class PackageBuildNumber final : public RunningBuildNumber {
public:
    std::optional<std::string> buildNumberText() const override;
};

}  // namespace lumvale
