#pragma once
// The text form of an error that an exception_ptr holds, for messages and callbacks.
#include <exception>
#include <string>

namespace base {

// A std::exception's `what()`, else "Unknown error".
inline std::string errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace base
