/*
 * Recognises the account e-mail requests by path and adds the origin headers and the client id to
 * them. The three apply functions share one path test and work on values they were passed,
 * returning the input as it came when the path or the JSON shape does not fit. Headers, query and
 * data are handled separately, so a caller applies each to the part it sends.
 */
#include "app/network/_dio/lumvale/cloud_email_request_policy.h"

#include "app/configs/channel_type.h"
#include "app/configs/web_origin.h"
#include "app/utils/text_util.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <array>

namespace lumvale {

namespace {

constexpr std::array<std::string_view, 10> kEmailPaths = {
    "/cloud-basic/cloud/v2/user/register",
    "/cloud-basic/cloud/v2/user/auth/send",
    "/cloud-api/cloud/send/email",
    "/cloud-basic/cloud/v2/user/check",
    "/cloud-basic/cloud/v3/auth/password/reset",
    "/cloud-api/cloud/user/delete/send-email",
    "/cloud-api/cloud/user/send",
    "/cloud-api/cloud/user/email",
    "/cloud-api/cloud/user/original/send",
    "/cloud-api/cloud/user/original/email",
};

// The whole path must be equal, in the same letter case; a longer path or a trailing slash does
// not match.
bool isEmailPath(std::string_view path) {
    return std::find(kEmailPaths.begin(), kEmailPaths.end(), path) != kEmailPaths.end();
}

}  // namespace

// Both "/cloud-api/cloud/user/send?a=1" and a full URI with that path are compared as
// "/cloud-api/cloud/user/send".
bool isCloudEmailRequestPath(std::string_view path) {
    const QUrl uri(QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())), QUrl::StrictMode);
    if (uri.isValid()) {
        // Percent escapes stay encoded, so an escaped spelling of a listed path does not match.
        const QByteArray uriPath = uri.path(QUrl::FullyEncoded).toUtf8();
        if (!uriPath.isEmpty()) return isEmailPath(std::string_view(uriPath.constData(), uriPath.size()));
    }
    // Text that is no strict URI, or has no path, is cut at the first '?'; without one, find gives
    // npos and substr keeps it all.
    return isEmailPath(path.substr(0, path.find('?')));
}

base::Json lumvaleEmailRequestHeadersForChannel(ChannelType channel) {
    const std::string& origin = makerWebOrigin(channel);
    return base::Json{{"Referer", origin}, {"Origin", origin}};
}

base::Json applyCloudEmailRequestHeaders(std::string_view path, base::Json headers) {
    if (!isCloudEmailRequestPath(path)) return headers;
    // Null or other non-object headers are replaced by an empty object, so the two headers can
    // still be set.
    if (!headers.is_object()) headers = base::Json::object();
    const base::Json added = lumvaleEmailRequestHeadersForChannel(AppConfig::defChannelType());
    // Header names are case-insensitive: a caller's "referer" is replaced, not doubled.
    for (auto it = headers.begin(); it != headers.end();) {
        const std::string name = text_util::asciiLower(it.key());
        if (name == "referer" || name == "origin") {
            // Erasing invalidates the iterator, so the loop goes on from the one erase returns and
            // advances only in the other branch.
            it = headers.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [name, value] : added.items()) headers[name] = value;
    return headers;
}

std::optional<base::Json> applyCloudEmailClientIdToQuery(std::string_view path, std::optional<base::Json> query) {
    if (!query || !query->is_object() || !isCloudEmailRequestPath(path)) return query;
    (*query)[kCloudEmailClientIdKey] = kCloudEmailClientId;
    return query;
}

base::Json applyCloudEmailClientIdToData(std::string_view path, base::Json data) {
    // Null, text and array data pass through without the id.
    if (!data.is_object() || !isCloudEmailRequestPath(path)) return data;
    data[kCloudEmailClientIdKey] = kCloudEmailClientId;
    return data;
}

}  // namespace lumvale
