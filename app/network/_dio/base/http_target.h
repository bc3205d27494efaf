#pragma once
// The parts of a request head taken from its URI: the origin-form target and
// the Host field. Kept apart from the request writer so code that writes its
// own head (a raw upload socket) shares them without the body encoders.
#include <QByteArray>
#include <QUrl>

namespace lumvale {

// "/path?query" as the request line carries it ("/" for an empty path).
QByteArray requestTargetOf(const QUrl& uri);

// "host" or "host:port" as the Host field carries it (IPv6 in brackets, the
// port left out when it is the scheme's default).
QByteArray hostFieldOf(const QUrl& uri);

}  // namespace lumvale
