/*
 * Parses trimmed text strictly as a URL, either to admit it for opening or to reduce it for a log
 * line.
 */
#include "app/utils/web_address.h"

namespace lumvale {

std::optional<QUrl> webAddressOf(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return std::nullopt;
    if (url.host().isEmpty()) return std::nullopt;
    return url;
}

QString loggableAddress(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return QStringLiteral("<unparsable address>");
    // Any scheme gets this far, relative addresses too, since a log line may show an address that
    // `webAddressOf` refuses.
    return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

}  // namespace lumvale
