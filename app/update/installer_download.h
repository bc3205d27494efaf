#pragma once
// One installer download: reuses a complete installer the cache already holds,
// or streams the reply's body into the cache's partial file (never into memory)
// and promotes it. Two limits guard the transfer: a stall limit (no byte for that
// long, connecting included, fails it) and a size cap far above any installer (a
// Content-Length over it fails before a byte is written; a body growing past it
// fails at once).
//
// Thread rule: UI thread only. Not guaranteed: a cancel ends the download at its
// next step, not at once; another process changing the download folder.
#include "app/network/_dio/base/http_cancel_token.h"
#include "app/network/_dio/base/http_client.h"
#include "app/update/update_download_folder.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumvale {

struct InstallerDownloadLimits {
    // No byte of the reply for this long fails the download.
    static constexpr base::Duration kStallLimit = std::chrono::minutes(2);
    // Far above any installer: only a broken or hostile server reaches it.
    static constexpr std::int64_t kMaxInstallerBytes = std::int64_t{2} * 1024 * 1024 * 1024;

    base::Duration stallLimit = kStallLimit;
    std::int64_t maxInstallerBytes = kMaxInstallerBytes;
};

// No byte arrived within the stall limit.
class InstallerDownloadStalled : public std::runtime_error {
public:
    explicit InstallerDownloadStalled(base::Duration limit);
};

// The reply declares, or grows to, more bytes than the size cap.
class InstallerTooLarge : public std::runtime_error {
public:
    explicit InstallerTooLarge(std::int64_t limit);
};

// A fraction from 0 to 1.
using InstallerProgress = std::function<void(double)>;

// Throws the token's cancellation error (an HttpError of kind cancel) when it has been cancelled.
void _throwIfCancelled(const HttpCancelToken& token);

// The installer's path. Fails with the client's errors, the cache's refusal,
// a folder or file error, InstallerDownloadStalled or InstallerTooLarge; no
// partial file is left after any failure, a cancel included.
base::Future<std::filesystem::path> downloadDesktopInstaller(HttpCancelToken token, const HttpClient& dio,
                                                             std::string url, InstallerProgress onProgress,
                                                             std::optional<std::string> version,
                                                             const UpdateDownloadFolder& folder,
                                                             InstallerDownloadLimits limits = {});

}  // namespace lumvale
