#include "app/network/_dio/base/http_target.h"

namespace lumvale {

namespace {

// Percent-encodes every byte that could end a line or split the request line.
// The encoded form of a URI holds none; this keeps that true whatever the URI
// parser lets through.
QByteArray withoutBreaks(const QByteArray& text) {
    QByteArray safe;
    safe.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            safe += '%';
            safe += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        } else {
            safe += c;
        }
    }
    return safe;
}

}  // namespace

QByteArray requestTargetOf(const QUrl& uri) {
    QByteArray target = uri.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (uri.hasQuery()) target += '?' + uri.query(QUrl::FullyEncoded).toLatin1();
    return withoutBreaks(target);
}

QByteArray hostFieldOf(const QUrl& uri) {
    QByteArray host = withoutBreaks(uri.host(QUrl::FullyEncoded).toLatin1());
    if (host.contains(':')) host = '[' + host + ']';
    const int defaultPort = uri.scheme() == QLatin1String("https") ? 443 : 80;
    if (uri.port(defaultPort) != defaultPort) host += ':' + QByteArray::number(uri.port());
    return host;
}

}  // namespace lumvale
