/*
 * Turns a request's base URL, path and query parameters into one URL, and JSON values into query
 * or form text.
 */
#include "app/network/_dio/base/http_options.h"

namespace lumvale {

std::string httpParameterText(const base::Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

QUrl HttpRequestOptions::uri() const {
    const QString pathText = QString::fromStdString(path);
    QUrl target(pathText);
    if (target.isRelative()) {
        QString base = QString::fromStdString(baseUrl);
        if (!base.endsWith('/')) base += '/';
        target = QUrl(base).resolved(QUrl(pathText.startsWith('/') ? pathText.mid(1) : pathText));
    }
    if (queryParameters.is_object() && !queryParameters.empty()) {
        QByteArray query = target.query(QUrl::FullyEncoded).toLatin1();
        for (const auto& [key, value] : queryParameters.items()) {
            if (!query.isEmpty()) query += '&';
            // Encoding each part before joining keeps a "&" inside a value from splitting the
            // pair: "a&b" becomes "a%26b".
            query += QByteArray::fromStdString(key).toPercentEncoding() + '=' +
                     QByteArray::fromStdString(httpParameterText(value)).toPercentEncoding();
        }
        target.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    }
    return target;
}

}  // namespace lumvale
