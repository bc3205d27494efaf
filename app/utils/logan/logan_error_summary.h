#pragma once
// One caught error as a single line of fields ("errorType=... key=value"), for
// log lines that must describe an error without its full text. Values are masked.
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumvale {

class LoganErrorSummary {
public:
    // Caller's fields in order; an absent or empty value is left out.
    using Fields = std::vector<std::pair<std::string, std::optional<std::string>>>;

    static std::string build(std::exception_ptr error, const Fields& fields = {});

    // The readable name of the error's concrete type ("runtime_error", "SocketException").
    static std::string typeName(std::exception_ptr error);
    // The error's text: its type name, then ": " and its message when it has one.
    static std::string describe(std::exception_ptr error);
    // The first five non-blank lines of the calling thread's stack, trimmed and
    // joined by " | ", or "null" where the stack cannot be had. Called where a
    // failure is logged: C++ exceptions carry no stack of their own.
    static std::string stackSummary();
};

}  // namespace lumvale
