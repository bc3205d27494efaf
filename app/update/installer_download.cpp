/*
 * Streams an installer from a URL into a partial file and promotes it through the cache once the
 * body is complete, or returns the cached installer without a request. downloadDesktopInstaller
 * drives the steps and checks the caller's token between them, while streamInto runs the transfer,
 * with InstallerPartFile writing the bytes and StallWatch timing the gaps. The caller's token
 * cancels the transfer's token, but a stall cancels only the latter, which is how the two causes
 * are told apart.
 */
#include "app/update/installer_download.h"

#include "app/network/_dio/base/http_exchange.h"
#include "app/update/update_installer_cache.h"
#include "app/utils/logan/logan.h"

#include <QFile>

#include <charconv>
#include <memory>

namespace lumvale {

namespace {

const std::string kUpdateServiceTag = "[UpdateService]";

// Room for the status line and header fields above the body's cap.
constexpr std::int64_t kReplyHeadAllowance = 64 * 1024;

// The whole value has to be one non-negative number that fits 64 bits; trailing text such as in
// "100 bytes", a minus sign or an overflow counts as no declared length.
std::optional<std::int64_t> declaredLength(const HttpHeaders& headers) {
    const std::optional<std::string> text = headers.value("Content-Length");
    if (!text) return std::nullopt;
    std::int64_t length = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), length);
    if (error != std::errc() || end != text->data() + text->size() || length < 0) return std::nullopt;
    return length;
}

// The partial file as the body streams in: created new (never through a name
// that already exists, a link included) and for the user alone. Only a
// 2xx body is written; the client fails any other status anyway.
class InstallerPartFile {
public:
    InstallerPartFile(const std::filesystem::path& path, std::int64_t maxBytes, InstallerProgress onProgress,
                      std::function<void()> onBytes)
        : _file(QString::fromStdU16String(path.u16string())),
          _maxBytes(maxBytes),
          _onProgress(std::move(onProgress)),
          _onBytes(std::move(onBytes)) {
        constexpr auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
        if (!_file.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered, kOwnerOnly)) {
            throw std::filesystem::filesystem_error("cannot create the partial installer: " +
                                                        _file.errorString().toStdString(),
                                                    path, std::make_error_code(std::errc::io_error));
        }
    }

    void take(int statusCode, const HttpHeaders& headers, std::string_view bytes) {
        // Comes before the status check, so the bytes of an error reply restart the stall limit as
        // well.
        _onBytes();
        if (statusCode < 200 || statusCode > 299) return;
        // Read once, with the first block of a 2xx body. A missing or malformed length becomes 0,
        // which turns progress reports off and leaves the limit to the running count below.
        if (!_total) {
            _total = declaredLength(headers).value_or(0);
            if (*_total > _maxBytes) throw InstallerTooLarge(_maxBytes);
        }
        _received += static_cast<std::int64_t>(bytes.size());
        // Tested before the write, so the file never grows past the limit: with a limit of 100 and
        // 90 received, a block of 20 makes 110 and throws while 90 bytes are on disk.
        if (_received > _maxBytes) throw InstallerTooLarge(_maxBytes);
        if (_file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
            throw std::runtime_error("cannot write the partial installer: " + _file.errorString().toStdString());
        }
        // 1 MiB received of a declared 4 MiB reports 0.25.
        if (*_total > 0 && _onProgress) _onProgress(static_cast<double>(_received) / static_cast<double>(*_total));
    }

    // Every byte is written as it comes (unbuffered): closing before the promotion loses nothing.
    void finish() { _file.close(); }

private:
    QFile _file;
    std::int64_t _maxBytes;
    InstallerProgress _onProgress;
    std::function<void()> _onBytes;
    std::optional<std::int64_t> _total;
    std::int64_t _received = 0;
};

// The request's own token: cancelled by the caller's token, or by the stall
// limit when no byte arrives for that long (the transfer's error then says so).
class StallWatch {
public:
    StallWatch(HttpCancelToken caller, base::Duration limit) : _caller(std::move(caller)), _limit(limit) {
        // The listener captures copies of the two tokens rather than this, so it does not depend
        // on the watch's address.
        _callerListener = _caller.addListener([transfer = transfer, caller = _caller]() mutable {
            transfer.cancel(caller.reason().value_or("cancelled"));
        });
        rearm();
    }
    ~StallWatch() { _caller.removeListener(_callerListener); }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // Starts the limit over. The constructor calls it too, so the wait for the first byte is
    // limited like the gaps between blocks.
    void rearm() {
        _timer = base::clock().oneShot(_limit, [this] {
            // Set before the cancel, so that whatever the cancel wakes already sees the stall as
            // its cause.
            _stalled = true;
            transfer.cancel("stalled");
        });
    }
    void stop() { _timer.cancel(); }
    bool stalled() const { return _stalled; }

    HttpCancelToken transfer;

private:
    HttpCancelToken _caller;
    base::Duration _limit;
    std::uint64_t _callerListener = 0;
    base::Timer _timer;
    bool _stalled = false;
};

base::Future<void> streamInto(const HttpClient& dio, const std::string& url, const std::filesystem::path& partial,
                              const HttpCancelToken& token, const InstallerProgress& onProgress,
                              const InstallerDownloadLimits& limits) {
    // Shared, because the request's sink holds the file and the file's callback holds the watch;
    // both live as long as the client keeps the sink.
    const auto watch = std::make_shared<StallWatch>(token, limits.stallLimit);
    const auto file = std::make_shared<InstallerPartFile>(partial, limits.maxInstallerBytes, onProgress,
                                                          [watch] { watch->rearm(); });
    HttpRequestOptions request = dio.compose(url, nullptr, base::Json::object(), watch->transfer, {});
    // Caps the whole reply, head included; the count in InstallerPartFile is the exact limit for
    // the body.
    request.maxReplyBytes = limits.maxInstallerBytes + kReplyHeadAllowance;
    request.bodySink = [file](int statusCode, const HttpHeaders& headers, std::string_view bytes) {
        file->take(statusCode, headers, bytes);
    };
    try {
        const base::Future<HttpResponse> fetched = dio.fetch(std::move(request));
        co_await fetched;
    } catch (const HttpError& error) {
        // Stopped by hand, since a sink that is still held keeps the watch and its timer alive.
        watch->stop();
        file->finish();  // the failed request may keep its sink a while: the file must not stay open
        // A stall is reported only when the timer fired and the caller did not cancel; if both
        // happened, the caller's cancel wins and the original error goes on.
        if (error.kind() == HttpErrorKind::cancel && watch->stalled() && !token.isCancelled()) {
            throw InstallerDownloadStalled(limits.stallLimit);
        }
        throw;
    }
    watch->stop();
    file->finish();
}

}  // namespace

// Whole seconds, rounded down: 90000 ms reads "90 s" and 1500 ms reads "1 s".
InstallerDownloadStalled::InstallerDownloadStalled(base::Duration limit)
    : std::runtime_error("No installer bytes arrived for " + std::to_string(limit.count() / 1000) + " s") {}

InstallerTooLarge::InstallerTooLarge(std::int64_t limit)
    : std::runtime_error("The installer is larger than the limit of " + std::to_string(limit) + " bytes") {}

void _throwIfCancelled(const HttpCancelToken& token) {
    if (token.isCancelled()) {
        // Builds the same kind of error that a cancelled request gives, so callers handle one form
        // of cancel whether or not a request was running.
        HttpRequestOptions options;
        options.cancelToken = token;
        throw HttpError(HttpErrorKind::cancel, std::move(options), cancelMessage(token));
    }
}

base::Future<std::filesystem::path> downloadDesktopInstaller(HttpCancelToken token, const HttpClient& dio,
                                                             std::string url, InstallerProgress onProgress,
                                                             std::optional<std::string> version,
                                                             const UpdateDownloadFolder& folder,
                                                             InstallerDownloadLimits limits) {
    // This check and the next stand outside the try block: the cache object does not exist yet, so
    // there is no partial file to discard.
    _throwIfCancelled(token);
    const std::filesystem::path directory = folder.resolve();
    _throwIfCancelled(token);
    const UpdateInstallerCache cache(directory, url, std::move(version));
    try {
        const bool reusable = cache.hasReusableInstaller();
        // A cancel that came during the cache check wins over a reusable installer.
        _throwIfCancelled(token);
        if (reusable) {
            Logan::code("Reuse cached installer: " + cache.installer().string(), true, kUpdateServiceTag);
            if (onProgress) onProgress(1.0);
            co_return cache.installer();
        }
        // The partial file is opened as new only, so a leftover under its name has to be gone
        // before streamInto starts or the open fails.
        cache.prepareDownload();
        Logan::code("Downloading: " + url + " -> " + cache.installer().string(), true, kUpdateServiceTag);
        const base::Future<void> streamed =
            streamInto(dio, url, cache.partialInstaller(), token, onProgress, limits);
        co_await streamed;
        // Keeps a download that was cancelled around its last byte from being promoted.
        _throwIfCancelled(token);
        const std::filesystem::path installer = cache.promoteDownload();
        // A cancel seen only after the promotion still ends in an error, and the caller gets no
        // path.
        _throwIfCancelled(token);
        co_return installer;
    } catch (...) {
        // A failure of the cleanup is swallowed so that the rethrow below passes on the error that
        // ended the download.
        try {
            cache.discardPartial();
        } catch (...) {
        }
        throw;
    }
}

}  // namespace lumvale
