#pragma once
// A minimal plain-HTTP GET client for calls that must not go through the control
// plane's client (for example the public-address lookup). One request per client.
#include "base/async/future.h"

#include <functional>
#include <memory>
#include <string>

namespace lumvale {

struct PlainHttpReply {
    int status = 0;
    std::string body;
};

class PlainHttpClient {
public:
    virtual ~PlainHttpClient() = default;
    // GET `url`; fails on a transport error or a malformed reply. Any status completes.
    virtual base::Future<PlainHttpReply> get(const std::string& url) = 0;
    // Abandons a pending request (its future fails) and releases the connection.
    virtual void close() = 0;
};

using PlainHttpClientFactory = std::function<std::unique_ptr<PlainHttpClient>()>;

// HTTP/1.1 over a QTcpSocket on the calling thread's event loop; "http" URLs only.
// A reply of more than kDefaultMaxReplyBytes bytes fails with HttpReplyTooLargeError
// and the connection is closed. It keeps no time of its own: the caller bounds the
// whole request and closes the client when that time is up.
std::unique_ptr<PlainHttpClient> makeSocketHttpClient();

}  // namespace lumvale
