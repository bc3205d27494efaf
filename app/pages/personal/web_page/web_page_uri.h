#pragma once
// The one rule for the addresses the client opens in the browser.
#include <QString>
#include <QUrl>

#include <optional>

namespace lumvale {

// The trimmed text as an address when it parses strictly, has a host and its scheme is
// "http" or "https" in any case; otherwise none. The browser is never handed anything else.
std::optional<QUrl> tryParseWebPageUri(const QString& text);

}  // namespace lumvale
