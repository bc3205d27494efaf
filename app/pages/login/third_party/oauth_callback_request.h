#pragma once
// Reads the head of one HTTP/1.x request that reaches the sign-in callback
// listener, as its bytes arrive, and the two query values the listener needs.
// Thread rule: none (a value type). Not guaranteed: headers are checked for form
// only; a body is never read.
#include <QByteArray>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

struct OAuthCallbackRequest {
    std::string method;
    // The request target as sent ("/?code=...&state=...").
    std::string target;
    // The query's "code" and "state", fully decoded ("+" stays "+"); empty when absent.
    std::string code;
    std::string state;

    // The request of a complete head (request line and headers, without the blank
    // line that ends it); none when it is not a well-formed HTTP/1.0 or 1.1 request
    // with an origin-form target.
    static std::optional<OAuthCallbackRequest> parse(std::string_view head);
};

class OAuthCallbackRequestReader {
public:
    // A request whose head is not complete within this many bytes is refused.
    static constexpr std::size_t kMaxHeadBytes = 16 * 1024;

    enum class Status { incomplete, complete, invalid };

    // Takes the next bytes; once complete or invalid, later bytes change nothing.
    Status feed(const QByteArray& bytes);
    Status status() const { return _status; }
    // Set once the status is `complete`.
    const std::optional<OAuthCallbackRequest>& request() const { return _request; }

private:
    QByteArray _buffer;
    Status _status = Status::incomplete;
    std::optional<OAuthCallbackRequest> _request;
};

}  // namespace lumvale
