/*
 * Carries an accepted update from the manifest's URL to a started installer. handleDesktopUpdate
 * chains the two halves: the download runs under the single download session, and its result path
 * goes to launchDesktopInstaller, which opens the file as a held installer, verifies it and starts
 * it through that same object. Failures end in the log and in callbacks or a false result, not in
 * exceptions to the caller. Code that resumes after a wait must test the lifetime watch before it
 * touches a member.
 */
#include "app/update/update_service.h"

#include "app/network/_dio/base/http_error.h"
#include "app/network/_dio/logan/logan_interceptor.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"
#include "base/async/error_text.h"
#include "base/async/uncaught.h"

#include <cctype>
#include <exception>
#include <system_error>

namespace lumvale {

namespace {

const std::string kTag = "[UpdateService]";

// Rethrows the stored exception to learn its type, the standard way to look inside an
// exception_ptr. Only an HttpError of the cancel kind counts; any other exception is a real
// failure.
bool isCancel(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const HttpError& e) {
        return e.kind() == HttpErrorKind::cancel;
    } catch (...) {
        return false;
    }
}

}  // namespace

UpdateService::UpdateService(const TranslationPort& texts, LoganHttpRecorder& httpLog, UpdateDownloadFolder folder,
                             const InstallerSignatureCheck& signatures, InstallerLauncher& launcher,
                             InstallerDownloadLimits limits)
    : _texts(texts),
      _httpLog(httpLog),
      _folder(std::move(folder)),
      _signatures(signatures),
      _launcher(launcher),
      _limits(limits) {}

HttpClient UpdateService::_createDio(LoganHttpRecorder& httpLog) {
    HttpClient client;
    LoganInterceptor::addTo(client, httpLog);
    return client;
}

HttpClient& UpdateService::_dio() {
    // Built on first use and then kept, so later downloads share one client and its log
    // interceptor.
    if (!_client) _client.emplace(_createDio(_httpLog));
    return *_client;
}

base::Future<void> UpdateService::handleDesktopUpdate(PlatformInfo platform, InstallerProgress onProgress,
                                                      std::function<void()> onSuccess, ErrorCallback onError,
                                                      std::optional<std::string> version) {
    // A missing and an empty URL are treated alike, and the download session is not begun for
    // either.
    if (!platform.url || platform.url->empty()) {
        if (onError) onError(_texts.translate("update_url_not_available"));
        co_return;
    }
    // Translated up front and captured by value, because the launch result may arrive when this
    // object, and with it _texts, can no longer be reached.
    const std::string installFailed = _texts.translate("update_install_failed");
    const auto alive = _lifetime.watch();
    auto onDownloaded = [this, alive, pin = platform.sha256, onSuccess, onError,
                         installFailed](std::filesystem::path path) {
        // Runs after the download, when the service may be gone. In that case the file is not
        // started and neither success nor error is reported.
        if (!alive) return;
        const base::Future<bool> launched = launchDesktopInstaller(std::move(path), pin);
        launched.onComplete([onSuccess, onError, installFailed](const base::Future<bool>& done) {
            // The result can be read without a guard because launchDesktopInstaller turns its
            // exceptions into false.
            if (done.result()) {
                if (onSuccess) onSuccess();
            } else if (onError) {
                onError(installFailed);
            }
        });
    };
    const base::Future<void> downloaded = downloadInstallerWithProgress(*platform.url, std::move(onProgress),
                                                                        std::move(onDownloaded), onError,
                                                                        std::move(version));
    co_await downloaded;
}

base::Future<void> UpdateService::downloadInstallerWithProgress(std::string url, InstallerProgress onProgress,
                                                                std::function<void(std::filesystem::path)> onDownloaded,
                                                                ErrorCallback onError,
                                                                std::optional<std::string> version) {
    // The session hands out a token only when no download is running, so a second request is
    // refused here without disturbing the first or ending its session.
    const std::optional<HttpCancelToken> token = _downloadSession.begin();
    if (!token) {
        Logan::error("Download rejected: desktop download already in progress", kTag, true);
        if (onError) onError("desktop_download_in_progress");
        co_return;
    }
    const auto alive = _lifetime.watch();
    std::exception_ptr failure;
    std::optional<std::filesystem::path> installer;
    // The exception is stored rather than handled in the catch, so that success, failure and
    // cancel all pass through the one release of the session below.
    try {
        const base::Future<std::filesystem::path> downloaded =
            downloadDesktopInstaller(*token, _dio(), url, std::move(onProgress), std::move(version), _folder, _limits);
        installer = co_await downloaded;
    } catch (...) {
        failure = std::current_exception();
    }
    // The session is released before the launch, which the callback only starts.
    if (alive) _downloadSession.end(*token);
    if (installer) {
        // An exception from the callback is reported as uncaught. It doesn't reach onError, since
        // the download itself succeeded.
        try {
            if (onDownloaded) onDownloaded(*installer);
        } catch (...) {
            base::reportUncaughtError(std::current_exception());
        }
        co_return;
    }
    // No installer means the catch above ran, so failure is set here. A cancel is logged but calls
    // no callback, as it is not an error to show.
    if (isCancel(failure)) {
        Logan::code("Download cancelled", true, kTag);
        co_return;
    }
    Logan::error("Download failed. " + LoganErrorSummary::build(failure, {{"url", url}}), kTag, true);
    if (onError) onError(base::errorText(failure));
}

std::optional<std::string> UpdateService::_refusal(const HeldInstaller& installer,
                                                   const std::optional<std::string>& pin) const {
    // The pin is an additional check: a mismatch refuses at once, while a match or a missing pin
    // still leads to the signature check.
    if (pin) {
        const std::string actual = installer.sha256Hex();
        std::string expected = *pin;
        // The manifest may write the digest in either case, while sha256Hex gives lowercase, so
        // "AB" must become "ab" before the comparison. The cast to unsigned char keeps tolower
        // defined for negative char values.
        for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (actual != expected) return "SHA-256 " + actual + " differs from the manifest's " + expected;
    }
    return _signatures.refusal(installer);
}

base::Future<bool> UpdateService::launchDesktopInstaller(std::filesystem::path path, std::optional<std::string> pin) {
    std::error_code ignored;
    // symlink_status looks at the name itself, so a link whose target is missing still counts as
    // existing and goes on to be refused and removed below.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ignored))) co_return false;
    try {
        std::optional<HeldInstaller> installer;
        try {
            installer.emplace(path);
        } catch (const HeldInstallerError& refused) {
            // Never opened, so never followed: only the name goes.
            Logan::error(std::string("Installer refused. ") + refused.what(), kTag, true);
            // The constructor has thrown, so its handle is closed and no longer blocks the
            // deletion. remove acts on a link itself, not on its target.
            std::filesystem::remove(path, ignored);
            co_return false;
        }
        if (const std::optional<std::string> refusal = _refusal(*installer, pin)) {
            Logan::error("Installer verification failed. " + *refusal + " filePath=" + path.string(), kTag, true);
            // Deletes through the handle that was verified, so exactly the refused file goes,
            // whatever its path names by then. If this throws, the outer catch logs it and the
            // answer is still false.
            installer->removeName();
            co_return false;
        }
        // The installer is still held here, so the file can't be written or replaced between the
        // checks and the start.
        _launcher.start(*installer);
        co_return true;
    } catch (...) {
        Logan::error("Launch installer failed. " +
                         LoganErrorSummary::build(std::current_exception(),
                                                  {{"filePath", path.string()}, {"platform", "windows"}}),
                     kTag, true);
        co_return false;
    }
}

void UpdateService::cancelDownload() { _downloadSession.cancel(); }

}  // namespace lumvale
