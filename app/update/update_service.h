#pragma once
// The desktop self-update after the user accepted it: downloads the manifest's
// installer (one download at a time in the process), then checks and starts it
// through its held file. The download client and the download session live as
// long as this object, which the owner makes once.
//
// Thread rule: UI thread only. The texts, the signature check and the launcher
// belong to the owner and must outlive this object. Not guaranteed: a download
// still running when this object goes completes on its own (its callbacks still
// run); the installer, once started, is outside the client.
#include "app/network/_dio/base/http_client.h"
#include "app/update/desktop_installer_download_session.h"
#include "app/update/installer_download.h"
#include "app/update/installer_trust.h"
#include "app/update/update_download_folder.h"
#include "app/update/update_version_m.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace lumvale {

class LoganHttpRecorder;
class TranslationPort;

class UpdateService {
public:
    using ErrorCallback = std::function<void(const std::string&)>;

    UpdateService(const TranslationPort& texts, LoganHttpRecorder& httpLog, UpdateDownloadFolder folder,
                  const InstallerSignatureCheck& signatures, InstallerLauncher& launcher,
                  InstallerDownloadLimits limits = {});
    UpdateService(const UpdateService&) = delete;
    UpdateService& operator=(const UpdateService&) = delete;

    // Downloads the platform's installer, then checks and starts it; the success
    // callback follows a start, the error callback any failure but a cancel.
    // Completes when the download has ended (the launch may still run). Never fails.
    base::Future<void> handleDesktopUpdate(PlatformInfo platform, InstallerProgress onProgress,
                                           std::function<void()> onSuccess, ErrorCallback onError,
                                           std::optional<std::string> version);

    // `onDownloaded` gets the installer's path; it is started, not awaited. Never fails.
    base::Future<void> downloadInstallerWithProgress(std::string url, InstallerProgress onProgress,
                                                     std::function<void(std::filesystem::path)> onDownloaded,
                                                     ErrorCallback onError, std::optional<std::string> version);

    // True once the installer was started. A missing file gives false; a file that
    // fails its checks (the signature, and the manifest's SHA-256 `pin` when there
    // is one) is deleted, logged and never started.
    base::Future<bool> launchDesktopInstaller(std::filesystem::path path, std::optional<std::string> pin = std::nullopt);

    // Cancels the download in progress, if any.
    void cancelDownload();

    const DesktopInstallerDownloadSession& downloadSession() const { return _downloadSession; }

private:
    // A plain client: no base URL, no time limits (the download keeps its own
    // stall limit), the platform's TLS checks for every host, the log's interceptor first.
    HttpClient& _dio();
    static HttpClient _createDio(LoganHttpRecorder& httpLog);
    // The refusal of the held file, or none when it may start.
    std::optional<std::string> _refusal(const HeldInstaller& installer, const std::optional<std::string>& pin) const;

    const TranslationPort& _texts;
    LoganHttpRecorder& _httpLog;
    const UpdateDownloadFolder _folder;
    const InstallerSignatureCheck& _signatures;
    InstallerLauncher& _launcher;
    const InstallerDownloadLimits _limits;
    std::optional<HttpClient> _client;
    DesktopInstallerDownloadSession _downloadSession;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
