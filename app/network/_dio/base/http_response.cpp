#include "app/network/_dio/base/http_response.h"

#include <QString>

namespace lumvale {

namespace {

bool isJsonContentType(const std::string& contentType) {
    const QString type = QString::fromStdString(contentType).section(';', 0, 0).trimmed().toLower();
    return type == QLatin1String("application/json") || type.endsWith(QLatin1String("+json"));
}

}  // namespace

base::Json decodeResponseData(const HttpHeaders& headers, const std::string& body) {
    if (body.empty()) return nullptr;
    if (isJsonContentType(headers.value("content-type").value_or(""))) {
        if (auto parsed = base::json::parse(body)) return std::move(*parsed);
    }
    return QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size())).toStdString();
}

}  // namespace lumvale
