#pragma once
// The rule that picks the release to offer, shared by every update check. It
// walks the Windows releases in array order and selects the first one whose
// build is strictly greater than the running build; later releases are never
// read, even when their build is higher.
//
// Its outcome tells three cases apart: a release offered, nothing newer, and a
// check that failed (no manifest, or one that cannot be read), so that a caller
// can tell a user without a network that the check failed rather than that the
// client is up to date. Pure: any thread.
#include "app/update/update_version_m.h"
#include "base/json.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace lumvale {

struct UpdateSelection {
    enum class Outcome { offered, nothingNewer, failed };

    Outcome outcome = Outcome::nothingNewer;
    // When offered: the release and the platform's releases (with the installer URL).
    std::optional<HistoryVersion> entry;
    std::optional<PlatformInfo> platform;
    // When failed because the manifest could not be read; none when it could not
    // be fetched (the fetch logs that itself).
    std::exception_ptr readError;

    static UpdateSelection fetchFailed() { return {Outcome::failed, std::nullopt, std::nullopt, nullptr}; }

    // The rule over a fetched manifest. A value of the wrong JSON type anywhere,
    // or a "build" that is not a decimal integer met before the selected
    // release, fails the check with the reading's error.
    static UpdateSelection select(const base::Json& manifest, std::int64_t runningBuild);

    // The running build as an integer: none, or text that is not a decimal integer, counts as 0.
    static std::int64_t runningBuildOf(const std::optional<std::string>& text);
};

}  // namespace lumvale
