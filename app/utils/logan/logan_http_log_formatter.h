#pragma once
// The layout of the HTTP text blocks: a heading, then "name: value" lines; lines
// without a value are left out. Lines are separated by "\n", with none at the end.
#include <QUrl>

#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

class LoganHttpLogFormatter {
public:
    static std::string buildRequestMessage(const std::optional<std::string>& body, std::string_view method,
                                           const QUrl& uri);
    static std::string buildResponseMessage(const std::optional<std::string>& body,
                                            std::optional<long long> durationMs, std::string_view method,
                                            std::optional<int> statusCode, const QUrl& uri);
    static std::string buildErrorMessage(const std::optional<std::string>& body, std::optional<long long> durationMs,
                                         std::string_view errorType, std::string_view method,
                                         std::optional<int> statusCode, const QUrl& uri);
    static std::string buildRetryMessage(int attempt, std::string_view method, const QUrl& uri);

    // Appends the lines after the heading: interface, method, status, duration, error
    // type, then the body.
    static void writeFields(std::string& buffer, const std::optional<std::string>& body, std::string_view method,
                            const QUrl& uri, std::optional<int> statusCode = std::nullopt,
                            std::optional<long long> durationMs = std::nullopt,
                            std::optional<std::string_view> errorType = std::nullopt);

private:
    // The URI's path, or "/" when it has none; never the host or the query.
    static std::string _interface(const QUrl& uri);
};

}  // namespace lumvale
