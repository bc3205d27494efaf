/*
 * Composes the error's whole text once, in the constructor, so that what() can hand out a pointer
 * into the object without allocating or throwing.
 */
#include "app/network/_dio/base/http_error.h"

#include "base/async/uncaught.h"

#include <stdexcept>

namespace lumvale {

std::string_view httpErrorKindName(HttpErrorKind kind) {
    switch (kind) {
        case HttpErrorKind::connectionTimeout: return "connectionTimeout";
        case HttpErrorKind::sendTimeout: return "sendTimeout";
        case HttpErrorKind::receiveTimeout: return "receiveTimeout";
        case HttpErrorKind::badCertificate: return "badCertificate";
        case HttpErrorKind::badResponse: return "badResponse";
        case HttpErrorKind::cancel: return "cancel";
        case HttpErrorKind::connectionError: return "connectionError";
        case HttpErrorKind::replyTooLarge: return "replyTooLarge";
        case HttpErrorKind::unknown: return "unknown";
    }
    // Reached by a value outside the enumeration, such as one made by a cast. Without a default
    // case, compilers can warn when a new kind has no name here.
    return "unknown";
}

HttpError::HttpError(HttpErrorKind kind, HttpRequestOptions requestOptions, std::optional<std::string> message,
                     std::exception_ptr error, std::optional<HttpResponse> response)
    : _kind(kind),
      _requestOptions(std::move(requestOptions)),
      _message(std::move(message)),
      _error(std::move(error)),
      _response(std::move(response)) {
    // Kind cancel with the message "stop" gives "HttpError [cancel]: stop"; an underlying error
    // adds a second line. A missing message leaves nothing after the colon.
    _what = "HttpError [" + std::string(httpErrorKindName(_kind)) + "]: " + _message.value_or("");
    if (_error) _what += "\nError: " + errorText();
}

HttpError HttpError::fromText(HttpErrorKind kind, HttpRequestOptions requestOptions, const std::string& text) {
    // The text becomes a runtime_error, so errorText() finds it as it would any other cause.
    return HttpError(kind, std::move(requestOptions), std::nullopt, std::make_exception_ptr(std::runtime_error(text)));
}

std::string HttpError::errorText() const { return _error ? base::describeException(_error) : std::string(); }

}  // namespace lumvale
