/*
 * Chooses a proxy for a URL from environment variables and answers "DIRECT" or "PROXY host:port".
 * The variables are read anew on each call.
 */
#include "app/network/_dio/base/environment_proxy.h"

#include <QStringList>
#include <QtGlobal>

namespace lumvale {

namespace {

QString firstSet(const char* lower, const char* upper) {
    // The lower-case name wins; a value of only spaces counts as unset.
    QString value = qEnvironmentVariable(lower).trimmed();
    if (value.isEmpty()) value = qEnvironmentVariable(upper).trimmed();
    return value;
}

bool excluded(const QString& host) {
    const QString noProxy = firstSet("no_proxy", "NO_PROXY");
    for (QString entry : noProxy.split(',', Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*")) return true;
        if (entry.startsWith('.')) entry.remove(0, 1);
        // The added dot keeps matches on label borders: "example.com" covers "api.example.com" but
        // not "myexample.com".
        if (!entry.isEmpty() && (host == entry || host.endsWith('.' + entry))) return true;
    }
    return false;
}

}  // namespace

std::string findProxyFromEnvironment(const QUrl& uri) {
    const bool https = uri.scheme() == QLatin1String("https");
    const QString proxy = https ? firstSet("https_proxy", "HTTPS_PROXY") : firstSet("http_proxy", "HTTP_PROXY");
    if (proxy.isEmpty() || excluded(uri.host())) return "DIRECT";
    // A bare "proxy.lan:3128" needs a scheme, or "proxy.lan" would be parsed as one.
    const QUrl parsed(proxy.contains(QLatin1String("://")) ? proxy : QStringLiteral("http://") + proxy);
    if (!parsed.isValid() || parsed.host().isEmpty()) return "DIRECT";
    QString host = parsed.host();
    // QUrl gives an IPv6 host without brackets, so "::1" becomes "[::1]" to keep the port
    // distinct.
    if (host.contains(':')) host = '[' + host + ']';
    return "PROXY " + host.toStdString() + ":" + std::to_string(parsed.port(1080));
}

}  // namespace lumvale
