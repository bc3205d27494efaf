#pragma once
// Addresses that may be handed to the external browser: only web addresses (http or
// https with a host), never a file or a custom protocol, whose handlers a desktop
// launcher would start as well. Plain functions; no thread rule.
#include <QString>
#include <QUrl>

#include <optional>

namespace lumvale {

// The address when `text` parses as an http or https URL with a host; none otherwise.
std::optional<QUrl> webAddressOf(const QString& text);

// The address for a log line: without its query, fragment and user information, which
// may carry tokens; a text that does not parse stays out of the log.
QString loggableAddress(const QString& text);

}  // namespace lumvale
