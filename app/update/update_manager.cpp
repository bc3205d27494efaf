#include "app/update/update_manager.h"

#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"

#include <string>

namespace lumvale {

namespace {

const std::string kTag = "[UpdateManager]";

// Both coroutines run on their own: the manager may be gone when they resume.
base::Future<UpdateSelection> selectWhenFetched(base::Future<std::optional<base::Json>> fetched,
                                                std::int64_t runningBuild) {
    const std::optional<base::Json> manifest = co_await fetched;
    if (!manifest) co_return UpdateSelection::fetchFailed();
    co_return UpdateSelection::select(*manifest, runningBuild);
}

base::Future<std::optional<HistoryVersion>> availableWhenSelected(base::Future<UpdateSelection> selecting) {
    const UpdateSelection selection = co_await selecting;
    if (selection.readError) {
        Logan::error("Check update status failed. " + LoganErrorSummary::build(selection.readError), kTag, true);
    }
    co_return selection.entry;
}

}  // namespace

base::Future<UpdateSelection> UpdateManager::selectUpdate() {
    // The running build never changes while the client runs: it is read before
    // the fetch so that nothing of this object is touched after it.
    const std::int64_t runningBuild = UpdateSelection::runningBuildOf(_runningBuild.buildNumberText());
    return selectWhenFetched(_api.fetchVersionJson(), runningBuild);
}

base::Future<std::optional<HistoryVersion>> UpdateManager::getAvailableUpdate() {
    return availableWhenSelected(selectUpdate());
}

base::Future<std::optional<HistoryVersion>> UpdateManager::checkUpdateStatus() { return getAvailableUpdate(); }

}  // namespace lumvale
