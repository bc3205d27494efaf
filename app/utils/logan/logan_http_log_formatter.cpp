/*
 * Builds the text blocks for an HTTP request, response, error or retry. Each build method starts a
 * buffer with its own heading and lets writeFields() append the common lines, leaving the optional
 * arguments it has no value for at nullopt. Nothing is stored between calls, so a block depends on
 * its arguments alone.
 */
#include "app/utils/logan/logan_http_log_formatter.h"

namespace lumvale {

std::string LoganHttpLogFormatter::_interface(const QUrl& uri) {
    // Encoded, so that a path can never add a line of its own to the block.
    const std::string path = uri.path(QUrl::FullyEncoded).toStdString();
    return path.empty() ? "/" : path;
}

void LoganHttpLogFormatter::writeFields(std::string& buffer, const std::optional<std::string>& body,
                                        std::string_view method, const QUrl& uri, std::optional<int> statusCode,
                                        std::optional<long long> durationMs, std::optional<std::string_view> errorType) {
    // Each line brings its own leading break, so callers pass a heading without one and may append
    // more lines afterwards.
    buffer += "\ninterface: " + _interface(uri);
    buffer += "\nmethod: ";
    buffer += method;
    // Presence is tested, not value: a status or duration of 0 is still written.
    if (statusCode) buffer += "\nstatusCode: " + std::to_string(*statusCode);
    if (durationMs) buffer += "\ndurationMs: " + std::to_string(*durationMs);
    if (errorType) {
        buffer += "\nerrorType: ";
        buffer += *errorType;
    }
    // Last because a body may span several lines; an empty body that is present still gets its
    // label.
    if (body) buffer += "\nbody:\n" + *body;
}

std::string LoganHttpLogFormatter::buildRequestMessage(const std::optional<std::string>& body, std::string_view method,
                                                       const QUrl& uri) {
    std::string buffer = "*** HTTP Request ***";
    writeFields(buffer, body, method, uri);
    return buffer;
}

std::string LoganHttpLogFormatter::buildResponseMessage(const std::optional<std::string>& body,
                                                        std::optional<long long> durationMs, std::string_view method,
                                                        std::optional<int> statusCode, const QUrl& uri) {
    std::string buffer = "*** HTTP Response ***";
    writeFields(buffer, body, method, uri, statusCode, durationMs);
    return buffer;
}

std::string LoganHttpLogFormatter::buildErrorMessage(const std::optional<std::string>& body,
                                                     std::optional<long long> durationMs, std::string_view errorType,
                                                     std::string_view method, std::optional<int> statusCode,
                                                     const QUrl& uri) {
    std::string buffer = "*** HTTP Error ***";
    writeFields(buffer, body, method, uri, statusCode, durationMs, errorType);
    return buffer;
}

std::string LoganHttpLogFormatter::buildRetryMessage(int attempt, std::string_view method, const QUrl& uri) {
    std::string buffer = "*** HTTP Retry ***";
    writeFields(buffer, std::nullopt, method, uri);
    // Follows the method line directly, as no body was passed. For attempt 2 of a GET on
    // "/a/b?x=1" the lines after the heading are "interface: /a/b", "method: GET", "attempt: 2"
    // and the fixed reason.
    buffer += "\nattempt: " + std::to_string(attempt) + "\nreason: guestTokenExpired";
    return buffer;
}

}  // namespace lumvale
