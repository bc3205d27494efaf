/*
 * Turns a connection target given as plain text into the upload URI, then renders that URI as an
 * HTTP/1.1 request head or as log text. A target that cannot be used ends in a log line and no
 * URI, so a caller has to test the result before it asks for a head.
 */
#include "app/pages/connection/speed_test/speed_test_request.h"

#include "app/network/_dio/base/http_target.h"
#include "app/pages/connection/speed_test/speed_test_log.h"
#include "app/utils/text_util.h"

namespace lumvale {

namespace speed_test_request {

std::optional<QUrl> resolve(const std::optional<std::string>& rawAddress, const SpeedTestLogLine& log) {
    const std::string normalizedBase = rawAddress ? text_util::trimmed(*rawAddress) : std::string();
    if (normalizedBase.empty()) {
        log("SpeedTestService: resolveUri failed rawAddress=" + speed_test_log::orNull(rawAddress));
        return std::nullopt;
    }
    const bool hasScheme = normalizedBase.starts_with("http://") || normalizedBase.starts_with("https://");
    const std::string normalized = hasScheme ? normalizedBase : "http://" + normalizedBase;
    QUrl uri(QString::fromStdString(normalized), QUrl::StrictMode);
    if (!uri.isValid() || uri.host().isEmpty()) {
        // rawAddress holds a value from here on, since an absent one left normalizedBase empty and
        // returned above.
        log("SpeedTestService: resolveUri invalid rawAddress=" + *rawAddress + " normalized=" + normalized);
        return std::nullopt;
    }
    const int writtenPort = uri.port(-1);
    const std::string parsedHost = uri.host().toStdString();
    uri.setPort(kPort);
    uri.setPath(QStringLiteral("/upload"));
    log("SpeedTestService: resolveUri rawAddress=" + *rawAddress + " normalized=" + normalized +
        " parsedHost=" + parsedHost + " parsedPort=" + (writtenPort < 0 ? "null" : std::to_string(writtenPort)) +
        " resolved=" + text(uri));
    return uri;
}

QByteArray head(const QUrl& uri, std::int64_t contentLength) {
    // The upload always goes to its own port, never a scheme's default, so the
    // Host field always names it.
    return "POST " + requestTargetOf(uri) + " HTTP/1.1\r\n" + "Host: " + hostFieldOf(uri) + "\r\n" +
           "Content-Type: application/octet-stream\r\n" +
           "Content-Length: " + QByteArray::number(static_cast<qlonglong>(contentLength)) + "\r\n" +
           "Cache-Control: no-cache\r\n" + "Connection: close\r\n" + "\r\n";
}

std::string text(const QUrl& uri) { return uri.toString(QUrl::FullyEncoded).toStdString(); }

}  // namespace speed_test_request

}  // namespace lumvale
