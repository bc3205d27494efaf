#pragma once
// What the caller of a channel method receives when the other side answers
// with an error, and when it answers "not implemented".
#include "engine/encodable_value.h"

#include <optional>
#include <stdexcept>
#include <string>

namespace engine {

class PlatformException : public std::runtime_error {
public:
    PlatformException(std::string code, std::optional<std::string> message, EncodableValue details = {},
                      std::optional<std::string> stacktrace = std::nullopt);

    const std::string& code() const { return _code; }
    const std::optional<std::string>& message() const { return _message; }
    const EncodableValue& details() const { return _details; }
    const std::optional<std::string>& stacktrace() const { return _stacktrace; }

private:
    std::string _code;
    std::optional<std::string> _message;
    EncodableValue _details;
    std::optional<std::string> _stacktrace;
};

// The other side has no handler for the channel, or its handler does not know
// the method. Callers tell this apart from an error the method reported.
class MissingPluginException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace engine
