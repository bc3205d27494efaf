/*
 * Finds out whether a newer release exists and, when asked with a page, offers it in a dialog and
 * runs the download from there. selectUpdate joins the running build with the fetched manifest and
 * feeds both the silent query and the dialog path. In the dialog path the buttons call back into
 * the manager, which starts or cancels the download and reports its end on that dialog. Fetches,
 * dialogs and downloads can outlive the manager, so code that resumes later tests a lifetime watch
 * before it touches a member.
 */
#include "app/update/update_manager.h"

#include "app/configs/app_env_config.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/update/update_service.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"
#include "base/async/error_text.h"

#include <exception>
#include <string>

namespace lumvale {

namespace {

const std::string kUpdateManagerTag = "[UpdateManager]";

// Both coroutines run on their own: the manager may be gone when they resume.
base::Future<UpdateSelection> selectWhenFetched(base::Future<std::optional<base::Json>> fetched,
                                                std::int64_t runningBuild) {
    const std::optional<base::Json> manifest = co_await fetched;
    // fetchManifest has already logged why there is no manifest, so this adds no log line.
    if (!manifest) co_return UpdateSelection::fetchFailed();
    co_return UpdateSelection::select(*manifest, runningBuild);
}

base::Future<std::optional<HistoryVersion>> availableWhenSelected(base::Future<UpdateSelection> selecting) {
    const UpdateSelection selection = co_await selecting;
    // A read error is only logged here; the caller receives whatever entry the selection holds and
    // cannot tell an error from no update by the result alone.
    if (selection.readError) {
        Logan::error("Check update status failed. " + LoganErrorSummary::build(selection.readError), kUpdateManagerTag,
                     true);
    }
    co_return selection.entry;
}

// The number of Unicode code points of UTF-8 text: every byte but a continuation byte.
std::size_t codePointCount(const std::string& text) {
    // For "é" (bytes C3 A9) the first byte is counted and the second, whose top bits are 10, is
    // not, giving 1.
    std::size_t count = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace

base::Future<UpdateSelection> UpdateManager::selectUpdate() {
    // The running build never changes while the client runs: it is read before
    // the fetch so that nothing of this object is touched after it.
    const std::int64_t runningBuild = UpdateSelection::runningBuildOf(_runningBuild.buildNumberText());
    return selectWhenFetched(_api.fetchVersionJson(), runningBuild);
}

// Needs no page and no _dialogs: the release is handed to the caller and nothing is shown.
base::Future<std::optional<HistoryVersion>> UpdateManager::getAvailableUpdate() {
    return availableWhenSelected(selectUpdate());
}

base::Future<std::optional<HistoryVersion>> UpdateManager::checkUpdateStatus() { return getAvailableUpdate(); }

// True means that a dialog was shown and has closed again, whichever button closed it. A failed
// check and one with nothing to offer both give false; checkUpdateOutcome tells them apart.
base::Future<bool> UpdateManager::checkUpdate(std::shared_ptr<UpdateDialogContext> context, bool /*showLoading*/) {
    const base::Future<CheckOutcome> checked = checkUpdateOutcome(std::move(context));
    co_return co_await checked == CheckOutcome::offered;
}

base::Future<UpdateManager::CheckOutcome> UpdateManager::checkUpdateOutcome(
    std::shared_ptr<UpdateDialogContext> context) {
    // Taken before the first wait, since the manager may be destroyed while the manifest is
    // fetched.
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<UpdateSelection> selecting = selectUpdate();
    const UpdateSelection selection = co_await selecting;
    if (selection.readError) {
        Logan::error("Check update failed. " + LoganErrorSummary::build(selection.readError), kUpdateManagerTag, true);
        co_return CheckOutcome::failed;
    }
    // Returned without a log line, because a failed fetch was logged where it happened.
    if (selection.outcome == UpdateSelection::Outcome::failed) co_return CheckOutcome::failed;
    // The watch must be tested before _dialogs is read below. Nothing suspends between the two, so
    // one test covers both.
    if (!alive || !selection.entry || !selection.platform) co_return CheckOutcome::nothingNewer;
    Logan::code("New version: " + selection.entry->version.value_or("") + ", current: " + AppEnvConfig::appVersion(),
                true, kUpdateManagerTag);
    if (!context || !context->mounted() || !_dialogs) co_return CheckOutcome::nothingNewer;
    std::exception_ptr failure;
    try {
        // The try covers a throw while the dialog is being opened as well as an error in its
        // future. After the wait only locals are used, as the manager may be gone by then. A
        // failed download does not arrive here; it is reported through _onDesktopUpdateFailed.
        const base::Future<void> closed = _showDesktopUpdateDialog(context, *selection.entry, *selection.platform);
        co_await closed;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        Logan::error("Check update failed. " + LoganErrorSummary::build(failure), kUpdateManagerTag, true);
        co_return CheckOutcome::failed;
    }
    co_return CheckOutcome::offered;
}

base::Future<void> UpdateManager::_showDesktopUpdateDialog(std::shared_ptr<UpdateDialogContext> context,
                                                           HistoryVersion versionInfo, PlatformInfo platform) {
    // Each dialog gets a notifier of its own: an older download that outlives its
    // dialog never writes into, nor empties, a newer dialog's progress.
    auto progress = std::make_shared<DesktopUpdateProgress>();
    const base::LifetimeWatch alive = _lifetime.watch();
    UpdateDialogRequest request{
        .versionInfo = versionInfo,
        .progress = progress,
        .onUpdate =
            [this, alive, versionInfo, platform, weak = std::weak_ptr(progress)](
                const std::shared_ptr<UpdateDialogContext>& dialog) {
                // The callbacks hold the progress weakly, so they do not keep it alive once the
                // dialog has dropped it; an update asked for after that starts nothing.
                const std::shared_ptr<DesktopUpdateProgress> own = weak.lock();
                if (!alive || !own) return;
                _handleDesktopUpdate(versionInfo, platform, own, dialog);
            },
        .onCancel =
            [this, alive, weak = std::weak_ptr(progress)](const std::shared_ptr<UpdateDialogContext>& dialog) {
                const std::shared_ptr<DesktopUpdateProgress> own = weak.lock();
                // Cancels only a download that this dialog started and that is still running. With
                // no value yet, a download running in the service belongs to another dialog and is
                // left alone; at 0.4 it is cancelled; at 1.0 it is complete. The dialog closes in
                // each case, even when the manager is gone.
                if (alive && own && own->value() && *own->value() < 1.0) _dialogs->service.cancelDownload();
                dialog->pop();
            },
    };
    return context->showUpdateDialog(std::move(request));
}

void UpdateManager::_handleDesktopUpdate(const HistoryVersion& versionInfo, const PlatformInfo& platform,
                                         const std::shared_ptr<DesktopUpdateProgress>& progress,
                                         const std::shared_ptr<UpdateDialogContext>& dialog) {
    // Must come before the download starts: leaving the empty value is what tells onCancel that
    // there is a download to cancel.
    progress->setValue(0.0);
    const base::LifetimeWatch alive = _lifetime.watch();
    // The progress goes to this dialog only, while it is there.
    auto onProgress = [target = std::weak_ptr(progress)](double fraction) {
        if (const std::shared_ptr<DesktopUpdateProgress> own = target.lock()) own->setValue(fraction);
    };
    // The callbacks share ownership of the dialog, so it can still be asked whether it is mounted;
    // the manager itself is reached only while the watch holds.
    auto onSuccess = [this, alive, dialog] {
        if (alive) _onDesktopUpdateFinished(dialog, _dialogs->texts.translate("update_download_completed"));
    };
    auto onError = [this, alive, dialog](const std::string& message) {
        if (alive) _onDesktopUpdateFailed(dialog, message);
    };
    // Copied because versionInfo is a reference that may no longer be valid when the completion
    // handler logs it.
    const std::string version = versionInfo.version.value_or("");
    // A coroutine: an error it ends with stays in its future.
    const base::Future<void> running = _dialogs->service.handleDesktopUpdate(
        platform, std::move(onProgress), std::move(onSuccess), std::move(onError), versionInfo.version);
    running.onComplete([this, alive, dialog, version](const base::Future<void>& done) {
        // A normal end needs nothing here, as the service reports its outcome through onSuccess or
        // onError.
        if (!done.hasError()) return;
        std::exception_ptr error;
        try {
            // Rethrows the stored error, which is how it is obtained as an exception_ptr for the
            // log and the message.
            done.result();
        } catch (...) {
            error = std::current_exception();
        }
        Logan::error("Desktop update failed. " + LoganErrorSummary::build(error, {{"version", version}}),
                     kUpdateManagerTag, true);
        // Logging above needs no manager, but this call does. The mounted test also keeps a dialog
        // that onError has already closed from causing a second failure report.
        if (alive && dialog->mounted()) _onDesktopUpdateFailed(dialog, base::errorText(error));
    });
}

void UpdateManager::_onDesktopUpdateFinished(const std::shared_ptr<UpdateDialogContext>& dialog,
                                             const std::string& message) {
    // When the user has closed the dialog meanwhile, the outcome is not announced.
    if (!dialog->mounted()) return;
    dialog->pop();
    dialog->showSnackBar(message);
}

void UpdateManager::_onDesktopUpdateFailed(const std::shared_ptr<UpdateDialogContext>& dialog,
                                           const std::string& message) {
    // Only whether a message came and its length: the message may carry a path or an address.
    Logan::error("Update failed. errorProvided=" + std::string(message.empty() ? "false" : "true") +
                     " errorLength=" + std::to_string(codePointCount(message)),
                 kUpdateManagerTag, true);
    // Tested only after the log line, so a failure is recorded even when its dialog is gone. The
    // user, unlike the log, gets the full message.
    if (!dialog->mounted()) return;
    dialog->pop();
    dialog->showSnackBar(_dialogs->texts.translate("update_download_failed") + ": " + message);
}

}  // namespace lumvale
