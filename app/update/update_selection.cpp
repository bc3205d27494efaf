/*
 * Turns a fetched manifest and the running build into one of three outcomes. The manifest is read
 * as a whole first, then the Windows entries are walked, and an exception from either step becomes
 * a failed outcome instead of reaching the caller.
 */
#include "app/update/update_selection.h"

#include "app/utils/text_util.h"

#include <stdexcept>

namespace lumvale {

namespace {

// A release's "build" that is not a decimal integer.
class UpdateBuildFormatError : public std::runtime_error {
public:
    UpdateBuildFormatError() : std::runtime_error("\"build\" is not an integer") {}
};

}  // namespace

std::int64_t UpdateSelection::runningBuildOf(const std::optional<std::string>& text) {
    if (!text) return 0;
    // With 0 as the fallback, every positive build counts as newer.
    return text_util::parseDecimalInt64(*text).value_or(0);
}

UpdateSelection UpdateSelection::select(const base::Json& manifest, std::int64_t runningBuild) {
    try {
        const UpdateVersionM read = UpdateVersionM::fromJson(manifest);
        if (!read.windows || !read.windows->historyVersion) return {};
        for (const HistoryVersion& entry : *read.windows->historyVersion) {
            // An entry without a build is passed over, while one with unreadable text ends the
            // check.
            if (!entry.build) continue;
            const std::optional<std::int64_t> build = text_util::parseDecimalInt64(*entry.build);
            if (!build) throw UpdateBuildFormatError();
            // With 212 running and builds 212, 215, 220 in that order, 212 is passed over and 215
            // is returned.
            if (*build > runningBuild) return {Outcome::offered, entry, read.windows, nullptr};
        }
        return {};
    } catch (...) {
        return {Outcome::failed, std::nullopt, std::nullopt, std::current_exception()};
    }
}

}  // namespace lumvale
