#pragma once
// Whether a newer build is offered: fetches the manifest and applies the
// selection rule (update_selection.h) for the running build.
//
// Thread rule: UI thread only. The update API and the running build number
// belong to the owner and must outlive this object; each check is independent
// (no cache: every check fetches again) and several may overlap. Not
// guaranteed: a check still running when the owner goes completes without
// touching this object again.
#include "app/update/running_build_number.h"
#include "app/update/update_api.h"
#include "app/update/update_selection.h"
#include "base/async/future.h"

#include <optional>

namespace lumvale {

class UpdateManager {
public:
    UpdateManager(UpdateApi& api, const RunningBuildNumber& runningBuild) : _api(api), _runningBuild(runningBuild) {}
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // The selected release, or none (nothing newer, or a failure, which is logged).
    base::Future<std::optional<HistoryVersion>> getAvailableUpdate();
    // The same answer, for the About page's status row.
    base::Future<std::optional<HistoryVersion>> checkUpdateStatus();

    // The selection that every check shares, with its three outcomes. Never fails.
    base::Future<UpdateSelection> selectUpdate();

private:
    UpdateApi& _api;
    const RunningBuildNumber& _runningBuild;
};

}  // namespace lumvale
