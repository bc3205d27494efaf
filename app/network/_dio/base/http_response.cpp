#include "app/network/_dio/base/http_response.h"

#include "engine/utf8.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace lumvale {

namespace {

// The media type of the Content-Type field in lower case, without its parameters;
// empty when the reply names none.
QString mediaTypeOf(const HttpHeaders& headers) {
    return QString::fromStdString(headers.value("content-type").value_or("")).section(';', 0, 0).trimmed().toLower();
}

bool isJsonType(const QString& type) {
    return type == QLatin1String("application/json") || type.endsWith(QLatin1String("+json"));
}

// Types that name text. Any other named type (a picture, a font, an archive, a
// stream of bytes) is never text, whatever its bytes happen to look like.
bool isTextType(const QString& type) {
    constexpr QLatin1String kTextApplicationTypes[] = {
        QLatin1String("application/xml"), QLatin1String("application/javascript"),
        QLatin1String("application/ecmascript"), QLatin1String("application/x-www-form-urlencoded")};
    if (type.startsWith(QLatin1String("text/")) || isJsonType(type)) return true;
    if (!type.startsWith(QLatin1String("application/"))) return false;
    return type.endsWith(QLatin1String("+xml")) ||
           std::any_of(std::begin(kTextApplicationTypes), std::end(kTextApplicationTypes),
                       [&](QLatin1String known) { return type == known; });
}

// Valid UTF-8 holding no control character but the white-space ones: a NUL or another
// control byte marks bytes that only decode as text.
bool isReadableText(const std::string& body) {
    const bool control = std::any_of(body.begin(), body.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\v' && byte != '\f' && byte != '\r';
    });
    return !control && engine::isValidUtf8(body);
}

base::Json bytesOf(const std::string& body) { return base::Json::binary(std::vector<std::uint8_t>(body.begin(), body.end())); }

}  // namespace

base::Json decodeResponseData(const HttpHeaders& headers, const std::string& body) {
    if (body.empty()) return nullptr;
    const QString type = mediaTypeOf(headers);
    if (!type.isEmpty() && !isTextType(type)) return bytesOf(body);
    if (isJsonType(type)) {
        if (auto parsed = base::json::parse(body)) return std::move(*parsed);
    }
    if (!isReadableText(body)) return bytesOf(body);
    // Through QString, which drops a leading byte-order mark.
    return QString::fromUtf8(body.data(), static_cast<qsizetype>(body.size())).toStdString();
}

}  // namespace lumvale
