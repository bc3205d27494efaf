/*
 * Builds the bytes of one HTTP/1.1 request from its options. The method is checked first, then the
 * body is encoded, because the header block needs its length. The caller's fields are copied after
 * the Host line, leaving out those the writer sets itself, and the body follows the blank line. A
 * request that cannot be written throws, so no partial request is returned.
 */
#include "app/network/_dio/base/http_request_writer.h"

#include <algorithm>
#include <string_view>

namespace lumvale {

namespace {

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar); }

// A CR or LF would end the header line early and let the rest of the value be read as further
// fields.
bool isSafeValue(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string percentEncoded(const std::string& text) {
    return QByteArray::fromStdString(text).toPercentEncoding().toStdString();
}

// Walks nested values down to their leaves, building the key on the way: {"a":{"b":[1,2]}} gives
// a[b][]=1 and a[b][]=2, with the brackets percent-encoded. An empty map or list writes nothing.
void appendFormFields(std::string& out, const std::string& key, const base::Json& value) {
    if (value.is_object()) {
        for (const auto& [sub, item] : value.items()) appendFormFields(out, key + "[" + sub + "]", item);
        return;
    }
    if (value.is_array()) {
        for (const auto& item : value) appendFormFields(out, key + "[]", item);
        return;
    }
    if (!out.empty()) out += '&';
    out += percentEncoded(key) + '=' + percentEncoded(httpParameterText(value));
}

// Fields the writer owns: a caller's copy would contradict the framing.
bool isFramingField(std::string_view name) {
    for (std::string_view owned : {"host", "content-length", "transfer-encoding", "connection", "content-type"}) {
        if (equalsIgnoringCase(name, owned)) return true;
    }
    return false;
}

}  // namespace

// A header field that is present but empty still wins over the option, and the writer then sends
// no Content-Type line.
std::string effectiveContentType(const HttpRequestOptions& options) {
    return options.headers.value("content-type").value_or(options.contentType);
}

std::string encodeFormFields(const base::Json& map) {
    std::string out;
    for (const auto& [key, value] : map.items()) appendFormFields(out, key, value);
    return out;
}

std::optional<std::string> encodeHttpBody(const HttpRequestOptions& options) {
    const base::Json& data = options.data;
    if (data.is_null()) return std::nullopt;
    if (data.is_string()) return data.get<std::string>();
    if (data.is_binary()) return std::string(data.get_binary().begin(), data.get_binary().end());
    // Only a map can be form-encoded; a list goes as JSON even under a form content type. An empty
    // map gives an empty body, which still counts as a body.
    if (data.is_object() && startsWithIgnoringCase(effectiveContentType(options), "application/x-www-form-urlencoded")) {
        return encodeFormFields(data);
    }
    try {
        return data.dump();
    } catch (const base::Json::exception& e) {
        throw HttpRequestEncodeError(std::string("Request data cannot be encoded as JSON: ") + e.what());
    }
}

QByteArray writeHttpRequest(const HttpRequestOptions& options, const QUrl& uri, bool absoluteTarget) {
    if (!isToken(options.method)) throw HttpRequestEncodeError("Invalid HTTP method");
    // The absolute form drops the user info, so that credentials in the URL do not appear in the
    // request line.
    const QByteArray target =
        absoluteTarget ? uri.toEncoded(QUrl::RemoveFragment | QUrl::RemoveUserInfo) : requestTargetOf(uri);

    const std::optional<std::string> body = encodeHttpBody(options);
    QByteArray head = QByteArray::fromStdString(options.method) + ' ' + target + " HTTP/1.1\r\n";
    head += "Host: " + hostFieldOf(uri) + "\r\n";
    for (const auto& [name, value] : options.headers.fields()) {
        // The checks come before the skip, so a malformed field fails the request even when the
        // writer would leave it out.
        if (!isToken(name)) throw HttpRequestEncodeError("Invalid HTTP header name: " + name);
        if (!isSafeValue(value)) throw HttpRequestEncodeError("Invalid value for HTTP header " + name);
        if (isFramingField(name)) continue;
        head += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
    }
    if (body) {
        // The loop skipped the caller's Content-Type, so it is written here, once, and only along
        // with a body.
        const std::string contentType = effectiveContentType(options);
        if (!isSafeValue(contentType)) throw HttpRequestEncodeError("Invalid value for HTTP header Content-Type");
        if (!contentType.empty()) head += "Content-Type: " + QByteArray::fromStdString(contentType) + "\r\n";
    }
    // A POST or PUT without data sends "Content-Length: 0", which tells the server not to wait for
    // a body; a GET without data sends no length.
    const bool sendsLength = body || options.method == "POST" || options.method == "PUT";
    if (sendsLength) head += "Content-Length: " + QByteArray::number(qsizetype(body ? body->size() : 0)) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (body) head += QByteArray::fromStdString(*body);
    return head;
}

}  // namespace lumvale
