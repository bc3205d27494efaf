#pragma once
// Writes one HTTP/1.1 request: the request line, the header fields and the body
// encoded by its content type (JSON, form fields, or text as it is).
#include "app/network/_dio/base/http_options.h"
#include "app/network/_dio/base/http_target.h"

#include <QByteArray>
#include <QUrl>

#include <optional>
#include <stdexcept>
#include <string>

namespace lumvale {

class HttpRequestEncodeError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The content type that applies: the request's "Content-Type" field, else its option.
std::string effectiveContentType(const HttpRequestOptions& options);

// The body to send, or none without data. A map goes form-encoded under a
// form content type and as JSON otherwise; a text or raw bytes go as they are. Throws
// HttpRequestEncodeError when the data cannot be encoded.
std::optional<std::string> encodeHttpBody(const HttpRequestOptions& options);

// "a=1&b=x%20y": keys and values percent-encoded, nested maps and lists as
// "key[sub]" and "key[]".
std::string encodeFormFields(const base::Json& map);

// The whole request for `uri`. `absoluteTarget` writes the full URI in the
// request line (for a plain-HTTP proxy). The connection is closed after the
// reply. Throws HttpRequestEncodeError for a method, header name or value that
// would break the request's framing.
QByteArray writeHttpRequest(const HttpRequestOptions& options, const QUrl& uri, bool absoluteTarget = false);

}  // namespace lumvale
