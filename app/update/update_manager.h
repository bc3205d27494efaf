#pragma once
// Whether a newer build is offered: fetches the manifest and applies the
// selection rule (update_selection.h) for the running build; `checkUpdate` then
// offers it in the update dialog, whose "Update Now" downloads and starts the
// installer through the update service.
//
// Thread rule: UI thread only. The update API and the running build number
// belong to the owner and must outlive this object, as do the dialog services;
// each check is independent (no cache: every check fetches again) and several may
// overlap. Each dialog follows only its own download. Not guaranteed: a check or a
// download still running when the owner goes completes without touching this
// object again (a download still starts its installer).
#include "app/update/running_build_number.h"
#include "app/update/update_api.h"
#include "app/update/update_dialog_context.h"
#include "app/update/update_selection.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class TranslationPort;
class UpdateService;

// What the update dialog's buttons use: the download and start, and the texts.
struct UpdateDialogServices {
    UpdateService& service;
    const TranslationPort& texts;
};

class UpdateManager {
public:
    // Without `dialogs` nothing can be offered: `checkUpdate` only checks.
    UpdateManager(UpdateApi& api, const RunningBuildNumber& runningBuild,
                  std::optional<UpdateDialogServices> dialogs = std::nullopt)
        : _api(api), _runningBuild(runningBuild), _dialogs(dialogs) {}
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // The selected release, or none (nothing newer, or a failure, which is logged).
    base::Future<std::optional<HistoryVersion>> getAvailableUpdate();
    // The same answer, for the About page's status row.
    base::Future<std::optional<HistoryVersion>> checkUpdateStatus();

    // The selection that every check shares, with its three outcomes. Never fails.
    base::Future<UpdateSelection> selectUpdate();

    // How an offer over a page ended.
    enum class CheckOutcome {
        // The update dialog was shown and has closed.
        offered,
        // Nothing newer, or the page was gone by the time the manifest arrived.
        nothingNewer,
        // No manifest, one that could not be read, or a dialog that failed (logged).
        failed,
    };

    // Offers a newer release in the update dialog over `context`: true once that dialog
    // has closed; false when nothing is newer, the check failed (logged) or the page
    // is gone by the time the manifest arrives. `showLoading` has no effect. Never fails.
    base::Future<bool> checkUpdate(std::shared_ptr<UpdateDialogContext> context, bool showLoading = false);
    // The same offer, telling a failed check from nothing newer. Never fails.
    base::Future<CheckOutcome> checkUpdateOutcome(std::shared_ptr<UpdateDialogContext> context);

private:
    base::Future<void> _showDesktopUpdateDialog(std::shared_ptr<UpdateDialogContext> context, HistoryVersion versionInfo,
                                                PlatformInfo platform);
    void _handleDesktopUpdate(const HistoryVersion& versionInfo, const PlatformInfo& platform,
                              const std::shared_ptr<DesktopUpdateProgress>& progress,
                              const std::shared_ptr<UpdateDialogContext>& dialog);
    void _onDesktopUpdateFinished(const std::shared_ptr<UpdateDialogContext>& dialog, const std::string& message);
    void _onDesktopUpdateFailed(const std::shared_ptr<UpdateDialogContext>& dialog, const std::string& message);

    UpdateApi& _api;
    const RunningBuildNumber& _runningBuild;
    std::optional<UpdateDialogServices> _dialogs;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
