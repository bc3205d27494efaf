/*
 * Fetches a log over HTTP from one candidate address after another and copies the first usable
 * download into a folder the user picks. Candidates are read from the connect info as text,
 * normalised, freed of duplicates and turned into URIs with a fixed port and path. A download
 * streams into a partial file that gets its final name once complete, and its path goes on to the
 * folder step. A failure in either step is an exception that moves the loop to the next candidate.
 * The object may be gone after a wait, so members are used again only behind a check of alive.
 */
#include "app/utils/log_export/device_log_export_util.h"

#include "app/network/_dio/base/http_client.h"
#include "app/utils/log_export/log_export_util.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace lumvale {

namespace {

constexpr const char* kGeneratedPrefix = "device-log-";
constexpr const char* kGeneratedSuffix = ".tar.gz";
// Room for the status line and header fields beside the body's cap.
constexpr std::int64_t kHeaderAllowance = 64 * 1024;
constexpr std::size_t kMaxFileNameBytes = 255;

QString trimmed(const std::string& text) { return QString::fromStdString(text).trimmed(); }

// Names that open a device rather than a file on Windows, with or without an extension.
bool isReservedDeviceName(const QString& name) {
    // Matches nul.tar.gz and com1 in either case, but not console.log, because only a dot or the
    // end may follow the device name.
    static const QRegularExpression reserved(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

// A name a device gives can reach the file system only when it names one plain
// file on every system the client runs on.
bool isPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    // The limit counts UTF-8 bytes, not characters: 100 characters of three bytes each make 300
    // and are refused.
    if (name.toUtf8().size() > static_cast<qsizetype>(kMaxFileNameBytes)) return false;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("<>:\"|?*/\\").contains(c)) return false;
    }
    // Windows drops a trailing dot or space, so the file would end up under another name than the
    // one tested.
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) return false;
    return !isReservedDeviceName(name);
}

// The name after the last "/" or "\".
QString lastComponent(const QString& name) {
    // A missing separator gives -1, so a name without one is kept whole from 0; a name ending in
    // one gives an empty string.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

// The name from Content-Disposition, not yet tested as a file name: _resolveFileName cuts it to
// its last component and does that.
std::optional<QString> headerFileName(const HttpHeaders& headers) {
    const auto disposition = headers.value("content-disposition");
    if (!disposition) return std::nullopt;
    const QString value = QString::fromUtf8(disposition->data(), static_cast<qsizetype>(disposition->size()));
    static const QRegularExpression extended(QStringLiteral("filename\\*=UTF-8''([^;]+)"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression plain(QStringLiteral("filename=\"?([^\";]+)\"?"),
                                          QRegularExpression::CaseInsensitiveOption);
    // The extended form goes first, so it wins when a header carries both. Its percent escapes are
    // UTF-8 bytes: a%20b.gz becomes "a b.gz".
    if (const auto match = extended.match(value); match.hasMatch()) {
        return QString::fromUtf8(QByteArray::fromPercentEncoding(match.captured(1).toUtf8()));
    }
    if (const auto match = plain.match(value); match.hasMatch()) return match.captured(1);
    return std::nullopt;
}

// The device's body, as it arrives, into a file; a body past the cap fails.
class BodyFile {
public:
    explicit BodyFile(LoganFileSystem& fs, QString path) : _fs(fs), _path(std::move(path)) {}

    // Takes the body chunk by chunk. The file is opened on the first accepted chunk, so an error
    // reply creates none and leaves the size at 0.
    void take(int statusCode, std::string_view bytes) {
        if (statusCode < 200 || statusCode > 299) return;  // read and discarded
        _size += static_cast<std::int64_t>(bytes.size());
        // Checked before the write, so the file never grows past the cap: 67108864 bytes pass, one
        // more throws.
        if (_size > DeviceLogExportUtil::kMaxLogBytes) throw std::length_error("Device log is too large");
        if (!_file) _file = _fs.open(_path, LoganFileSystem::Mode::truncate);
        _file->write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    }
    // Flushes and closes the file; its size.
    std::int64_t finish() {
        if (_file) _file->flush();
        _file.reset();
        return _size;
    }
    // Also fits a download that never opened its file or has already finished it. A LoganFileError
    // is swallowed here so that the download's own exception is the one that reaches the caller.
    void discard() {
        _file.reset();
        try {
            if (_fs.exists(_path)) _fs.remove(_path);
        } catch (const LoganFileError&) {
            // Left to the operating system's clean-up of the temporary folder.
        }
    }

private:
    LoganFileSystem& _fs;
    QString _path;
    std::unique_ptr<LoganFile> _file;
    std::int64_t _size = 0;
};

// Cancels what is still open of a download when it ends, however it ends.
struct CloseOnExit {
    HttpCancelToken token;
    ~CloseOnExit() { token.cancel("download ended"); }
};

}  // namespace

DeviceLogExportUtil::DeviceLogExportUtil(const DeviceConnectInfoSource& network, FolderPicker& picker,
                                         AppToastPort& toasts, const TranslationPort& texts, LogExportFile& files,
                                         QString temporaryFolder)
    : _network(network),
      _picker(picker),
      _toasts(toasts),
      _texts(texts),
      _files(files),
      _temporaryFolder(std::move(temporaryFolder)) {}

base::Future<void> DeviceLogExportUtil::exportDeviceLogs() {
    const auto alive = _lifetime.watch();
    if (!_network.canTest()) {
        _toasts.showFailure(_texts.translate("about_exportDeviceLogsConnectFirst"));
        co_return;
    }
    std::vector<QUrl> candidates;
    try {
        candidates = _deviceLogUris(_network.connectInfoM());
    } catch (const std::exception&) {
        _toasts.showFailure(_texts.translate("about_exportDeviceLogsFailed"));
        co_return;
    }
    if (candidates.empty()) {
        _toasts.showFailure(_texts.translate("about_exportDeviceLogsConnectFirst"));
        co_return;
    }
    for (const QUrl& uri : candidates) {
        bool done = false;
        try {
            const QString path = co_await _downloadDeviceLog(uri);
            if (!alive) co_return;
            // A cancelled pick returns normally and so ends the export. A failed copy throws, and
            // after the next download the user is asked for a folder again.
            co_await _exportToDirectory(path);
            done = true;
        } catch (const std::exception&) {
            // This candidate failed: the next one is downloaded afresh.
        }
        if (!alive || done) co_return;
    }
    _toasts.showFailure(_texts.translate("about_exportDeviceLogsFailed"));
}

// The order here is the order of the attempts: connection targets, each device's virtual and then
// channel address, hosts, and last the addresses built from updInterface.
std::vector<QUrl> DeviceLogExportUtil::_deviceLogUris(const std::optional<NetworkConnectInfoM>& info) {
    if (!info) return {};
    std::vector<std::string> candidates;
    if (info->connectionInfo) {
        for (const auto& connection : info->connectionInfo->connection) _addCandidate(candidates, connection.target);
    }
    if (info->devices) {
        for (const auto& device : *info->devices) {
            _addCandidate(candidates, device.virtualIp);
            _addCandidate(candidates, device.channelIp);
        }
    }
    if (info->hosts) {
        for (const auto& host : *info->hosts) _addCandidate(candidates, host.ip);
    }
    if (info->netConfig && info->netConfig->updInterface) {
        const auto& address = info->netConfig->updInterface->address;
        _addCandidate(candidates, _deriveSubnetAddress(address, 2));
        _addCandidate(candidates, _deriveSubnetAddress(address, 1));
        _addCandidate(candidates, address);
    }
    std::vector<QUrl> uris;
    // Candidates that make no valid URL drop out, so the result can be empty although info held
    // addresses.
    for (const auto& candidate : candidates) {
        if (auto uri = _resolveUri(candidate)) uris.push_back(std::move(*uri));
    }
    return uris;
}

void DeviceLogExportUtil::_addCandidate(std::vector<std::string>& candidates,
                                        const std::optional<std::string>& address) {
    const auto normalized = _normalizeCandidateAddress(address);
    if (normalized && std::find(candidates.begin(), candidates.end(), *normalized) == candidates.end()) {
        candidates.push_back(*normalized);
    }
}

std::optional<std::string> DeviceLogExportUtil::_normalizeCandidateAddress(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    QString rest = trimmed(*text);
    if (rest.isEmpty()) return std::nullopt;
    QString scheme;
    // The scheme is set aside first, because the cut at the first slash below would otherwise fall
    // inside its "://".
    if (const qsizetype at = rest.indexOf(QLatin1String("://")); at >= 0) {
        scheme = rest.left(at + 3);
        rest = rest.mid(at + 3);
    }
    if (const qsizetype slash = rest.indexOf(QLatin1Char('/')); slash >= 0) rest = rest.left(slash);
    rest = rest.trimmed();
    if (rest.isEmpty()) return std::nullopt;
    return (scheme + rest).toStdString();
}

std::optional<std::string> DeviceLogExportUtil::_deriveSubnetAddress(const std::optional<std::string>& address,
                                                                     int last) {
    const auto normalized = _normalizeCandidateAddress(address);
    if (!normalized) return std::nullopt;
    QString host;
    // The parsed host is free of scheme and port; when the text makes no valid URL, the part
    // before the first colon serves instead.
    if (const auto uri = _resolveUri(normalized)) {
        host = uri->host();
    } else {
        host = QString::fromStdString(*normalized).section(QLatin1Char(':'), 0, 0);
    }
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4) return std::nullopt;
    for (const QString& part : parts) {
        bool ok = false;
        const int number = part.toInt(&ok);
        if (!ok || number < 0 || number > 255) return std::nullopt;
    }
    const QString derived = QStringList{parts[0], parts[1], parts[2], QString::number(last)}.join(QLatin1Char('.'));
    if (derived == host) return std::nullopt;
    return derived.toStdString();
}

std::optional<QUrl> DeviceLogExportUtil::_resolveUri(const std::optional<std::string>& address) {
    if (!address) return std::nullopt;
    QString text = trimmed(*address);
    if (text.isEmpty()) return std::nullopt;
    // QUrl would read a bare host as a path and leave host() empty, so a scheme is put in front.
    if (!text.startsWith(QLatin1String("http://")) && !text.startsWith(QLatin1String("https://"))) {
        text.prepend(QLatin1String("http://"));
    }
    QUrl uri(text, QUrl::StrictMode);
    if (!uri.isValid() || uri.host().isEmpty()) return std::nullopt;
    uri.setPort(kPort);
    uri.setPath(QStringLiteral("/log"));
    return uri;
}

std::string DeviceLogExportUtil::_resolveFileName(const HttpHeaders& headers, const QUrl& uri,
                                                  base::Clock::WallTime now) {
    const std::string generated = kGeneratedPrefix + LogExportFile::timeStamp(now) + kGeneratedSuffix;
    // A header name that fails the test leads straight to the generated name; the URI is consulted
    // only when the header names none.
    if (const auto named = headerFileName(headers)) {
        const QString name = lastComponent(*named);
        return isPlainFileName(name) ? name.toStdString() : generated;
    }
    const QString segment = uri.path().section(QLatin1Char('/'), -1).trimmed();
    // The URIs from _resolveUri end in /log, so they fall through to the generated name.
    if (!segment.isEmpty() && segment != QLatin1String("log") && isPlainFileName(segment)) return segment.toStdString();
    return generated;
}

QString DeviceLogExportUtil::_basename(const QString& path) {
    return lastComponent(path);
}

base::Future<QString> DeviceLogExportUtil::_downloadDeviceLog(QUrl uri) {
    const auto alive = _lifetime.watch();
    CloseOnExit close;
    HttpClient client;
    client.options.timeouts.connect = kConnectTimeout;
    client.options.timeouts.receive = kIdleTimeout;
    client.options.maxReplyBytes = kMaxLogBytes + kHeaderAllowance;
    // No proxy rule: every address goes direct, whatever the environment says.
    client.httpClientAdapter->findProxy = nullptr;

    QTemporaryDir folder(_temporaryFolder + QStringLiteral("/lumvale-device-log-XXXXXX"));
    if (!folder.isValid()) throw LoganFileError("cannot make a download folder: " + folder.errorString().toStdString());
    folder.setAutoRemove(false);  // the download stays, as the user may want it again
    const QString partial = folder.filePath(QStringLiteral("download.part"));
    // Shared between the sink, which moves away with the request, and this coroutine, which still
    // needs it to finish or discard the file.
    auto body = std::make_shared<BodyFile>(LoganFileSystem::local(), partial);

    HttpRequestOptions request = client.compose(uri.toString().toStdString(), nullptr, base::Json::object(),
                                                close.token, {});
    request.bodySink = [body](int statusCode, const HttpHeaders&, std::string_view bytes) {
        body->take(statusCode, bytes);
    };
    try {
        HttpResponse response;
        try {
            response = co_await client.fetch(std::move(request));
        } catch (const HttpError& error) {
            if (error.kind() == HttpErrorKind::badResponse && error.response()) {
                throw std::runtime_error("Failed to export device logs with status " +
                                         std::to_string(error.response()->statusCode));
            }
            throw;
        }
        // Must come before the rename, as finish flushes and closes the file. A size of 0 also
        // catches a reply whose status kept its body from being stored.
        if (body->finish() == 0) throw std::runtime_error("Device log response is empty");
        // _files is reached through this object, so the check has to precede it; the throw also
        // removes the download.
        if (!alive) throw std::runtime_error("Device log export ended");
        const QString path = folder.filePath(QString::fromStdString(_resolveFileName(response.headers, uri,
                                                                                     _files.clock().now())));
        LoganFileSystem::local().rename(partial, path);
        co_return path;
    } catch (...) {
        // The file goes first, since rmdir removes only an empty folder. After a failed rename the
        // partial file still has its old name and is found here.
        body->discard();
        QDir().rmdir(folder.path());
        throw;
    }
}

base::Future<void> DeviceLogExportUtil::_exportToDirectory(QString path) {
    const auto alive = _lifetime.watch();
    const auto folder = co_await _picker.pickFolder(_texts.translate("about_exportDeviceLogsPickDirectory"));
    // An empty path counts as a cancel; either way the download stays and no toast appears.
    if (!alive || !folder || folder->empty()) co_return;
    const std::string target = LogExportFile::joinPath(*folder, _basename(path).toStdString());
    _files.copyFile(path, QString::fromStdString(target));
    _toasts.showSuccess(translateWithPath(_texts, "about_exportDeviceLogsSuccess", target));
}

}  // namespace lumvale
