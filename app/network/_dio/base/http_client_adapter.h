#pragma once
// The connection adapter: opens the socket of a request through its connection
// factory (replaceable), honouring the client's proxy rule and the connect
// time-out, then runs the exchange. Every request gets its own connection.
#include "app/network/_dio/base/http_connection.h"
#include "app/network/_dio/base/http_error.h"
#include "app/network/_dio/base/http_options.h"
#include "app/network/_dio/base/http_response.h"
#include "base/async/future.h"

#include <functional>
#include <optional>
#include <string>

namespace lumvale {

// "DIRECT", or "PROXY host:port"; of a list separated by ";" the first entry counts.
using ProxyRule = std::function<std::string(const QUrl& uri)>;

// The proxy a rule's answer names, or none for "DIRECT". Throws
// std::invalid_argument for anything else.
std::optional<ProxyTarget> parseProxyDirective(const std::string& directive);

class HttpClientAdapter {
public:
    ConnectionFactory connectionFactory = defaultConnectionFactory;
    ProxyRule findProxy;  // unset: every URI goes direct

    // The reply to `options` (its data not yet decoded), whatever its status.
    // Fails with HttpError: connectionTimeout, sendTimeout, receiveTimeout,
    // cancel, badCertificate (TLS failed), connectionError, or unknown (a
    // request that cannot be written, a reply that cannot be read).
    base::Future<HttpResponse> fetch(HttpRequestOptions options) const;
};

}  // namespace lumvale
