#pragma once
// Errors of the application's networking, HTTP and process facilities. They
// carry the details that an error summary reports beside the type name.
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace lumvale {

class SocketException : public std::runtime_error {
public:
    explicit SocketException(const std::string& message, std::optional<int> osErrorCode = std::nullopt,
                             std::optional<std::string> address = std::nullopt, int port = 0)
        : std::runtime_error(message), _osErrorCode(osErrorCode), _address(std::move(address)), _port(port) {}

    const std::optional<int>& osErrorCode() const { return _osErrorCode; }
    const std::optional<std::string>& address() const { return _address; }
    int port() const { return _port; }  // 0 when none

private:
    std::optional<int> _osErrorCode;
    std::optional<std::string> _address;
    int _port;
};

class HttpException : public std::runtime_error {
public:
    explicit HttpException(const std::string& message, std::optional<std::string> uri = std::nullopt)
        : std::runtime_error(message), _uri(std::move(uri)) {}

    const std::optional<std::string>& uri() const { return _uri; }

private:
    std::optional<std::string> _uri;
};

// A reply that does not say what its reader needs, or says it in a form that
// cannot be used.
class FormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProcessException : public std::runtime_error {
public:
    ProcessException(const std::string& message, std::string executable, int errorCode)
        : std::runtime_error(message), _executable(std::move(executable)), _errorCode(errorCode) {}

    const std::string& executable() const { return _executable; }
    int errorCode() const { return _errorCode; }

private:
    std::string _executable;
    int _errorCode;
};

}  // namespace lumvale
