/*
 * Builds the text of what() from code and message, with "null" for a missing message: code "error"
 * alone gives "PlatformException(error, null)".
 */
#include "engine/platform_exception.h"

namespace engine {

// The base is initialized first, so it reads both strings before they are moved.
PlatformException::PlatformException(std::string code, std::optional<std::string> message, EncodableValue details,
                                     std::optional<std::string> stacktrace)
    : std::runtime_error("PlatformException(" + code + ", " + message.value_or("null") + ")"),
      _code(std::move(code)),
      _message(std::move(message)),
      _details(std::move(details)),
      _stacktrace(std::move(stacktrace)) {}

}  // namespace engine
