#pragma once
// Saves the gateway device's log into a folder the user picks: downloads
// "/log" on port 7890 from each address under which the device may answer,
// in order, until one download and its copy succeed, and tells the outcome
// with a toast. The failures of single candidates are neither shown nor written.
//
// Every download uses a client of its own (5 s to connect, 20 s of silence at
// most, never a proxy, never a redirect), closed when the download ends; the
// body streams into a fresh owner-only folder in the temporary folder and is
// capped at kMaxLogBytes.
//
// Thread rule: UI thread only. Not guaranteed: two exports started together
// each run on their own; the downloaded files are left to the operating system.
#include "app/network/_dio/base/http_headers.h"
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/utils/log_export/device_connect_info_source.h"
#include "app/utils/log_export/folder_picker.h"
#include "app/utils/log_export/log_export_file.h"
#include "base/async/future.h"
#include "base/async/lifetime.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class DeviceLogExportUtil {
public:
    static constexpr int kPort = 7890;
    static constexpr std::chrono::seconds kConnectTimeout{5};
    static constexpr std::chrono::seconds kIdleTimeout{20};
    // Far above any real device log: a body past it fails its candidate.
    static constexpr std::int64_t kMaxLogBytes = 64LL * 1024 * 1024;

    // `temporaryFolder`: where the downloads' private folders are made (the platform's temporary folder).
    DeviceLogExportUtil(const DeviceConnectInfoSource& network, FolderPicker& picker, AppToastPort& toasts,
                        const TranslationPort& texts, LogExportFile& files, QString temporaryFolder);

    // Never fails towards the caller.
    base::Future<void> exportDeviceLogs();

    // The steps, public for their tests.

    // The candidate URIs of `info`'s device, in the order they are tried.
    static std::vector<QUrl> _deviceLogUris(const std::optional<NetworkConnectInfoM>& info);
    // Adds `address`, normalised, unless it gives none or is already there.
    static void _addCandidate(std::vector<std::string>& candidates, const std::optional<std::string>& address);
    static std::optional<std::string> _normalizeCandidateAddress(const std::optional<std::string>& text);
    // `address`'s IPv4 host with its last number replaced by `last`; none when
    // that is the host itself or the host is not IPv4.
    static std::optional<std::string> _deriveSubnetAddress(const std::optional<std::string>& address, int last);
    // "/log" on port 7890 of `address` ("http" unless it says "https"), or none.
    static std::optional<QUrl> _resolveUri(const std::optional<std::string>& address);
    // The file name for a device's reply; the generated one at `now` when the
    // reply names none that is a plain file name on this platform.
    static std::string _resolveFileName(const HttpHeaders& headers, const QUrl& uri, base::Clock::WallTime now);
    // The part of `path` after its last separator.
    static QString _basename(const QString& path);

    // Downloads `uri` into a fresh private folder; the downloaded file's path.
    base::Future<QString> _downloadDeviceLog(QUrl uri);
    // Asks for a folder and copies `path` there; completes also when the user cancels.
    base::Future<void> _exportToDirectory(QString path);

private:
    const DeviceConnectInfoSource& _network;
    FolderPicker& _picker;
    AppToastPort& _toasts;
    const TranslationPort& _texts;
    LogExportFile& _files;
    QString _temporaryFolder;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
