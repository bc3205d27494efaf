/*
 * Trims and strictly parses text, then lets only web addresses with a host through.
 */
#include "app/pages/personal/web_page/web_page_uri.h"

namespace lumvale {

std::optional<QUrl> tryParseWebPageUri(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QUrl uri(trimmed, QUrl::StrictMode);
    // A relative address like "/help" parses as valid, so the host is tested too.
    if (!uri.isValid() || uri.host().isEmpty()) return std::nullopt;
    const QString scheme = uri.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) return std::nullopt;
    return uri;
}

}  // namespace lumvale
