#pragma once
// One request and its reply on a ready socket, with the send and receive
// time-outs and the request's cancel token.
#include "app/network/_dio/base/http_cancel_token.h"
#include "app/network/_dio/base/http_connection.h"
#include "app/network/_dio/base/http_error.h"
#include "app/network/_dio/base/http_headers.h"
#include "app/network/_dio/base/http_options.h"
#include "base/async/future.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumvale {

// A transport failure before the client has wrapped it into an HttpError.
class HttpTransportFailure : public std::runtime_error {
public:
    HttpTransportFailure(HttpErrorKind kind, const std::string& message) : std::runtime_error(message), _kind(kind) {}
    HttpErrorKind kind() const { return _kind; }

private:
    HttpErrorKind _kind;
};

// A reply that cannot be read: its framing or its body is malformed.
class HttpReplyFormatError : public HttpTransportFailure {
public:
    explicit HttpReplyFormatError(const std::string& message) : HttpTransportFailure(HttpErrorKind::unknown, message) {}
};

// A reply larger than the request allows; the connection is closed at once.
class HttpReplyTooLargeError : public HttpTransportFailure {
public:
    explicit HttpReplyTooLargeError(std::int64_t limit)
        : HttpTransportFailure(HttpErrorKind::replyTooLarge,
                               "The reply was larger than the limit of " + std::to_string(limit) + " bytes.") {}
};

// Counts the bytes of one reply as they arrive and tells when it has grown past
// its limit, before they are kept: a caller stops reading and closes at once.
// Not thread-safe; one per reply.
class HttpReplySizeLimit {
public:
    explicit HttpReplySizeLimit(std::int64_t maxBytes) : _maxBytes(maxBytes) {}
    // Counts `bytes` more; fails with HttpReplyTooLargeError once the reply is past the limit.
    void take(std::int64_t bytes) {
        _received += bytes;
        if (_received > _maxBytes) throw HttpReplyTooLargeError(_maxBytes);
    }

private:
    std::int64_t _maxBytes;
    std::int64_t _received = 0;
};

// How many receive time-outs a whole reply may take, however steadily its bytes
// come: a server that drips a byte now and then cannot hold a request for ever.
inline constexpr int kReceiveDeadlineFactor = 4;

struct HttpRawReply {
    int statusCode = 0;
    std::string statusMessage;
    HttpHeaders headers;
    std::string body;
};

// Writes `request` and reads one reply. The send time-out runs from the first
// byte written until the peer has taken the whole request; the receive time-out
// is the longest silence after that, and kReceiveDeadlineFactor receive
// time-outs the longest the whole reply may take. A reply of more than
// `maxReplyBytes` bytes fails with HttpReplyTooLargeError and closes the
// connection. Fails with HttpTransportFailure.
// `bodyless`: the reply carries no body whatever it says (HEAD, CONNECT).
// `bodySink`: when set, the body goes there as it arrives (the reply's body stays
// empty); a throw from it fails the exchange and closes the connection.
base::Future<HttpRawReply> exchangeHttp(SocketHandle socket, QByteArray request, HttpTimeouts timeouts,
                                        std::int64_t maxReplyBytes, std::optional<HttpCancelToken> cancelToken,
                                        bool bodyless = false, HttpBodySink bodySink = {});

// The message of a cancelled request.
std::string cancelMessage(const HttpCancelToken& token);

}  // namespace lumvale
