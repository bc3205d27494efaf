#pragma once
// A request that failed in transport: no connection, a time-out, a cancel, a
// TLS failure, a reply outside the accepted statuses, a reply over the
// request's size limit, or a broken reply.
#include "app/network/_dio/base/http_options.h"
#include "app/network/_dio/base/http_response.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

enum class HttpErrorKind {
    connectionTimeout,
    sendTimeout,
    receiveTimeout,
    badCertificate,
    badResponse,
    cancel,
    connectionError,
    replyTooLarge,
    unknown,
};

std::string_view httpErrorKindName(HttpErrorKind kind);

class HttpError : public std::exception {
public:
    HttpError(HttpErrorKind kind, HttpRequestOptions requestOptions, std::optional<std::string> message = std::nullopt,
              std::exception_ptr error = nullptr, std::optional<HttpResponse> response = std::nullopt);

    // An error whose cause is only a text (no message of its own).
    static HttpError fromText(HttpErrorKind kind, HttpRequestOptions requestOptions, const std::string& text);

    HttpErrorKind kind() const { return _kind; }
    const std::optional<std::string>& message() const { return _message; }
    // The underlying error (any exception), or none.
    std::exception_ptr error() const { return _error; }
    // The underlying error's text, or "" without one.
    std::string errorText() const;
    const HttpRequestOptions& requestOptions() const { return _requestOptions; }
    // Error hooks may update the request's extras (the log recording keeps its state there).
    HttpRequestOptions& requestOptions() { return _requestOptions; }
    const std::optional<HttpResponse>& response() const { return _response; }

    const char* what() const noexcept override { return _what.c_str(); }

private:
    HttpErrorKind _kind;
    HttpRequestOptions _requestOptions;
    std::optional<std::string> _message;
    std::exception_ptr _error;
    std::optional<HttpResponse> _response;
    std::string _what;
};

}  // namespace lumvale
