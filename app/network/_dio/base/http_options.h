#pragma once
// What a request is made of: the client's base options, the per-call options a
// caller passes, and the finished options of one request as it is sent.
#include "app/network/_dio/base/http_cancel_token.h"
#include "app/network/_dio/base/http_headers.h"
#include "base/async/clock.h"
#include "base/json.h"

#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// A time-out of zero (or less) sets no limit.
struct HttpTimeouts {
    base::Duration connect{0};  // until the socket is ready (TLS included)
    base::Duration send{0};     // until the whole request is handed to the socket's peer
    base::Duration receive{0};  // longest silence while the reply is awaited or read
};

// The most bytes (status line, header fields and body) a reply may have: far above
// any reply the control plane or a device sends, so that only a broken or hostile
// server reaches it. A client that fetches large files sets its own.
inline constexpr std::int64_t kDefaultMaxReplyBytes = 32 * 1024 * 1024;

struct HttpBaseOptions {
    std::string baseUrl;
    HttpTimeouts timeouts;
    std::int64_t maxReplyBytes = kDefaultMaxReplyBytes;
    HttpHeaders headers;
    std::string contentType;  // for requests with a body, unless a call says otherwise
};

// Per-call options: headers over the client's, an extra map, a method and content type.
struct HttpCallOptions {
    std::optional<std::string> method;
    HttpHeaders headers;
    base::Json extra = base::Json::object();
    std::optional<std::string> contentType;
};

// Takes a reply's body as it arrives, with the reply's status and header fields
// (complete before the first byte), instead of the response keeping it; a throw
// fails the request.
using HttpBodySink = std::function<void(int statusCode, const HttpHeaders& headers, std::string_view bytes)>;

struct HttpRequestOptions {
    std::string method = "GET";
    std::string baseUrl;
    std::string path;
    base::Json queryParameters = base::Json::object();
    base::Json data;  // null: no body
    HttpHeaders headers;
    std::string contentType;
    // Travels with the request through the interceptors to the response and the error.
    base::Json extra = base::Json::object();
    HttpTimeouts timeouts;
    std::int64_t maxReplyBytes = kDefaultMaxReplyBytes;
    std::optional<HttpCancelToken> cancelToken;
    // When set, the body streams here and the response's body stays empty.
    HttpBodySink bodySink;

    // The absolute URI: the base URL (with a "/" appended when missing), the path
    // resolved against it without its leading "/" (an absolute URL is kept as it
    // is), and the query parameters added to those of the path, each value as text.
    QUrl uri() const;
};

// A query or form value as text: a JSON text as it is, null as "", others as JSON.
std::string httpParameterText(const base::Json& value);

}  // namespace lumvale
